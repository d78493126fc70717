// The Call Manager: one coloured panel per Video Call input with the state
// and health of its call, this host's Call ID and call-server status, the
// guest link of every input, and the chat with all guests. It only reads,
// polling the call API, except for sending and clearing chat lines.
#pragma once

#include <QLabel>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "ui/kit/window.h"

class QLineEdit;
class QListWidget;
class QHBoxLayout;
class QVBoxLayout;

class QCheckBox;

namespace brv::call {

// A panel of the strip; any click runs `onClick`.
class CallPanel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  void mousePressEvent(QMouseEvent*) override {
    if (onClick) onClick();
  }
};

class CallManagerWindow : public Window {
 public:
  explicit CallManagerWindow(QWidget* parent);

  void refreshPanels();
  void refreshHeader();
  void refreshChat();
  // The window while one is open, else null.
  static CallManagerWindow* current();

  // What the panels show, for the checks.
  std::map<std::string, CallPanel*> panels;
  QLabel* header = nullptr;
  QLabel* empty = nullptr;
  QListWidget* chat = nullptr;
  QLineEdit* entry = nullptr;
  struct LinkRow {
    QLabel* label;
    QLineEdit* link;
    QWidget* copy;
    QWidget* open;
  };
  std::map<std::string, LinkRow> linkRows;
  // Passwords show as dots, in the panels and the links, until this is on.
  QCheckBox* showPasswords = nullptr;

 private:
  void send();
  QWidget* strip_ = nullptr;
  QHBoxLayout* stripLayout_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  std::uint64_t lastChatVersion_ = ~0ull;
};

// Raises the open window or opens a new one.
void openCallManager();
// The second line of the panels (0 password or target, 1 input, 2 none).
int& callManagerLabelMode();

}  // namespace brv::call
