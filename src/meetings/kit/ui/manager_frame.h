// The frame of a meeting client's Manager window: the status line with the
// Setup, Connect and Mute Self buttons above the participant list, a hint
// below it and Close. The client fills the list, wires the buttons and
// keeps the window up to date. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QPoint;

class QLabel;
class QTreeWidget;

namespace brv {
class Btn;
class Window;
}  // namespace brv

namespace brv::meet {

struct ManagerFrameConfig {
  QString title;        // "Teams Manager"
  QString setupButton;  // "Teams Setup"
  QStringList columns;  // the participant list's headers
  QString hint;
  QString statusObjectName;  // empty: none
  QString treeObjectName;    // empty: none
  bool richStatus = false;   // the status line always reads rich text
  bool stretchLastColumn = true;
};

struct ManagerFrame {
  Window* window = nullptr;
  QLabel* status = nullptr;
  Btn* setup = nullptr;
  Btn* join = nullptr;
  Btn* mute = nullptr;
  QTreeWidget* tree = nullptr;
};

// The window, not shown yet, with Close wired; the list asks for its
// context menu (customContextMenuRequested).
ManagerFrame buildManagerFrame(const ManagerFrameConfig& config);

// The context menu of the participant row at `at` of `tree` (none off a
// row): "Add as New Input" runs `addInput` with the participant's name,
// "Show on Input" lists the inputs of `keys` by number and title.
void participantRowMenu(QTreeWidget* tree, const QPoint& at, const std::vector<std::string>& keys,
                        const std::function<void(const std::string& name)>& addInput);

}  // namespace brv::meet
