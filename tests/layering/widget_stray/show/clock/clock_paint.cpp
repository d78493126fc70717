// A core file that paints with QtGui, QAction included (QtGui's in Qt 6).
#include <QAction>
#include <QPainter>
#include <QtGui/QImage>
#include <string>
