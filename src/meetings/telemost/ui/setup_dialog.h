// The Telemost Setup dialog: the one meeting setup every Telemost input
// shares, stored and joined ("Connect") or only stored ("Save For Later").
#pragma once

#include <string>

class QWidget;

namespace brv::telemost {

void openSetup(const std::string& inputKey);
// The open dialog, null when there is none.
QWidget* setupWindow();

}  // namespace brv::telemost
