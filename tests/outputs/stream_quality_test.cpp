#include <gtest/gtest.h>

#include "outputs/enc/encoder_choice.h"
#include "outputs/stream/stream_quality.h"

using namespace brv;
using namespace brv::out;

namespace {

StreamingProfile namedProfile(const std::string& name) {
  StreamingProfile p;
  p.name = name;
  return p;
}

std::vector<StreamDestination> destinations(int n, const std::string& quality = "custom") {
  std::vector<StreamDestination> d(static_cast<size_t>(n));
  for (auto& x : d) x.quality = quality;
  return d;
}

}  // namespace

TEST(StreamQuality, DefaultAndClampedProfile) {
  const StreamingProfile def = selectedStreamingProfile({});
  EXPECT_EQ(def.name, "Default");
  EXPECT_EQ(def.quality.videoKbps, 2500);
  EXPECT_EQ(def.quality.width, 1280);
  EXPECT_EQ(def.quality.height, 720);
  EXPECT_EQ(def.quality.preset, "veryfast");
  EXPECT_EQ(keyframeSeconds(def.quality.keyframe), 2.0);
  EXPECT_EQ(def.quality.threads, 4);
  EXPECT_EQ(def.quality.networkBuffer, 20);

  StreamingSettings s;
  s.profiles = {namedProfile("a"), namedProfile("b"), namedProfile("c")};
  for (auto [sel, name] : std::vector<std::pair<int, std::string>>{{-3, "a"}, {1, "b"}, {7, "c"}}) {
    s.selectedProfile = sel;
    EXPECT_EQ(selectedStreamingProfile(s).name, name) << sel;
  }
}

TEST(StreamQuality, PerStreamSettingsAndResolvedQuality) {
  StreamingProfile p;
  p.quality.keyframe = "4 seconds";
  p.quality.threads = 8;
  p.qualities.resize(3);
  for (int i = 0; i < 3; ++i) p.qualities[static_cast<size_t>(i)].videoKbps = 1000 * (i + 1);
  auto d = destinations(3);
  d[2].useStream1Quality = true;
  d[0].quality = "H264 720p 1.5mbps AAC 96kbps";
  d[2].quality = "custom";
  const auto q3 = streamQualitySettings(p, d, 2);
  EXPECT_EQ(q3.videoKbps, 1000);  // the first entry of the qualities
  EXPECT_EQ(q3.keyframe, "4 seconds");
  EXPECT_EQ(q3.threads, 8);
  const auto r3 = resolveStreamQuality(d, 2, q3);
  EXPECT_EQ(r3.name, "H264 720p 1.5mbps AAC 96kbps");  // stream 1's name
  EXPECT_EQ(r3.width, 1280);
  EXPECT_EQ(r3.height, 720);
  EXPECT_EQ(r3.videoKbps, 1500);
  EXPECT_EQ(r3.audioKbps, 96);
  EXPECT_EQ(r3.profile, "baseline");
  EXPECT_EQ(r3.codec, "H264");

  d[1].useStream1Quality = false;
  StreamingQualitySettings custom;
  custom.format = "HEVC";
  custom.profile = "High";
  custom.width = 1000;
  custom.height = 500;
  const auto r2 = resolveStreamQuality(d, 1, custom);
  EXPECT_EQ(r2.width, 1000);
  EXPECT_EQ(r2.codec, "HEVC");
  const auto e = streamEncoding(d[1], custom, r2, "flv", DisplaySettings{});
  EXPECT_EQ(e.video.codec, "hevc");
  EXPECT_EQ(e.video.profile, "main");
}

TEST(StreamQuality, KeyframeTexts) {
  struct K {
    std::string text;
    double seconds;
  } cases[] = {{"2 seconds", 2}, {"0.5 seconds", 0.5}, {"seconds", 2}, {"", 2}, {"0", 2}, {"-1 s", 2}, {"10", 10}};
  for (const auto& k : cases) EXPECT_EQ(keyframeSeconds(k.text), k.seconds) << k.text;
}

TEST(StreamQuality, PictureSizesAndCrops) {
  DisplaySettings display;
  display.outputSize = "1920x1080";
  struct Case {
    int w, h;
    std::string aspect;
    int ew, eh, cw, ch, cropX;
  } cases[] = {
      {1280, 720, "Original", 1280, 720, 0, 0, 0},
      {720, 1280, "Original", 720, 1280, 2276, 1280, 778},
      {1280, 720, "Square 1:1", 720, 720, 1280, 720, 280},
      {1920, 1080, "Vertical 9:16", 608, 1080, 1920, 1080, 656},
  };
  for (const auto& c : cases) {
    StreamingQualitySettings q;
    q.aspect = c.aspect;
    ResolvedQuality r;
    r.width = c.w;
    r.height = c.h;
    r.codec = "H264";
    r.profile = "main";
    const auto e = streamEncoding(StreamDestination{}, q, r, "flv", display);
    EXPECT_EQ(e.video.width, c.ew) << c.aspect << " " << c.w;
    EXPECT_EQ(e.video.height, c.eh);
    EXPECT_EQ(e.video.captureWidth, c.cw);
    EXPECT_EQ(e.video.captureHeight, c.ch);
    EXPECT_EQ(e.video.cropX, c.cropX);
  }
}

