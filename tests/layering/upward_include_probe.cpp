// Built against the app layer's headers: naming an engine header must fail.
#include "engine/engine.h"
