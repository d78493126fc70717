#include "ui/main/operator_application.h"

#include <QThread>

#include "app/event_doors.h"

namespace brv {

OperatorApplication::OperatorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool OperatorApplication::notify(QObject* receiver, QEvent* event) {
  const auto deliver = [&] { return QApplication::notify(receiver, event); };
  // Only the GUI thread's events: worker threads' loops make no edits.
  if (!event || QThread::currentThread() != thread()) return deliver();
  return deliverAsItsAuthor({event->type(), event->spontaneous()}, deliver);
}

}  // namespace brv
