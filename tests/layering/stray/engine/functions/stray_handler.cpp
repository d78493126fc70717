// A named function's handler that reaches for the composition instead of
// the services it is given: the layering check must name it.
#include "engine/engine.h"
