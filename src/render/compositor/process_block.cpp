/*
 * Turns one input's stored picture settings, together with the size, crop and field repeat of a
 * single draw, into the flat block of numbers a processing pass reads. `processBlock` starts from
 * a default block and fills it group by group, calling the small helpers to turn names into codes
 * and to check the chart match. Switches are stored as 0 or 1, and several values are clamped on
 * the way in. The only state that changes between calls is the mutex-guarded set of input keys
 * already warned about.
 */
#include "render/compositor/process_block.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <set>
#include <unordered_map>

#include "render/gpu/colour.h"
#include "state/input_state.h"
#include "state/vocab/input_types.h"

namespace brv::render {

namespace {

float f(double v) { return static_cast<float>(v); }

// One warning per input whose stored chart match cannot be used, however
// many frames draw it.
void reportUnusableMatch(const std::string& key, const char* why) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  const std::lock_guard<std::mutex> lock(mutex);
  // A key stays in the set for the life of the process, so a second fault on the same input is
  // silent, even one of the other kind.
  if (reported.insert(key).second)
    qWarning("Colour correction: the chart match of input \"%s\" %s; the input is drawn without it",
             key.c_str(), why);
}

// The chart match: curves and matrix when given in full, identity for the
// part that is missing; false when neither is usable or a value is not a
// finite number in single precision.
bool fillMatch(const ChartMatch& match, ProcessBlock& block, const std::string& key) {
  const bool curves = match.curves.size() == 99;
  const bool matrix = match.matrix.size() == 9;
  if (!curves && !matrix) {
    reportUnusableMatch(key, "holds neither 99 curve nor 9 matrix values");
    return false;
  }
  // Tested after narrowing: 1e39 is finite as a double but not as a float. Both checks come before
  // the first write, so a false return leaves the block untouched.
  const auto finite = [](const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(f(v)); });
  };
  if ((curves && !finite(match.curves)) || (matrix && !finite(match.matrix))) {
    reportUnusableMatch(key, "holds values that are not finite numbers");
    return false;
  }
  // The identity is three ramps of 33 points from 0 to 1: index 16 gives 0.5, 32 gives 1, and 33
  // starts again at 0.
  for (int i = 0; i < 99; ++i) block.curve[i] = curves ? f(match.curves[i]) : (i % 33) / 32.0f;
  // Nine packed values go into rows four floats wide, so row 1, column 2 moves from index 5 to
  // index 6; the fourth float of a row is not written.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      block.match[r * 4 + c] = matrix ? f(match.matrix[r * 3 + c]) : (r == c ? 1.0f : 0.0f);
  return true;
}

// Neutral is gain 1 and zero for the rest, compared exactly.
bool correctionChanges(const ColourCorrection& cc) {
  for (int i = 0; i < 3; ++i)
    if (cc.lift[i] != 0 || cc.gamma[i] != 0 || cc.gain[i] != 1) return true;
  return cc.liftY != 0 || cc.gammaY != 0 || cc.gainY != 1 || cc.hue != 0 || cc.saturation != 0;
}

float keySoftness(const ColourKey& key) {
  if (!key.antiAliasing) return 0.03f;
  if (key.antiAliasingLevel == "High") return 0.12f;
  if (key.antiAliasingLevel == "Medium") return 0.08f;
  return 0.05f;
}

// A null method and an unrecognised name both fall through to motion adaptive.
int deinterlaceCode(const std::string* method, int sourceHeight, bool repeat) {
  if (method) {
    if (*method == "None") return 0;
    if (*method == "Blend") return 1;
    if (*method == "Discard") return 2;
  }
  // Motion adaptive: which field is kept alternates with the repeat, and
  // standard-definition sources carry the other field first.
  const bool standardDefinition = sourceHeight == 480 || sourceHeight == 486;
  // With `repeat` false, 1080 lines give 3 and 480 lines give 4; with it true they swap.
  return standardDefinition == repeat ? 3 : 4;
}

}  // namespace

// An unknown name gives 0, on which `processBlock` leaves the other mask fields at their defaults.
int maskShapeCode(const std::string& shape) {
  static const std::unordered_map<std::string, int> codes = {
      {"Ellipse", 1}, {"Rounded", 2},   {"Diamond", 3},   {"Hexagon", 4},
      {"SplitLeft", 5}, {"SplitRight", 6}};
  const auto at = codes.find(shape);
  return at == codes.end() ? 0 : at->second;
}

bool takesLiveDeinterlacing(const std::string& type) {
  return inputTypeHas(type, SourceCap::DeintCamera);
}

