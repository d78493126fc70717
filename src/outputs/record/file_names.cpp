/*
 * Turns recorder settings into file names and short texts. A new name passes through
 * recordingBaseName for the base, templateName for the placeholders and numberedPath for a free
 * path. templateName hands each date format to formatDate, which reads the replaceable recording
 * clock, and cleans the finished text with safeName. The clock and the timecode hook are the
 * shared state here; the other helpers work on their arguments alone.
 */
#include "outputs/record/file_names.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "state/settings_recording.h"

namespace brv {

// Either kind of trailing separator is accepted: "rec/" and "rec" both give "rec/a.mp4" for
// "a.mp4".
std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '/' || last == '\\') return folder + name;
  return folder + "/" + name;
}

}  // namespace brv

namespace brv::out {

namespace {

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
// Tried in this order at every position; the first that matches wins.
constexpr std::array<std::string_view, 20> kTokens = {"yyyy", "yy", "MMMM", "MMM", "MM", "M", "dddd",
                                                      "ddd",  "dd", "d",    "HH",  "H",  "hh", "h",
                                                      "mm",   "m",  "ss",   "s",   "tt", "fff"};

// The width is a minimum: 7 at width 2 gives "07", while 123 stays "123".
std::string padded(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

// `when` must hold a valid date, because month() is 0 for an invalid QDate and the table index is
// month() - 1.
std::string tokenText(std::string_view token, const QDateTime& when) {
  const QDate d = when.date();
  const QTime t = when.time();
  // On the 12-hour clock hours 0 and 12 both read 12, and 13 reads 1.
  const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
  const std::string month = kMonths[static_cast<size_t>(d.month() - 1)];
  const std::string weekday = kWeekdays[static_cast<size_t>(d.dayOfWeek() % 7)];  // Qt: Monday 1 .. Sunday 7
  if (token == "yyyy") return std::to_string(d.year());
  if (token == "yy") return padded(d.year() % 100, 2);
  if (token == "MMMM") return month;
  if (token == "MMM") return month.substr(0, 3);
  if (token == "MM") return padded(d.month(), 2);
  if (token == "M") return std::to_string(d.month());
  if (token == "dddd") return weekday;
  if (token == "ddd") return weekday.substr(0, 3);
  if (token == "dd") return padded(d.day(), 2);
  if (token == "d") return std::to_string(d.day());
  if (token == "HH") return padded(t.hour(), 2);
  if (token == "H") return std::to_string(t.hour());
  if (token == "hh") return padded(hour12, 2);
  if (token == "h") return std::to_string(hour12);
  if (token == "mm") return padded(t.minute(), 2);
  if (token == "m") return std::to_string(t.minute());
  if (token == "ss") return padded(t.second(), 2);
  if (token == "s") return std::to_string(t.second());
  if (token == "tt") return t.hour() < 12 ? "AM" : "PM";
  return padded(t.msec(), 3);  // "fff"
}

}  // namespace

RecordingClock& recordingClock() {
  // Returned by reference so that a caller can assign a replacement; an empty function means the
  // system clock.
  static RecordingClock clock;
  return clock;
}

QDateTime recordingNow() {
  const auto& clock = recordingClock();
  return clock ? clock() : QDateTime::currentDateTime();
}

TimecodeHook& recordingTimecode() {
  static TimecodeHook hook;
  return hook;
}

std::string formatDate(const std::string& format, const QDateTime& when) {
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    const std::string_view rest = std::string_view(format).substr(i);
    // Longer tokens stand before their own prefixes, so "yyyy" is not read as "yy" twice. There is
    // no quoting: a literal "Cam" at minute 5 becomes "Ca5".
    const auto token = std::find_if(kTokens.begin(), kTokens.end(),
                                    [&](std::string_view t) { return rest.substr(0, t.size()) == t; });
    if (token == kTokens.end()) {
      out += format[i++];
      continue;
    }
    out += tokenText(*token, when);
    i += token->size();
  }
  return out;
}

std::string formatDate(const std::string& format) { return formatDate(format, recordingNow()); }

std::string safeName(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '-';
  return out;
}

std::string recordingBaseName(const std::string& filename) {
  std::string base = filename.empty() ? "capture" : filename;
  // Folders go before the extension, so a dot in a folder name is never taken for one.
  // "rec/show.v2.mp4" gives "show.v2"; a leading dot, as in ".take", is kept.
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
  return base;
}

std::string templateName(const std::string& filenameFormat, const std::string& base) {
  QString text = QString::fromStdString(filenameFormat.empty() ? "{0}" : filenameFormat);
  // The base goes in first, so a date placeholder inside it is expanded too. Letters outside
  // "{1:...}" are never read as date tokens.
  text.replace(QStringLiteral("{0}"), QString::fromStdString(base));
  // At least one character is needed after the colon, so "{1:}" is no placeholder and ends up as
  // "{1-}".
  static const QRegularExpression placeholder(QStringLiteral("\\{1:([^}]+)\\}"));
  QString out;
  qsizetype from = 0;
  auto it = placeholder.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += text.mid(from, m.capturedStart() - from);
    out += QString::fromStdString(formatDate(m.captured(1).toStdString()));
    from = m.capturedEnd();
  }
  out += text.mid(from);
  // Cleaning comes last because date formats can bring in colons: "{0} {1:HH:mm}" with base
  // "capture" at 14:05 gives "capture 14-05".
  return safeName(out.toStdString());
}

