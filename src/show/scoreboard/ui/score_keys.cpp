// Running a scoreboard function from a window, and the controller's key map.
#include <QString>
#include <cmath>

#include "engine/engine.h"
#include "show/scoreboard/ui/score_ui.h"
#include "state/function_call.h"
#include "ui/kit/toast.h"

namespace brv::scoreboard {

// Returns true only when the engine accepted the call. With no engine it returns false silently;
// when the call fails, the engine's error text goes into a toast for 2.5 seconds before false is
// returned, so callers need not report it again.
bool runScoreFunction(const std::string& name, const std::string& key, const std::string& value) {
  Engine* engine = scoreEngine();
  if (!engine) return false;
  std::string error;
  if (engine->functions().tryExecute(makeCall(name, key, value), &error)) return true;
  showToast(QString::fromStdString(error), 2500);
  return false;
}

// Turns milliseconds into whole seconds as text, with halves rounding away from zero: 14000 gives
// "14", 14500 gives "15", 400 gives "0".
std::string shortShotValue(double shotShortMs) {
  const double seconds = std::round(shotShortMs / 1000);
  // Must come before the cast, because converting NaN or infinity to an integer is undefined
  // behaviour.
  if (!std::isfinite(seconds)) return "0";
  return std::to_string(static_cast<long long>(seconds));
}

// Maps a key press to a function name and its value without running anything; nullopt means the
// key has no scoreboard action.
std::optional<std::pair<std::string, std::string>> scoreKeyCall(int key,
                                                                Qt::KeyboardModifiers modifiers,
                                                                double shotShortMs) {
  using Call = std::pair<std::string, std::string>;
  // Shift and the keypad modifier are left out of this mask, so a plus typed as Shift and equals
  // still reaches the switch.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
  switch (key) {
    case Qt::Key_Space:
      return Call{"ScoreboardClockStartStop", ""};
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return Call{"ScoreboardClockAdjust", "1"};
    case Qt::Key_Minus:
      return Call{"ScoreboardClockAdjust", "-1"};
    case Qt::Key_1:
      return Call{"ScoreboardHomeAdd", "1"};
    case Qt::Key_2:
      return Call{"ScoreboardHomeAdd", "2"};
    case Qt::Key_3:
      return Call{"ScoreboardHomeAdd", "3"};
    case Qt::Key_Q:
      return Call{"ScoreboardHomeAdd", "-1"};
    case Qt::Key_8:
      return Call{"ScoreboardAwayAdd", "1"};
    case Qt::Key_9:
      return Call{"ScoreboardAwayAdd", "2"};
    case Qt::Key_0:
      return Call{"ScoreboardAwayAdd", "3"};
    case Qt::Key_P:
      return Call{"ScoreboardAwayAdd", "-1"};
    case Qt::Key_R:
      return Call{"ScoreboardShotClockReset", ""};
    case Qt::Key_T:
      // Unlike R, which sends an empty value, T sends the short length in seconds.
      return Call{"ScoreboardShotClockReset", shortShotValue(shotShortMs)};
    case Qt::Key_S:
      return Call{"ScoreboardSwap", ""};
    case Qt::Key_BracketLeft:
    case Qt::Key_PageUp:
      return Call{"ScoreboardPeriodPrevious", ""};
    case Qt::Key_BracketRight:
    case Qt::Key_PageDown:
      return Call{"ScoreboardPeriodNext", ""};
    case Qt::Key_Left:
      return Call{"ScoreboardPossession", "Home"};
    case Qt::Key_Right:
      return Call{"ScoreboardPossession", "Away"};
    case Qt::Key_Down:
      return Call{"ScoreboardPossession", "None"};
    default:
      return std::nullopt;
  }
}

}  // namespace brv::scoreboard
