// The operator's choice of the input whose frames clock the rendering: set
// on the engine, remembered in the production ("genlock"), restored when a
// production opens and let go when that input is deleted. GUI thread.
#pragma once

#include <string>

namespace brv {
class Engine;
}

namespace brv::decklink {

void setGenlock(Engine& engine, const std::string& key);
void restoreGenlock(Engine& engine);
// Back to the internal clock when the clock input no longer exists.
void releaseMissingGenlock(Engine& engine);

}  // namespace brv::decklink
