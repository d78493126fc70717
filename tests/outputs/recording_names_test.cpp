/*
 * Checks the helpers that name recordings and turn settings text into numbers. A name is built in
 * steps: the base name is cut from the configured file name, the template adds the date, the
 * folder is joined on and a number is added if the path is taken. The clock and the test for taken
 * paths are passed in, so no result depends on the time of day or on the disk.
 */
#include <gtest/gtest.h>

#include <set>

#include "outputs/manager/test_output.h"
#include "outputs/record/file_names.h"
#include "outputs/stream/stream_quality.h"
#include "state/settings_recording.h"

using namespace brv;

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Holds the recording clock at one moment for the life of the object and clears it afterwards, so
// a failed test cannot leave it frozen for the next. The lambda copies the time, because the
// parameter is gone once the constructor returns.
struct FixedRecordingClock {
  explicit FixedRecordingClock(QDateTime when) { out::recordingClock() = [when] { return when; }; }
  ~FixedRecordingClock() { out::recordingClock() = nullptr; }
};

}  // namespace

TEST(RecordingNames, DateTokens) {
  // An afternoon hour tells HH (16) from hh (04), and 7 ms shows that fff pads to 007.
  const QDateTime afternoon = at(2026, 12, 15, 16, 31, 35, 7);
  struct Case {
    const char* format;
    QDateTime when;
    const char* want;
  } cases[] = {
      {"dd MMMM yyyy - hh-mm-ss tt", afternoon, "15 December 2026 - 04-31-35 PM"},
      {"yy MMM M ddd d dddd", afternoon, "26 Dec 12 Tue 15 Tuesday"},
      {"HH H h m s fff", afternoon, "16 16 4 31 35 007"},
      {"yyy MMMMM", afternoon, "26y December12"},  // runs split from the left
      {"y t ff", afternoon, "y t ff"},             // letters outside the list stay
      {"tt hh", at(2026, 1, 1, 12, 0, 0), "PM 12"},
      {"tt hh h", at(2026, 1, 1, 0, 30, 0), "AM 12 12"},
      {"MM/dd", at(2026, 3, 8, 9, 5, 1), "03/08"},
  };
  for (const auto& c : cases) EXPECT_EQ(out::formatDate(c.format, c.when), c.want) << c.format;
}

