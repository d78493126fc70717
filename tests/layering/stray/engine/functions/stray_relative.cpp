// A named function's file that reaches for the composition by a path
// relative to its own folder: the layering check must name it.
#include "../engine.h"
