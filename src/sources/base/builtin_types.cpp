/*
 * Builds the list of type names once, on the first call, and returns a reference to that same
 * static vector every time.
 */
#include "sources/base/builtin_types.h"

namespace brv {

const std::vector<const char*>& builtInTypes() {
  static const std::vector<const char*> types = {
      "Blank",  "Colour",     "ColourBars", "Image",      "Photos",    "ImageSequence",
      "Video",  "DVD",        "AudioFile",  "List",       "Stream",    "Camera",
      "Desktop", "AudioInput", "VideoCall", "Zoom",       "Syphon",    "Mix",
      "VideoDelay", "Output",  "Preview",
  };
  return types;
}

}  // namespace brv
