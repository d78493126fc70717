// A widget that reaches the process-wide engine instead of the one handed
// to it: the check of engine_global_calls.sh names it.
#include "engine/engine.h"

void strayWidgetPlays() { brv::Engine::get().playback(); }
