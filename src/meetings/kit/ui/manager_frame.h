// The frame of a meeting client's Manager window: the status line with the
// Setup, Connect and Mute Self buttons above the participant list, a hint
// below it and Close. The client fills the list, wires the buttons and
// keeps the window up to date. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QTreeWidget;

namespace brv {
class Btn;
class Window;
}  // namespace brv

namespace brv::meet {

struct ManagerFrameSpec {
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
ManagerFrame buildManagerFrame(const ManagerFrameSpec& spec);

}  // namespace brv::meet