ProcessBlock processBlock(const InputState& input, const ProcessDraw& draw) {
  ProcessBlock b;
  const ColourAdjust& adjust = input.colourAdjust;
  b.srcPremult = 1;
  b.mirror = input.mirror ? 1 : 0;
  b.rgbSat = {f(adjust.red), f(adjust.green), f(adjust.blue), f(adjust.saturation)};
  b.stretch = {f(adjust.blackStretch / 255), f(adjust.whiteStretch / 255)};
  b.alpha = f(adjust.alpha / 255);
  b.rec601 = adjust.rec601to709 ? 1 : 0;
  b.sharpen = input.sharpen ? 1 : 0;

  if (adjust.blackLevel > 0 || adjust.whiteLevel < 255) {
    const double black = std::clamp(adjust.blackLevel, 0.0, 254.0);
    // Keeps white at least one level above black: a pair of 100 and 50 becomes 100 and 101.
    const double white = std::max(std::min(adjust.whiteLevel, 255.0), black + 1);
    b.levels = {f(black / 255), f(white / 255)};
  }

  const ColourCorrection& cc = input.colourCorrection;
  // A match that `fillMatch` turns down falls to the next branch, so lift, gamma and gain still
  // apply by themselves.
  if (cc.on && cc.match.enabled && fillMatch(cc.match, b, input.key)) {
    b.ccOn = 1;
    b.matchOn = 1;
  } else if (cc.on) {
    b.ccOn = correctionChanges(cc) ? 1 : 0;
  }
  b.lift = {f(cc.lift[0]), f(cc.lift[1]), f(cc.lift[2]), f(cc.liftY)};
  b.gamma = {f(cc.gamma[0]), f(cc.gamma[1]), f(cc.gamma[2]), f(cc.gammaY)};
  b.gain = {f(cc.gain[0]), f(cc.gain[1]), f(cc.gain[2]), f(cc.gainY)};
  b.hue = f(cc.hue * std::numbers::pi / 180);
  b.ccSat = f(cc.saturation);

  const ColourKey& key = input.colourKey;
  b.keyOn = key.enabled ? 1 : 0;
  const std::array<float, 3> keyColour = hexToRgb(key.colour);
  b.keyColourTol = {keyColour[0], keyColour[1], keyColour[2], f(key.chromaKey)};
  b.keyRGBSoft = {key.enabled ? f(key.red) : 0, key.enabled ? f(key.green) : 0,
                  key.enabled ? f(key.blue) : 0, keySoftness(key)};
  b.spill = key.chromaFilter ? f(std::clamp(key.chromaFilterAmount, 0.0, 1.0)) : 0.3f;
  b.luma = f(key.lumaKey);

  if (input.deinterlace) {
    const std::string* method =
        takesLiveDeinterlacing(input.type) ? draw.deintCamera : draw.deintVideo;
    b.deint = deinterlaceCode(method, draw.height, draw.repeat);
  }

  b.texel = {1.0f / std::max(draw.width, 1), 1.0f / std::max(draw.height, 1)};
  b.keyFill = draw.keyTexture ? 1 : 0;

  const MaskState& mask = input.mask;
  b.maskShape = maskShapeCode(mask.shape);
  if (b.maskShape != 0) {
    // The crop's edges may come in either order, hence the absolute value.
    const double cropW = std::abs(double(draw.crop[2]) - draw.crop[0]);
    const double cropH = std::abs(double(draw.crop[3]) - draw.crop[1]);
    // Width over height of the cropped picture in pixels: a full 1920 by 1080 crop gives about
    // 1.78, its left half about 0.89.
    b.maskAspect = f(std::max(cropW, 1e-6) * draw.width / (std::max(cropH, 1e-6) * draw.height));
    b.maskInvert = mask.invert ? 1 : 0;
    b.maskCX = f(mask.x);
    b.maskCY = f(mask.y);
    b.maskW = f(std::max(mask.w, 0.001));
    b.maskH = f(std::max(mask.h, 0.001));
    b.maskFeather = f(std::clamp(mask.feather, 0.0, 0.5));
    b.maskRadius = f(std::clamp(mask.radius, 0.0, 1.0));
    // One pixel as a fraction of the crop's height, 1/540 for half of 1080 lines, and never above
    // 1.
    b.maskPx = f(1 / std::max(cropH * draw.height, 1.0));
    b.maskAngle = f(std::clamp(mask.angle, -180.0, 180.0));
  }
  return b;
}

}  // namespace brv::render
