// The Triggers Manager: one table of every input trigger of the production,
// with a tick to switch each on or off and a way to the owning input's
// Triggers tab. Triggers are made and edited in Input Settings.
#pragma once

#include <QString>

namespace brv {

struct InputState;

// Opens the single Triggers Manager, or raises it.
void openTriggersManager();
// "3 Camera": an input's number and title.
QString inputNumberTitle(const InputState& input);

}  // namespace brv
