#pragma once
// The loudness settings (blob "loudness" of the application settings), the
// target presets, the measured source's names and the level texts and
// colours that every loudness view shares.
#include <QColor>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace brv {

struct LoudnessPreset {
  std::string name;   // stored in the settings and matched by functions
  std::string label;  // shown in menus
  double target;      // LUFS
  double tpLimit;     // dBTP
};

// EBU R128, ATSC A/85, Streaming, Podcast / Apple, Netflix, Custom.
const std::vector<LoudnessPreset>& loudnessPresets();

struct LoudnessConfig {
  std::string source = "Master";  // "Master" or "BusA" to "BusG"
  std::string preset = "EBU R128";
  double target = -23;
  double tpLimit = -1;
  double tolerance = 1;  // LU, 0.1 to 10
  bool statusBar = true;
  std::string statusValue = "S";  // "M", "I", else short-term
  std::string scale = "+9";
  int historyMin = 5;  // 1 to 60
};

// Reads a blob: unreadable keys keep their defaults, spans are clamped and
// an unknown source reads as "Master".
LoudnessConfig loudnessConfigFrom(const nlohmann::json& blob);
nlohmann::json loudnessConfigJson(const LoudnessConfig& config);
// The stored settings, read again on every call; GUI thread.
LoudnessConfig loudnessConfig();
void setLoudnessConfig(const LoudnessConfig& config);

// "Master" or "BusA".."BusG" for what a user typed ("m", "bus b", "G"), or
// empty when the text names no source.
std::string loudnessSourceSpec(const std::string& text);
// "Master" or "Bus C".
std::string loudnessSourceLabel(const std::string& canonical);

}  // namespace brv

namespace brv::insight {

inline const QColor okColour{0x2F, 0xC2, 0x4F};
inline const QColor overColour{0xFF, 0x47, 0x47};
inline const QColor underColour{0x3F, 0xA9, 0xF5};
inline const QColor idleColour{0x7C, 0x85, 0x8E};
inline const QColor amberColour{0xF2, 0xC2, 0x30};
inline const QColor textColour{0xE6, 0xE8, 0xEA};

// "−23.0"; "–" below -99 or when not finite; never "−0.0".
QString fmtLevel(double value, int decimals);
// Grey at or below -70 or not finite, else red over, blue under, green
// within the target ± tolerance.
QColor levelColour(double lufs, double target, double tolerance);
// The same against the stored settings.
QColor levelColour(double lufs);

}  // namespace brv::insight
