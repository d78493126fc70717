// A kit file that reaches up to the main window: the check names it.
#include "ui/kit/toast.h"

#include "app/store.h"
#include "ui/kit/shell.h"
#include "ui/main_window.h"
