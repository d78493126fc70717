// A kit file that reaches the main window through the include path.
#include <ui/main_window.h>
#include <QWidget>