TEST(RecordingNames, TemplateAndBaseNames) {
  FixedRecordingClock clock(at(2026, 12, 15, 16, 31, 35));
  // Taken from fresh settings, so changing the default format means changing the expected name
  // below.
  const std::string defaults = RecordingSettings{}.filenameFormat;
  EXPECT_EQ(out::templateName(defaults, out::recordingBaseName("capture.mp4")) + ".mp4",
            "capture - 15 December 2026 - 04-31-35 PM.mp4");
  // Only the last extension is cut, and a leading dot starts no extension. An empty file name
  // becomes "capture", an empty format the base name alone. Characters unfit for a file name turn
  // into "-", also those from the template: "{1:}" has no date pattern, stays as text and ends as
  // "{1-}".
  struct Case {
    const char* filename;
    const char* format;
    const char* want;
  } cases[] = {
      {"D:\\Videos\\show.final.mov", "{0}", "show.final"},
      {"/home/a/.hidden", "{0}", ".hidden"},
      {"", "{0}", "capture"},
      {"x.mp4", "", "x"},
      {"x.mp4", "plain text", "plain text"},
      {"capture.mp4", "{0}/{1:yyyy}", "capture-2026"},
      {"capture.mp4", "{0}{1:}", "capture{1-}"},
      {"a:b?.mp4", "{0}", "a-b-"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(out::templateName(c.format, out::recordingBaseName(c.filename)), c.want) << c.filename << " " << c.format;
}

TEST(RecordingNames, JoinAndNumbering) {
  EXPECT_EQ(joinPath("/rec/", "a.mp4"), "/rec/a.mp4");
  EXPECT_EQ(joinPath("/rec", "a.mp4"), "/rec/a.mp4");
  EXPECT_EQ(joinPath("", "a.mp4"), "a.mp4");

  // Numbers start at 2 and go before the extension. With "capture" and "capture 2" taken, the next
  // is "capture 3".
  std::set<std::string> taken = {"/r/capture.mp4", "/r/capture 2.mp4", "/r.d/file"};
  auto isTaken = [&](const std::string& p) { return taken.count(p) > 0; };
  EXPECT_EQ(out::numberedPath("/r/new.mp4", isTaken), "/r/new.mp4");
  EXPECT_EQ(out::numberedPath("/r/capture.mp4", isTaken), "/r/capture 3.mp4");
  EXPECT_EQ(out::numberedPath("/r.d/file", isTaken), "/r.d/file 2");  // the dot of a folder is no extension
  // Every name up to " 999" taken: counting goes on, never giving a taken path.
  for (int n = 2; n <= 999; ++n) taken.insert("/r/capture " + std::to_string(n) + ".mp4");
  EXPECT_EQ(out::numberedPath("/r/capture.mp4", isTaken), "/r/capture 1000.mp4");
}

TEST(RecordingNames, Helpers) {
  // Joined bus letters count two channels each: "MAB" gives 6, "MABCDEFG" 16. The sources starting
  // with "ch:" or "mm:" stay at 2.
  struct Tap {
    const char* source;
    int channels;
  } taps[] = {{"Master", 2}, {"Headphones", 2}, {"BusA", 2}, {"BusAB", 6}, {"M", 2},
              {"MABCDEFG", 16}, {"", 2}, {"ch:in1", 2}, {"mm:in1", 2}, {"MAB", 6}};
  for (const auto& t : taps) EXPECT_EQ(out::tapChannels(t.source), t.channels) << t.source;

  EXPECT_EQ(out::fmtDuration(-5), "00:00:00");
  // One millisecond short of an hour: parts of a second are cut, not rounded up.
  EXPECT_EQ(out::fmtDuration(3'599'999), "00:59:59");
  EXPECT_EQ(out::fmtDuration(100.0 * 3600 * 1000), "100:00:00");

  using Size = std::pair<int, int>;
  EXPECT_EQ(out::parseSize("16x16", 1, 2), Size(16, 16));
  // One side under 16 rejects the whole size, so both fallback values are returned. Odd sides are
  // rounded down to even ones, as in 1281x721.
  EXPECT_EQ(out::parseSize("15x1080", 1, 2), Size(1, 2));
  EXPECT_EQ(out::parseSize("1281x721", 1, 2), Size(1280, 720));
  EXPECT_EQ(out::parseSize("wide", 1, 2), Size(1, 2));

  // Rates near an NTSC rate become exact fractions over 1001. 30.01 is near none and rounds to
  // 30/1, and 0.4 is raised to 1/1 so that the numerator is never 0.
  struct Rate {
    double fps;
    int num, den;
  } rates[] = {{30, 30, 1},       {0.4, 1, 1},      {29.97, 30000, 1001}, {59.94, 60000, 1001},
               {23.976, 24000, 1001}, {30.01, 30, 1}, {25, 25, 1}};
  for (const auto& r : rates) {
    int num = 0, den = 0;
    fpsRational(r.fps, &num, &den);
    EXPECT_EQ(num, r.num) << r.fps;
    EXPECT_EQ(den, r.den) << r.fps;
  }

  EXPECT_EQ(out::brand("zAro Video Codec"), "Brivane Video Codec");
  EXPECT_EQ(out::brand("zAro AVI zAro"), "Brivane AVI Brivane");

  // The extension must agree with the one in the recorder's plan, for example mov for ProRes and
  // mxf for VC-3. An unknown format gives mp4.
  struct Ext {
    const char* format;
    const char* aviFormat;
    const char* ffmpegCodec;
    const char* ffmpegFormat;
    const char* want;
  } exts[] = {{"AVI", "MKV", "", "", "mkv"},          {"AVI", "AVI", "", "", "avi"},
              {"zAro AVI", "", "", "", "avi"},        {"WMV Streaming", "", "", "", "wmv"},
              {"FFMPEG", "", "ProRes", "", "mov"},    {"FFMPEG", "", "VC-3", "", "mxf"},
              {"FFMPEG", "", "MP4 x264 AAC", "", "mp4"}, {"FFMPEG", "", "MPEG-2", "Program Stream (mpg)", "mpg"},
              {"FFMPEG", "", "MPEG-2", "Transport Stream (ts)", "ts"}, {"Other", "", "", "", "mp4"}};
  for (const auto& e : exts) {
    RecorderSettings r;
    r.format = e.format;
    r.aviFormat = e.aviFormat;
    r.ffmpegCodec = e.ffmpegCodec;
    r.ffmpegFormat = e.ffmpegFormat;
    EXPECT_EQ(out::recorderExt(r), e.want) << e.format << " " << e.ffmpegCodec;
  }
}
