// Where a scoreboard's record is read and written: the input's params, one
// edit path that keeps foreign keys, the throttled Last Preset write that
// follows each edit, the lookup of the input a function acts on, and the
// reading of numbers from Value texts. GUI thread, except the number readers.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "show/scoreboard/score_params.h"
#include "state/function_call.h"
#include "state/input_state.h"

namespace brv::scoreboard {

ScoreParams scoreParams(const InputState& input);
ScoreParams scoreParams(const std::string& key);

// The one way a scoreboard's record is changed: reads it, applies `edit`,
// merges the result into the input's params (other keys stay) and asks for
// the Last Preset to be written soon.
void editScore(const std::string& key, const std::function<void(ScoreParams&)>& edit,
               bool markUnsaved);

// Asks for the Last Preset to be written: at once when none was written in
// the last 150 ms, else once when a 150 ms timer fires.
void saveScoreNow();
// Forgets when the last save was asked for: the time base it was read on
// (the engine's) goes with the module, and the next engine's starts anew.
void forgetScoreSaves();
// What a save does (tests count it); by default it raises the store's edit
// revision and writes the Last Preset on the autosave's background writer.
std::function<void()>& scoreSaver();

// (key, "<number>  <title>") of every input of the type, in production order.
std::vector<std::pair<std::string, QString>> inputsOfType(const std::string& type);
std::string firstInputOfType(const std::string& type);
// The key of the input a call acts on; throws ApiError.
std::string targetInput(const FunctionCall& call, const std::string& type);

// The number a text starts with (leading white space skipped, optional sign,
// the longest decimal number); null when there is none, it overflows or it
// is not finite. `rest` receives what follows it.
std::optional<double> leadingNumber(const std::string& text, std::string* rest = nullptr);
// "+n"/"-n" relative to `current`, "=n" or "n" absolute, "" the fallback,
// the number read whole as readNumberValue reads it; anything else throws
// "Invalid value: <text>".
double relValue(const std::string& text, double current, double fallback);
// Blanks and tabs removed at both ends.
std::string trimLeft(const std::string& text);

}  // namespace brv::scoreboard
