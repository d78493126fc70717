/*
 * Routes each event of the application object's own thread through deliverAsItsAuthor, which gets
 * a description of the event and the callback that delivers it; other threads' events are
 * delivered directly.
 */
#include "ui/main/operator_application.h"

#include <QInputEvent>
#include <QThread>

#include "app/event_doors.h"

namespace brv {

OperatorApplication::OperatorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool OperatorApplication::notify(QObject* receiver, QEvent* event) {
  const auto deliver = [&] { return QApplication::notify(receiver, event); };
  // Only the GUI thread's events: worker threads' loops make no edits.
  if (!event || QThread::currentThread() != thread()) return deliver();
  DeliveredEvent delivered{event->type(), event->spontaneous(), std::nullopt};
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      // Only the three key events carry a timestamp; for the others it stays empty.
      if (const auto* input = dynamic_cast<const QInputEvent*>(event))
        delivered.timestamp = input->timestamp();
      break;
    default:
      break;
  }
  return deliverAsItsAuthor(delivered, deliver);
}

}  // namespace brv