// An output slot's resolution: the named sizes, and a size of its own sent
// as it is (made even), never the program's in its place.
TEST(StreamQuality, SlotSizes) {
  DisplaySettings display;
  display.outputSize = "1280x720";
  const struct {
    const char* resolution;
    double rate;
    int w, h;
  } cases[] = {
      {"Default", 25, 1280, 720},
      {"HD1080", 25, 1920, 1080},
      {"HD720", 30, 1280, 720},
      {"SD", 25, 720, 576},
      {"SD", 29.97, 720, 480},
      {"641x481", 25, 640, 480},
      {"640X360", 25, 640, 360},
      {"1x1", 25, 16, 16},
      {"8192x4320", 25, 8192, 4320},
      // Not a size: the program's.
      {"8193x100", 25, 1280, 720},
      {"0x480", 25, 1280, 720},
      {"640x", 25, 1280, 720},
      {"640x480x2", 25, 1280, 720},
      {" 640x480", 25, 1280, 720},
      {"-640x480", 25, 1280, 720},
      {"99999999999x480", 25, 1280, 720},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    slotSize(c.resolution, display, c.rate, &w, &h);
    EXPECT_EQ(std::pair(w, h), std::pair(c.w, c.h)) << c.resolution;
  }
}

TEST(StreamQuality, EncoderSettingsAndShareKey) {
  // A machine with a hardware H.264 encoder.
  const auto probe = enc::hardwareEncoderFor();
  enc::hardwareEncoderFor() = [](const std::string& codec) {
    return codec == "h264" ? std::string("h264_vaapi") : std::string();
  };
  StreamDestination d;
  d.hwEncoder = true;
  StreamingQualitySettings q;
  q.level = "4.1";
  q.channels = "";
  q.source = "";
  q.preset = "";
  q.nalCbr = true;
  ResolvedQuality r;
  r.codec = "H264";
  r.profile = "baseline";
  r.name = "custom";
  auto e = streamEncoding(d, q, r, "flv", DisplaySettings{});
  EXPECT_EQ(e.video.level, "");
  EXPECT_EQ(e.video.profile, "baseline");
  EXPECT_EQ(e.video.preset, "veryfast");
  EXPECT_TRUE(e.video.cbr);
  EXPECT_TRUE(e.video.lowLatency);
  EXPECT_EQ(e.tap, "Master");
  EXPECT_EQ(e.source, "Output 1");
  EXPECT_EQ(e.audio.layout, 1);
  EXPECT_EQ(e.audio.channels, 2);

  // Streams share an encoder only when the audio bit rate and level agree too.
  const std::string key = e.shareKey;
  r.audioKbps = 96;
  EXPECT_NE(streamEncoding(d, q, r, "flv", DisplaySettings{}).shareKey, key);
  r.audioKbps = 128;
  d.hwEncoder = false;
  const std::string sw = streamEncoding(d, q, r, "flv", DisplaySettings{}).shareKey;
  q.level = "3.1";
  EXPECT_NE(streamEncoding(d, q, r, "flv", DisplaySettings{}).shareKey, sw);
  EXPECT_NE(streamEncoding(d, q, r, "mpegts", DisplaySettings{}).shareKey,
            streamEncoding(d, q, r, "flv", DisplaySettings{}).shareKey);

  // Where the machine has none, a destination stored with the hardware
  // encoder on encodes in software, with its level, as its window shows.
  enc::hardwareEncoderFor() = [](const std::string&) { return std::string(); };
  d.hwEncoder = true;
  const auto software = streamEncoding(d, q, r, "flv", DisplaySettings{});
  EXPECT_FALSE(software.video.hwEncoder);
  EXPECT_EQ(software.video.level, "3.1");
  d.hwEncoder = false;
  EXPECT_EQ(streamEncoding(d, q, r, "flv", DisplaySettings{}).shareKey, software.shareKey);
  enc::hardwareEncoderFor() = probe;
}

TEST(StreamQuality, TapChannels) {
  struct T {
    std::string s;
    int n;
  } cases[] = {{"BusA", 2}, {"BusAB", 6}, {"M", 2}, {"MABCDEFG", 16}, {"", 2}, {"Master", 2}, {"ch:3", 2}};
  for (const auto& t : cases) EXPECT_EQ(tapChannels(t.s), t.n) << t.s;
}
