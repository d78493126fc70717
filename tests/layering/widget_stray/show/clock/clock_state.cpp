// A core file that builds widgets: the check names both includes.
#include <QLabel>
#include <QtWidgets/QFrame>
