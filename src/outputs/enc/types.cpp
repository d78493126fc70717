/*
 * Maps a codec name to its capture layout; unlisted names get NV12.
 */
#include "outputs/enc/types.h"

namespace brv::enc {

int VideoSpec::captureFormat() const {
  if (codec == "prores" || codec == "dnxhd" || codec == "mjpeg" || codec == "rawvideo") return kFormatUyvy;
  return kFormatNv12;
}

}  // namespace brv::enc
