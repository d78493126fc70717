// Measurements the picture tabs make on a small read of the input's own
// picture: white balance, levels stretch. A read with no compositor, or of
// a picture that is nearly black or transparent, gives nothing to analyse.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brv {

struct SmallPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top first, 4 bytes a pixel
};

class Engine;

// Reads 160 x 90 of the input's own view; false when nothing can be read
// (always, until a reader is installed). Tests put a fake in its place.
std::function<bool(const std::string& key, SmallPicture& picture)>& smallPictureReader();
// Installs the reader of the engine's monitor compositor; null takes it away.
void installSmallPictureReader(Engine* engine);

// False for an empty read and for a picture whose mean colour is below
// 4 of 255 or whose mean alpha is: such a read holds no video.
bool hasVideo(const SmallPicture& picture);

// New red, green and blue adjustments that bring the averages of every
// second pixel of every second row to their grey, from the current ones;
// each clamped to -1..1.
std::optional<std::array<double, 3>> autoWhiteBalance(const SmallPicture& picture,
                                                       const std::array<double, 3>& current);

// New black and white stretch from the 0.5 % and 99.5 % lumas, mapped back
// through the current stretch; nothing when they lie less than 8 apart.
std::optional<std::pair<double, double>> autoStretch(const SmallPicture& picture, double black,
                                                     double white);

}  // namespace brv

namespace brv {

// The key colour of a picture: the mean of the strongly coloured pixels
// (saturation 0.3 and value 0.15 or more) of the 10-degree hue bin that,
// with half the weight of each neighbour, holds the most; the lower bin on
// a tie. Nothing when that bin holds fewer than 21 pixels. "#RRGGBB".
std::optional<std::string> dominantKeyColour(const SmallPicture& picture);

// The per-channel levels correction of the 1 % and 99 % samples of every
// second pixel of every second row, composed onto the current lift and
// gain (each rounded to 3 decimals). Nothing for a picture without pixels.
struct LevelsCorrection {
  std::array<double, 3> lift{};
  std::array<double, 3> gain{};
};
std::optional<LevelsCorrection> autoLevels(const SmallPicture& picture,
                                           const std::array<double, 3>& lift, double liftY,
                                           const std::array<double, 3>& gain, double gainY);

// round(x * 1000) / 1000, halves away from zero.
double round3(double x);

}  // namespace brv
