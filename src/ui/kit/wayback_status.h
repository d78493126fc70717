// The status bar's warning that the way back cannot write: shown with
// errno's words while the program's store cannot keep the operator's work,
// gone once a state is kept again.
#pragma once

class QWidget;

namespace brv {

QWidget* makeWaybackStatus(QWidget* parent);

}  // namespace brv
