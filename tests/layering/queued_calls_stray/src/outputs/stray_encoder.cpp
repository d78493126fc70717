#include "app/queued_call.h"

// The encoder's thread reports to the GUI thread. Said in a comment,
// QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection) is no call.
/* Nor here: QMetaObject::invokeMethod(this, [this] { reap(); }); */
void Encoder::failed(const std::string& message) {
  QMetaObject::invokeMethod(
      this, [this, message] { report(message, "a, b"); }, Qt::QueuedConnection);
  queueCall(this, [this] { reap(); });
  log("QMetaObject::invokeMethod(this, [] {}) in a string is no call either");
  QMetaObject::invokeMethod(this, &Encoder::reap, Qt::QueuedConnection);
}
