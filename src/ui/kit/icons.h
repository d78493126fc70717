// The application's small icons, drawn as vector shapes from a name.
#pragma once

#include <QIcon>
#include <QStringList>

class QColor;
class QPainter;
class QRectF;

namespace brv {

// Paints the icon `name` in `colour`, centred in `rect`, as a square of the
// rectangle's smaller side. Unknown names paint nothing; the painter's
// state is left as it was.
void drawIcon(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour);
// The icon as a QIcon of `size` logical pixels, drawn at twice the size.
QIcon icon(const QString& name, const QColor& colour, int size);
// Every name drawIcon knows.
const QStringList& iconNames();

}  // namespace brv
