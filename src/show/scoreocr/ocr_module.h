// The "scoreocr" module: starts the readers' runtime and registers the
// ScoreOCR functions, the diagnostic names, the "scoreocr" HTTP route and
// the note of the readers' data sources; its ui module adds the window with
// its Tools and input-menu entries. Stopping it joins every reader thread.
#pragma once

#include <functional>
#include <string>

#include "engine/module.h"

namespace brv {
struct InputState;
}

namespace brv::ocr {

// What the module's start-up takes from its surroundings; tests replace
// them before init.
struct ModuleSettings {
  std::function<double()> clock;  // empty: the engine's clock
  int tickMs = 40;
  unsigned hardwareThreads = 0;  // 0: the processors the process may run on
};
ModuleSettings& moduleSettings();

void init(ModuleContext& context);
void shutdown();

// The window's opener (filled by the ui module; empty: nothing opens).
std::function<void(const std::string& readerId)>& windowOpener();
void openScoreOcrWindow(const std::string& readerId);

// The input-menu entry: shown for inputs with video that are neither a
// scoreboard nor a teleprompter; opens the reader of the input, adopting a
// lone reader without input or making a new one.
bool canReadInput(const InputState& input);
void openReaderForInput(const std::string& key);

}  // namespace brv::ocr
