// How one input's picture is processed and placed, and which functions its
// events set off: colour adjustment, colour key, colour correction with its
// chart match, effects, positions, layers with borders, and triggers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "state/call_origin.h"
#include "state/json_map.h"

namespace brv {

// Gains, stretch, levels and opacity of the picture; stretch, levels and
// alpha are on a 0-255 scale.
struct ColourAdjust {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double saturation = 0.0;
  double blackStretch = 0.0;
  double whiteStretch = 255.0;
  double alpha = 255.0;
  bool premultiplied = false;
  bool rec601to709 = false;
  double blackLevel = 0.0;
  double whiteLevel = 255.0;

  bool operator==(const ColourAdjust&) const = default;
};

// Chroma and luma key of the picture.
struct ColourKey {
  bool enabled = false;
  std::string colour = "#00FF00";
  double chromaKey = 0.4;
  bool chromaFilter = false;
  double chromaFilterAmount = 0.5;
  bool antiAliasing = false;
  std::string antiAliasingLevel = "Low";
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double lumaKey = 0.0;
  std::optional<std::string> keyFillInput;  // key of the input whose luminance is the alpha

  bool operator==(const ColourKey&) const = default;
};

// A colour-chart match: correction curves and a colour matrix, with the
// measured patches and where the chart lay in the picture.
struct ChartMatch {
  bool enabled = false;
  std::string chart;
  std::string target = "Chart";  // "Chart" or the key of the reference input
  std::string targetTitle;
  std::vector<double> matrix;   // 3x3 by rows
  std::vector<double> curves;   // 33 knots each for red, green, blue
  std::vector<double> patches;  // red, green, blue per chart patch
  std::vector<double> corners;  // four x, y pairs as picture fractions
  int orientation = 0;          // quarter turns, plus 4 when mirrored
  bool exposure = true;
  double deltaEBefore = 0.0;
  double deltaEAfter = 0.0;
  std::string date;  // "yyyy-MM-dd HH:mm"

  bool operator==(const ChartMatch&) const = default;
};

// Lift, gamma and gain per channel with master values, hue and saturation.
struct ColourCorrection {
  bool on = true;
  std::array<double, 3> lift{0.0, 0.0, 0.0};
  double liftY = 0.0;
  std::array<double, 3> gamma{0.0, 0.0, 0.0};
  double gammaY = 0.0;
  std::array<double, 3> gain{1.0, 1.0, 1.0};
  double gainY = 1.0;
  double hue = 0.0;
  double saturation = 0.0;
  std::string display = "ColourWheels";
  ChartMatch match;

  bool operator==(const ColourCorrection&) const = default;
};

// The part of the picture that an effect applies to, as fractions.
struct EffectCrop {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 1.0;
  double y2 = 1.0;

  bool operator==(const EffectCrop&) const = default;
};

// One entry of an input's effect list.
struct EffectState {
  std::string id;
  std::string type = "GaussianBlur";  // "GaussianBlur", "LUT" or "AlphaMask"
  bool enabled = true;
  double strength = 0.5;
  std::optional<std::string> file;  // LUT file or mask image
  EffectCrop crop;

  bool operator==(const EffectState&) const = default;
};

// Where and how large a picture is drawn, with its crop edges.
struct Position {
  double zoom = 1.0;
  double zoomX = 1.0;
  double zoomY = 1.0;
  double panX = 0.0;  // half output widths
  double panY = 0.0;  // half output heights
  double rotate = 0.0;
  double rotateX = 0.0;
  double rotateY = 0.0;
  double cropX1 = 0.0;
  double cropY1 = 0.0;
  double cropX2 = 1.0;
  double cropY2 = 1.0;

  bool operator==(const Position&) const = default;
};

// The frame drawn around a picture.
struct Border {
  std::string colour = "#FFFFFF";
  double thickness = 0.0;
  double radius = 0.0;

  bool operator==(const Border&) const = default;
};

// One layer: another input shown inside this one.
struct LayerState {
  std::optional<std::string> input;  // absent: an empty layer
  bool enabled = true;
  Position position;
  bool cropping = false;
  Border border;

  bool operator==(const LayerState&) const = default;
};

// A function run when an event of the input occurs.
struct InputTrigger {
  std::string trigger;   // event name
  std::string function;  // function to run
  std::string input;     // empty or "Self": the owning input
  double duration = 0.0;
  double delay = 0.0;
  std::string value;
  int mix = 0;  // 0 and 1: the main mix
  bool enabled = true;
  // Who made it: one a remote caller's production brought in runs as that
  // caller's call would, whatever sets it off. Written only when remote.
  CallOrigin origin{};

  bool operator==(const InputTrigger&) const = default;
};

void to_json(json& j, const ColourAdjust& r);
void from_json(const json& j, ColourAdjust& r);
void to_json(json& j, const ColourKey& r);
void from_json(const json& j, ColourKey& r);
void to_json(json& j, const ChartMatch& r);
void from_json(const json& j, ChartMatch& r);
void to_json(json& j, const ColourCorrection& r);
void from_json(const json& j, ColourCorrection& r);
void to_json(json& j, const EffectCrop& r);
void from_json(const json& j, EffectCrop& r);
void to_json(json& j, const EffectState& r);
void from_json(const json& j, EffectState& r);
void to_json(json& j, const Position& r);
void from_json(const json& j, Position& r);
void to_json(json& j, const Border& r);
void from_json(const json& j, Border& r);
void to_json(json& j, const LayerState& r);
void from_json(const json& j, LayerState& r);
void to_json(json& j, const InputTrigger& r);
void from_json(const json& j, InputTrigger& r);

}  // namespace brv