std::string numberedPath(const std::string& path, const std::function<bool(const std::string&)>& taken) {
  if (!taken(path)) return path;
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot counts as an extension only after the last separator: "a.b/capture" becomes "a.b/capture
  // 2", not "a 2.b/capture".
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExt ? path.substr(0, dot) : path;
  const std::string ext = hasExt ? path.substr(dot) : std::string();
  // The unnumbered path counts as the first, so numbering starts at 2. The loop ends only when
  // `taken` returns false.
  for (long long n = 2;; ++n) {
    std::string candidate = stem + " " + std::to_string(n) + ext;
    if (!taken(candidate)) return candidate;
  }
}

// These choices must stay in step with the extensions recorderPlan sets, or a file's name would
// not fit its container.
std::string recorderExt(const RecorderSettings& r) {
  if (r.format == "AVI") return r.aviFormat == "MKV" ? "mkv" : "avi";
  if (r.format == "zAro AVI") return "avi";
  if (r.format == "WMV" || r.format == "WMV Streaming") return "wmv";
  if (r.format == "FFMPEG") {
    if (r.ffmpegCodec == "ProRes") return "mov";
    if (r.ffmpegCodec == "VC-3") return "mxf";
    if (r.ffmpegCodec.rfind("MP4", 0) == 0) return "mp4";
    return r.ffmpegFormat.find("mpg") != std::string::npos ? "mpg" : "ts";
  }
  return "mp4";
}

std::string brand(const std::string& text) {
  std::string out = text;
  // Skips the 7 letters of the inserted "Brivane" before searching on.
  for (size_t at = out.find("zAro"); at != std::string::npos; at = out.find("zAro", at + 7)) out.replace(at, 4, "Brivane");
  return out;
}

std::string fmtDuration(double milliseconds) {
  // Fractions of a second are cut off, not rounded: 3725900 ms gives 3725 s and "01:02:05".
  const long long secs = milliseconds > 0 ? static_cast<long long>(milliseconds / 1000) : 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", secs / 3600, (secs / 60) % 60, secs % 60);
  return buf;
}

std::pair<int, int> parseSize(const std::string& text, int defaultWidth, int defaultHeight) {
  int w = 0, h = 0;
  // Clearing the lowest bit rounds down to even, so "1921x1081" gives 1920 by 1080. One side below
  // 16 discards both: "1920x10" gives the two defaults. Text after the second number is ignored.
  if (std::sscanf(text.c_str(), "%dx%d", &w, &h) == 2 && w > 15 && h > 15) return {w & ~1, h & ~1};
  return {defaultWidth, defaultHeight};
}

}  // namespace brv::out
