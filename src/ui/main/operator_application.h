// The application object of the operator's windows: the input the
// operator gives them (keys, the mouse, the wheel, touch, drops, shortcuts,
// closing a window) is the operator's door, and what a handler of such an
// event changes is the operator's edit. Work the event loop delivers by
// itself (timers, queued calls, sockets) is nobody's unless it carries its
// author (app/event_doors.h).
#pragma once

#include <QApplication>

namespace brv {

class OperatorApplication : public QApplication {
 public:
  OperatorApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace brv
