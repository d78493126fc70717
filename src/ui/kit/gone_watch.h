// A dialog opened over something of the show (an input, a data source, a
// list) whose window stays open: when a controller, a script or an open of
// another show takes that away while the dialog is open, the dialog ends
// and the operator is told, instead of acting on what is no longer there.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace brv {

// After each change of the show, asks `present`; once it answers false the
// modal widget ends (a dialog is rejected, any other widget closed) and a
// toast shows `gone` over the window it was opened from.
void endWhenGone(QWidget& modal, std::function<bool()> present, const QString& gone);

}  // namespace brv
