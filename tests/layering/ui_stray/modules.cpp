// The composition root lists the ui modules.
#include "show/clock/ui/clock_ui_module.h"
