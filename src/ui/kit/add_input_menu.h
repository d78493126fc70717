// The pop-up menu behind the Add Input button: the common inputs with one
// click (or one file or folder choice) and the way into the Add Input
// dialog for everything else.
#pragma once

#include <QPoint>
#include <QString>

namespace brv {

class InputList;

// The file filter of the "Browse..." item of an input type.
QString addInputFilter(const QString& type);
// Items add their input through `inputs`.
void showAddInputMenu(InputList& inputs, const QPoint& globalPos);

}  // namespace brv
