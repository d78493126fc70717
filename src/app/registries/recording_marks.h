// Whether a picture is being recorded, for the monitors and input tiles
// that draw a recording border: a hook set by the outputs, asked with an
// input key or "Output" for the program. Empty: nothing is recorded.
// GUI thread only.
#pragma once

#include <functional>
#include <string>

namespace brv {

struct RecordingMarks {
  static std::function<bool(const std::string& key)>& recorded();
};

}  // namespace brv
