/*
 * Compares the calling thread with the application object's and hands a mismatch to a replaceable
 * handler, or ends the program through qFatal when none is set.
 */
#include "app/gui_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>
#include <mutex>

namespace brv::gui_thread {

namespace {

std::mutex& handlerMutex() {
  static std::mutex m;
  return m;
}

ViolationHandler& handler() {
  static ViolationHandler h;
  return h;
}

}  // namespace

bool checksEnabled() {
#ifndef NDEBUG
  return true;
#else
  // Read once, at the first call; setting the variable later changes nothing.
  static const bool enabled = qEnvironmentVariableIsSet("BRV_TEST");
  return enabled;
#endif
}

ViolationHandler setViolationHandler(ViolationHandler next) {
  std::lock_guard lock(handlerMutex());
  ViolationHandler previous = std::move(handler());
  handler() = std::move(next);
  return previous;
}

void check(const char* where) {
  if (!checksEnabled()) return;
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return;
  ViolationHandler h;
  {
    // Copied under the lock and called outside it, so a handler may itself call
    // setViolationHandler.
    std::lock_guard lock(handlerMutex());
    h = handler();
  }
  if (h)
    h(where);
  else
    qFatal("%s called outside the GUI thread", where);
}

}  // namespace brv::gui_thread
