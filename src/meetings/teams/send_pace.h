// Our camera's pictures come at the engine's rate, at most 30 a second; the
// meeting can ask for fewer ("max-fps"). The encoder is opened at the asked
// rate, and this keeps one picture per period of it.
#pragma once

#include <cstdint>

namespace brv::teams {

class SendPace {
 public:
  // Whether a picture taken at `timeUs` is sent at `fps` pictures a second.
  // Pictures keep to a grid of periods, one a quarter period early still
  // counting, so jitter in the pictures' times does not thin them further;
  // after a gap longer than a period the grid starts again. Rates of 30 and
  // more keep every picture.
  bool keep(std::int64_t timeUs, int fps);

 private:
  std::int64_t nextUs_ = 0;  // when the next picture is due; 0 before the first
};

}  // namespace brv::teams
