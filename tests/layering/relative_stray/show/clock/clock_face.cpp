// Names from the source root and a path below its own folder: both fine.
#include "show/clock/clock_face.h"
#include "parts/hands.h"
// #include "../commented/out.h" is no include.
