// The Telemost Setup dialog: the one meeting setup every Telemost input
// shares, stored and joined ("Connect") or only stored ("Save For Later").
#pragma once

#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QWidget;

namespace brv::telemost {

void openSetup(const std::string& inputKey);
// The open dialog, null when there is none.
QWidget* setupWindow();

// Form pieces shared by the Telemost windows.
QLabel* hintLabel(const QString& text);
QComboBox* choiceCombo(const std::vector<std::string>& items);
void selectChoice(QComboBox* combo, const std::string& value);
QLabel* infoIcon(const QString& text);

}  // namespace brv::telemost
