/*
 * Gives the as-run log's enumerations their display text and moves its options in and out of the
 * settings blob. Names go out through fixed tables, while a range typed as text comes back through
 * a loose substring match with a caller-supplied fallback. Reading options starts from the
 * struct's defaults, overlays each stored key that has the expected type, then limits the chapter
 * gap.
 */
#include "insight/asrun/asrun_types.h"

#include <algorithm>
#include <cctype>

#include "app/module_ext.h"

namespace brv::asrun {

std::string kindName(Kind kind) {
  static const char* const names[] = {"Session",  "Program",     "Overlay",       "Recording",
                                      "Streaming", "ZiredAvazoz", "External", "Fade To Black",
                                      "Marker",   "Preset",      "Function"};
  // The number indexes the table directly, so the names must stay in the order of the
  // enumeration's values, and a new kind needs both a name here and a higher upper bound.
  const auto i = static_cast<std::int32_t>(kind);
  return i >= 0 && i <= 10 ? names[i] : "";
}

const std::vector<Kind>& allKinds() {
  static const std::vector<Kind> kinds{Kind::Program,     Kind::Overlay,  Kind::Recording,
                                       Kind::Streaming,   Kind::ZiredAvazoz, Kind::External,
                                       Kind::FadeToBlack, Kind::Marker,   Kind::Preset,
                                       Kind::Function,    Kind::Session};
  return kinds;
}

std::string rangeName(Range range) {
  switch (range) {
    case Range::LastRecording: return "Last Recording";
    case Range::LastStream: return "Last Stream";
    default: return "Whole Session";
  }
}

Range parseRange(const std::string& text, Range fallback) {
  std::string t;
  for (char c : text)
    if (c != ' ') t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t.empty()) return fallback;
  // Case and spaces are already gone, so "Last Recording" arrives as "lastrecording". The order
  // decides mixed text: "stream recording" gives LastRecording.
  if (t.find("rec") != std::string::npos) return Range::LastRecording;
  if (t.find("stream") != std::string::npos) return Range::LastStream;
  if (t.find("session") != std::string::npos || t == "all") return Range::WholeSession;
  return fallback;
}

namespace {
template <typename T>
void readKey(const nlohmann::json& blob, const char* key, T& out) {
  const auto it = blob.find(key);
  if (it == blob.end()) return;
  // A missing key or a value of another type leaves the default in place. Whole numbers count as
  // numbers, so a stored 10 fills a double.
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) out = it->template get<bool>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (it->is_number()) out = it->template get<double>();
  } else {
    if (it->is_string()) out = it->template get<std::string>();
  }
}
}  // namespace

Options options() {
  Options o;
  const nlohmann::json blob = settingsExt("asrun");
  if (blob.is_object()) {
    readKey(blob, "dailyCsv", o.dailyCsv);
    readKey(blob, "logFunctions", o.logFunctions);
    readKey(blob, "dropFrame", o.dropFrame);
    readKey(blob, "chaptersProgram", o.chaptersProgram);
    readKey(blob, "chapterGap", o.chapterGap);
    readKey(blob, "exportFolder", o.exportFolder);
  }
  // Limits apply on reading: a stored 0 becomes 1 and 900 becomes 600.
  o.chapterGap = std::clamp(o.chapterGap, 1.0, 600.0);
  return o;
}

void setOptions(const Options& o) {
  setSettingsExt("asrun", {{"dailyCsv", o.dailyCsv},
                           {"logFunctions", o.logFunctions},
                           {"dropFrame", o.dropFrame},
                           {"chaptersProgram", o.chaptersProgram},
                           {"chapterGap", o.chapterGap},
                           {"exportFolder", o.exportFolder}});
}

}  // namespace brv::asrun
