// main builds the application object and the main window.
#include <QApplication>
