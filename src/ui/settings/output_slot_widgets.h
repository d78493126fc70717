// The parts of an output row: number badge, gear button, MultiView layout
// thumbnail, the style of a selectable thumbnail button, the pictures an
// output can carry and the overlay selection button.
#pragma once

#include <QPixmap>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;

namespace brv {

QLabel* numberBadge(int n);
QPushButton* gearButton(const QString& toolTip);
QPixmap multiViewLayoutIcon(int layout, int width);
QString styleToggleButton(bool on, int height);
// (value, label) pairs: the fixed pictures, the mixes, then every input.
std::vector<std::pair<QString, QString>> outputSourceChoices();
// "All On", "Custom" or "All Off" followed by "  ▾".
QString overlaysLabel(const std::vector<bool>& flags);
QPushButton* overlaysButton(std::function<std::vector<bool>&()> flags,
                            std::function<void()> onChange,
                            std::vector<std::function<void()>>& refreshers);

}  // namespace brv
