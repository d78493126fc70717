// How the readers drive a scoreboard input: through the scoreboard's named
// functions (scores, fouls, timeouts, penalties, names, title, the clocks),
// and, for the period and the sets, by writing the one member into the
// input's record through the store, since the functions that step those
// also apply the game's rules (a new period resets the clock, a won set
// clears the scores). The board's running clocks are read through the
// scoreboard's service slot. GUI thread.
#pragma once

#include <string>

namespace brv {
class FunctionEngine;
}

namespace brv::ocr {

struct BoardClock {
  bool known = false;  // false when no scoreboard service answers
  double clockMs = 0;
  double shotMs = 0;
  bool running = false;
};

BoardClock boardClock(const std::string& key);

// Sets the board member that a region field names ("Home Score", "Period",
// "Away Fouls", ...) to a number.
void setBoardNumber(FunctionEngine& functions, const std::string& key, const std::string& field,
                    int number);
void setBoardName(FunctionEngine& functions, const std::string& key, bool home,
                  const std::string& name);
void setBoardTitle(FunctionEngine& functions, const std::string& key, const std::string& title);
void setBoardClock(FunctionEngine& functions, const std::string& key, double ms);
void startBoardClock(FunctionEngine& functions, const std::string& key);
void stopBoardClock(FunctionEngine& functions, const std::string& key);
void resetBoardShot(FunctionEngine& functions, const std::string& key, double ms);

}  // namespace brv::ocr
