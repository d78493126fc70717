// Hooks through which features mark an input's thumbnail: badges (record
// badge and timecode) and whether the input's picture is being recorded,
// with the border that says so. Empty until a feature sets them; GUI
// thread only.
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
};

struct RecordingMarks {
  // Whether a picture (an input key, or "Output") is being recorded.
  static std::function<bool(const std::string& key)>& recorded();
  // Paints the recording border over a picture rectangle.
  static std::function<void(QPainter&, const QRect&)>& paintBorder();
};

}  // namespace brv
