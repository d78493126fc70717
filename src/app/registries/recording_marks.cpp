/*
 * Holds the recording test in one static slot, replaced by assigning through the reference.
 */
#include "app/registries/recording_marks.h"

namespace brv {

std::function<bool(const std::string&)>& RecordingMarks::recorded() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}

}  // namespace brv
