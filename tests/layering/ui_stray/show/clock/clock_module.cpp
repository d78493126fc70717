// A core module that opens its window itself: the check names this line.
#include "show/clock/ui/clock_window.h"
