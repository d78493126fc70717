// The loudness settings blob, the presets, source names and level display.
#include "insight/loudness/loudness_config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/module_ext.h"

namespace brv {

// Built once on the first call and returned by reference, so callers may keep references to
// entries. "Custom" only names the case of a typed number; setLoudnessTarget() skips its figures.
const std::vector<LoudnessPreset>& loudnessPresets() {
  static const std::vector<LoudnessPreset> presets{
      {"EBU R128", "EBU R128 (-23 LUFS)", -23, -1},
      {"ATSC A/85", "ATSC A/85 (-24 LKFS)", -24, -2},
      {"Streaming", "Streaming (-14 LUFS)", -14, -1},
      {"Podcast / Apple", "Podcast / Apple (-16 LUFS)", -16, -1},
      {"Netflix", "Netflix (-27 LKFS)", -27, -2},
      {"Custom", "Custom", -23, -1}};
  return presets;
}

// Starts from the defaults and overwrites only keys of the right JSON type. A blob that isn't an
// object, such as null, therefore gives plain defaults.
LoudnessConfig loudnessConfigFrom(const nlohmann::json& blob) {
  LoudnessConfig c;
  if (blob.is_object()) {
    const auto text = [&](const char* key, std::string& field) {
      const auto it = blob.find(key);
      if (it != blob.end() && it->is_string()) field = it->get<std::string>();
    };
    const auto number = [&](const char* key, double& field) {
      const auto it = blob.find(key);
      if (it != blob.end() && it->is_number()) field = it->get<double>();
    };
    text("source", c.source);
    text("preset", c.preset);
    number("target", c.target);
    number("tpLimit", c.tpLimit);
    number("tolerance", c.tolerance);
    if (const auto it = blob.find("statusBar"); it != blob.end() && it->is_boolean())
      c.statusBar = it->get<bool>();
    text("statusValue", c.statusValue);
    text("scale", c.scale);
    if (const auto it = blob.find("historyMin"); it != blob.end() && it->is_number()) {
      const double v = it->get<double>();
      // The clamp comes before the cast because converting a double outside int's range is
      // undefined. A stored 1e9 becomes 1000000 here and 60 below.
      c.historyMin = std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e6, 1e6)) : 5;
    }
  }
  // Only tests the name and keeps the stored spelling: "bus b" passes unchanged, and
  // LoudnessService::start() makes it canonical.
  if (loudnessSourceSpec(c.source).empty()) c.source = "Master";
  // std::clamp would hand a NaN straight back, so it is replaced first.
  if (!std::isfinite(c.tolerance)) c.tolerance = 1;
  c.tolerance = std::clamp(c.tolerance, 0.1, 10.0);
  c.historyMin = std::clamp(c.historyMin, 1, 60);
  return c;
}

nlohmann::json loudnessConfigJson(const LoudnessConfig& c) {
  return {{"source", c.source},       {"preset", c.preset},       {"target", c.target},
          {"tpLimit", c.tpLimit},     {"tolerance", c.tolerance}, {"statusBar", c.statusBar},
          {"statusValue", c.statusValue}, {"scale", c.scale},     {"historyMin", c.historyMin}};
}

LoudnessConfig loudnessConfig() { return loudnessConfigFrom(settingsExt("loudness")); }

void setLoudnessConfig(const LoudnessConfig& config) {
  setSettingsExt("loudness", loudnessConfigJson(config));
}

// Drops all whitespace and upper-cases, then strips a leading "BUS": "bus b" becomes "BUSB", then
// "B", and returns "BusB". Empty or blank text means "Master", while "H" or "Bus" returns empty.
std::string loudnessSourceSpec(const std::string& text) {
  std::string s;
  for (const char ch : text)
    if (!std::isspace(static_cast<unsigned char>(ch)))
      s += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (s.empty() || s == "M" || s == "MASTER") return "Master";
  if (s.rfind("BUS", 0) == 0) s.erase(0, 3);
  if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'G') return std::string("Bus") + s[0];
  return {};
}

std::string loudnessSourceLabel(const std::string& canonical) {
  if (canonical.size() == 4 && canonical.rfind("Bus", 0) == 0) return std::string("Bus ") + canonical[3];
  return "Master";
}

}  // namespace brv

namespace brv::insight {

QString fmtLevel(double value, int decimals) {
  if (!std::isfinite(value) || value < -99) return QString(QChar(0x2013));
  // The digits come from the absolute value, so the sign is chosen after rounding: -0.04 with one
  // decimal gives "0.0" and gets no minus.
  const QString digits = QString::number(std::fabs(value), 'f', std::max(decimals, 0));
  const bool zero = std::all_of(digits.begin(), digits.end(),
                                [](QChar c) { return c == u'0' || c == u'.'; });
  return value < 0 && !zero ? QString(QChar(0x2212)) + digits : digits;
}

// Both limits count as inside: with target -23 and tolerance 1, -22 and -24 are green, -21.9 is
// red and -24.1 is blue.
QColor levelColour(double lufs, double target, double tolerance) {
  if (!std::isfinite(lufs) || lufs <= -70) return idleColour;
  if (lufs > target + tolerance) return overColour;
  if (lufs < target - tolerance) return underColour;
  return okColour;
}

QColor levelColour(double lufs) {
  const LoudnessConfig c = loudnessConfig();
  return levelColour(lufs, c.target, c.tolerance);
}

}  // namespace brv::insight
