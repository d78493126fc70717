#include "meetings/teams/send_pace.h"

namespace brv::teams {

bool SendPace::keep(std::int64_t timeUs, int fps) {
  if (fps <= 0 || fps >= 30) {
    nextUs_ = 0;
    return true;
  }
  const std::int64_t period = 1'000'000 / fps;
  if (nextUs_ != 0 && timeUs < nextUs_ - period / 4) return false;
  nextUs_ = nextUs_ == 0 || timeUs > nextUs_ + period ? timeUs + period : nextUs_ + period;
  return true;
}

}  // namespace brv::teams
