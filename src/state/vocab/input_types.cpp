#include "state/vocab/input_types.h"

#include <set>

namespace brv {

bool typeHasAudio(const std::string& type) {
  static const std::set<std::string> withAudio{
      "Video",    "List",   "AudioFile", "AudioInput", "Camera",    "NDI",
      "OMT",      "Stream", "Browser",   "Replay",     "VideoCall", "Zoom",
      "Telemost", "Jitsi",  "Teams",     "MtsLink",    "DVD",       "DeckLink"};
  return withAudio.count(type) > 0;
}

bool typeHasVideo(const std::string& type) { return type != "AudioFile" && type != "AudioInput"; }

bool frameQueueType(const std::string& type) {
  return type == "Camera" || type == "DeckLink" || type == "NDI" || type == "OMT" ||
         type == "Syphon";
}

bool typePlayable(const std::string& type) {
  static const std::set<std::string> playable{"Video", "List",          "AudioFile",
                                              "DVD",   "ImageSequence", "Photos",
                                              "Title", "PowerPoint",    "Replay"};
  return playable.count(type) > 0;
}

}  // namespace brv
