// A service header that reaches for the composition: the layering check
// must name it.
#pragma once

#include "engine/engine.h"
