// What the command palette can find: one item per input and input action,
// per catalog function, per window, tools entry and settings page, and per
// recent preset file and preset command. The list is built afresh for each
// palette window, from the store and the registries of that moment.
// GUI thread only.
#pragma once

#include <QString>
#include <set>
#include <string>
#include <vector>

#include "control/palette/palette_item.h"
#include "state/function_call.h"

namespace brv {

class Engine;
struct InputState;

// One action of an input item: its label and the function it runs (empty:
// the input's settings window).
struct PaletteInputAction {
  QString label;
  std::string function;
};

// The ten actions every input offers, in the order of its items.
const std::vector<PaletteInputAction>& paletteInputActions();

// The engine whose tally colours the input items; null leaves them plain.
void setPaletteEngine(Engine* engine);
Engine* paletteEngine();

// The item of one input and one of its actions.
PaletteItem makeInputItem(const InputState& input, const PaletteInputAction& action);

// Windows, tools entries, fixed entries and settings pages, without
// repeated labels, settings pages last.
std::vector<PaletteItem> buildWindowItems();

// The title of a window id: a known title, else the id in words
// ("videoWall" gives "Video Wall").
QString dialogTitle(const QString& id);

// "Input=Mic (2 Mic)  ·  Value=50": the parameters a call summary shows.
QString describeCallParams(const FunctionCall& params);

// The full list: input items, function items, window items, preset items.
std::vector<PaletteItem> buildPaletteItems();

}  // namespace brv
