// The feature's ui module registers its window.
#include "show/clock/ui/clock_window.h"
