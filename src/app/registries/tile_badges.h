// Hooks through which features mark an input's thumbnail: badges (record
// badge and timecode) and the border drawn round a recorded picture
// (whether it is recorded: RecordingMarks). Empty until a feature sets
// them; GUI thread only.
#pragma once

#include <functional>
#include <string>

class QPainter;
class QRect;

namespace brv {

struct InputTileBadges {
  struct Info {
    bool rec = false;        // show the record badge
    bool recActive = false;  // the badge is red: recording runs
    bool recBlink = false;   // an inactive badge blinks
    std::string timecode;    // empty: none
  };
  // True when `info` was filled for the input with this key.
  static std::function<bool(const std::string& key, Info& info)>& get();
  // Paints the recording border over a picture rectangle.
  static std::function<void(QPainter&, const QRect&)>& recordingBorder();
};

}  // namespace brv
