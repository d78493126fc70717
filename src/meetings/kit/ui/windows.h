// What the meeting clients' windows, menus and pages have in common: tool
// windows that exist at most once (a second open raises the one there is),
// registered by id so menus, functions and the test harness can open or
// toggle them; a poll that redraws a live view only when the state's
// signature moved; input-card menu entries, Add Input pages and Input
// Settings tabs for the inputs of one source type. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

class QMenu;

namespace brv {
struct InputState;
}

namespace brv::meet {

// Shows the window in `slot`, building it first when there is none.
template <typename W>
W* showOnce(QPointer<W>& slot, const std::function<W*()>& make) {
  if (!slot) {
    slot = make();
    if (!slot) return nullptr;
    slot->setAttribute(Qt::WA_DeleteOnClose);
  }
  slot->show();
  slot->raise();
  slot->activateWindow();
  return slot;
}

// Registers the window under `id` in the dialog registry: `open` opens or
// raises it, `window` returns it while it exists.
void registerWindow(const QString& id, std::function<void()> open, std::function<QWidget*()> window);

// Calls `redraw` every `intervalMs` while `signature` gives a new value,
// and once at the start.
class ChangePoll : public QObject {
 public:
  ChangePoll(QObject* parent, int intervalMs, std::function<QString()> signature, std::function<void()> redraw);
  void poll();
  void force() { last_.clear(), poll(); }
  // While `ready` gives false, polls do nothing and keep the old
  // signature, so the first poll after it turns true redraws.
  void setReady(std::function<bool()> ready) { ready_ = std::move(ready); }

 private:
  QTimer timer_;
  std::function<QString()> signature_;
  std::function<void()> redraw_;
  std::function<bool()> ready_;
  QString last_;
  bool first_ = true;
};

// An input card menu entry shown for inputs of `type` (and, with `when`,
// only while it gives true).
void addInputMenu(const std::string& type, const QString& label, std::function<void(const std::string& key)> action,
                  std::function<void(QMenu&, const std::string& key)> submenu = {}, bool atTop = false,
                  std::function<bool()> when = {});
// An Input Settings tab for inputs of `type`.
void addInputTab(const std::string& type, const QString& name, std::function<QWidget*(const std::string& key)> build);
// Whether the input is of `type`.
bool isType(const InputState& input, const std::string& type);

}  // namespace brv::meet
