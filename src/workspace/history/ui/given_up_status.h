// The status bar's word that the way back gave up the operator's oldest
// states to keep within its bound (app/wayback/given_up.h): shown until the
// operator opens the Preset History, which a click on it does.
#pragma once

class QWidget;

namespace brv::workspace {

QWidget* makeGivenUpStatus(QWidget* parent);

}  // namespace brv::workspace
