/*
 * Connects the meeting clients to the application's dialog, input menu and settings tab
 * registries, and implements the poll that redraws live views. The registration functions wrap a
 * client's callbacks in a filter on the input's type and hand them over, so they hold no state of
 * their own.
 */
#include "meetings/kit/ui/windows.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_settings_tabs.h"
#include "state/input_state.h"

namespace brv::meet {

void registerWindow(const QString& id, std::function<void()> open, std::function<QWidget*()> window) {
  DialogRegistry::add(id, std::move(open));
  DialogRegistry::addWindow(id, [window = std::move(window)]() -> QObject* { return window ? window() : nullptr; });
}

ChangePoll::ChangePoll(QObject* parent, int intervalMs, std::function<QString()> signature,
                       std::function<void()> redraw)
    : QObject(parent), signature_(std::move(signature)), redraw_(std::move(redraw)) {
  timer_.setInterval(intervalMs);
  connect(&timer_, &QTimer::timeout, this, &ChangePoll::poll);
  timer_.start();
  // The timer first fires after a full interval. This zero-delay shot polls as soon as the event
  // loop runs, which still leaves the creator time to call setReady().
  QTimer::singleShot(0, this, &ChangePoll::poll);
}

void ChangePoll::poll() {
  if (ready_ && !ready_()) return;
  const QString s = signature_ ? signature_() : QString();
  // `first_` forces the first redraw even when the signature is empty and so equals the initial
  // `last_`.
  if (!first_ && s == last_) return;
  first_ = false;
  // Stored before the redraw, so a poll made from within `redraw` compares against the new
  // signature.
  last_ = s;
  if (redraw_) redraw_();
}

bool isType(const InputState& input, const std::string& type) { return input.type == type; }

void addInputMenu(const std::string& type, const QString& label, std::function<void(const std::string& key)> action,
                  std::function<void(QMenu&, const std::string& key)> submenu, bool atTop,
                  std::function<bool()> when) {
  InputMenuEntry e;
  e.label = label;
  e.visible = [type, when = std::move(when)](const InputState& input) {
    // The type is tested first, so `when` runs only for matching inputs.
    return isType(input, type) && (!when || when());
  };
  e.action = std::move(action);
  e.submenu = std::move(submenu);
  e.atTop = atTop;
  InputMenuRegistry::add(std::move(e));
}

void addInputTab(const std::string& type, const QString& name, std::function<QWidget*(const std::string& key)> build) {
  InputSettingsTab t;
  t.name = name;
  t.applies = [type](const InputState& input) { return isType(input, type); };
  t.build = std::move(build);
  InputSettingsTabRegistry::add(std::move(t));
}

}  // namespace brv::meet
