/*
 * Checks declared picture and sound sizes against fixed bounds and returns the reason for the
 * first one broken, or an empty string.
 */
#include "outputs/netvideo/common/frame_limits.h"

namespace brv::netin {

std::string pictureRefusal(std::int64_t width, std::int64_t height, std::int64_t bytes) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width < 1 || height < 1) return "picture of " + size;
  // The sides are tested first, which keeps the product small enough not to overflow. The pixel
  // test still matters: 7680x7680 passes both sides but has too many pixels.
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
    return "picture of " + size + " larger than 7680x4320";
  if (bytes < 0 || bytes > kMaxPictureBytes)
    return "picture of " + size + " spanning " + std::to_string(bytes) + " bytes";
  return {};
}

std::string soundRefusal(std::int64_t rate, std::int64_t channels, std::int64_t samples) {
  if (rate < kMinSampleRate || rate > kMaxSampleRate) return "sample rate " + std::to_string(rate);
  if (channels < 1 || channels > kMaxChannels) return std::to_string(channels) + " channels";
  if (samples < 1 || samples > rate)
    return std::to_string(samples) + " samples at " + std::to_string(rate) + " Hz";
  return {};
}

}  // namespace brv::netin
