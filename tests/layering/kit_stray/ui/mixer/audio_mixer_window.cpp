// Above the kit: may include the kit and the main window's folders.
#include "ui/kit/window.h"
#include "ui/main_window.h"
