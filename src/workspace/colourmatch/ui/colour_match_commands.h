// Opening the Colour Chart Match window, and driving it from JSON commands
// (the test harness's colourMatch).
#pragma once

#include <string>

namespace brv {

class ColourMatchWindow;
class Engine;

// Opens the window for an input (closing one open for another input); an
// open window of this input only comes to the front. Nothing happens when
// the input does not exist. The window reads `engine`'s pictures.
void openColourMatch(Engine& engine, const std::string& inputKey);
// The open window, or null.
ColourMatchWindow* colourMatchWindow();
// Carries out the commands (a JSON object) on the window of this input and
// answers the window's state afterwards as compact JSON, or
// {"error":"no window"}.
std::string colourMatchCommand(Engine& engine, const std::string& inputKey,
                               const std::string& commands);

}  // namespace brv
