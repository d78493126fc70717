// A named function's file that reaches for the composition in angle
// brackets: the layering check must name it.
#include <engine/engine.h>
