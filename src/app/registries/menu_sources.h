// Service slots the input card's quick-edit panels and source pickers read:
// the capture targets, the network source lists and the scoreboard values.
// A feature fills its slot while it starts; an empty slot answers as an
// empty list or the default scoreboard. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brv {

struct CaptureTarget {
  std::string id;    // the input's desktopSourceId
  std::string name;  // what the operator sees
  bool isWindow = false;
};

struct ScoreView {
  std::string homeName, awayName;
  std::string homeScore = "0", awayScore = "0";  // as the board shows them
  int period = 1, periods = 4;
};

struct GameClock {
  double ms = 0;
  bool running = false;
  double shotMs = 0;  // the shot clock now
};

struct MenuSources {
  // Screens and windows that can be captured; an error text when listing
  // had a problem.
  static std::function<std::vector<CaptureTarget>(std::string* error)>& captureTargets();
  static std::function<std::vector<std::string>()>& ndiSources();
  static std::function<std::vector<std::string>()>& omtSources();
  // The scoreboard of a scoreboard input, and its game and shot clocks.
  static std::function<ScoreView(const std::string& key)>& scoreboard();
  static std::function<GameClock(const std::string& key)>& gameClock();
};

}  // namespace brv
