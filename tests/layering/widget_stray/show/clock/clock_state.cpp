// A core file that builds widgets: the check names each include, quoted too.
#include <QLabel>
#include <QtWidgets/QFrame>
#include "QPushButton"
