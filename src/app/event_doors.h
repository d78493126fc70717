// Whose work an event's handlers do. The operator's hand on this machine's
// windows (keys, the mouse, the wheel, touch, drops, shortcuts, closing a
// window) is the operator's door: what a handler of such an event changes
// is the operator's edit. Work the event loop delivers by itself (timers,
// queued calls, sockets) is nobody's, whatever scope the loop runs in (a
// modal dialog's loop inside a click, a remote call's wait), unless it
// carries its author (app/edit_authors.h). Key input a remote caller typed
// into the windows is that caller's: a key event by its time stamp, and a
// shortcut or input method event, which carry none, as the key event
// delivered before it.
//
// GUI thread only.
#pragma once

#include <QEvent>
#include <cstdint>
#include <functional>
#include <optional>

namespace brv {

struct DeliveredEvent {
  QEvent::Type type = QEvent::None;
  // Sent by the window system, not by the program itself.
  bool spontaneous = false;
  // A key event's time stamp, as the window system gave it.
  std::optional<std::uint64_t> timestamp;
};

// Runs `deliver` (the delivery of `event` to its receiver) inside the scope
// of the event's author.
bool deliverAsItsAuthor(const DeliveredEvent& event, const std::function<bool()>& deliver);

}  // namespace brv
