// Shared pointers whose last release may happen on any thread (the mixer
// thread drops old mix configurations) but whose object is always destroyed
// on the GUI thread: a release elsewhere posts the deletion there.
#pragma once

#include <QCoreApplication>
#include <QThread>
#include <memory>

#include "app/queued_call.h"

namespace brv::vst {

template <class T>
std::shared_ptr<T> makeGuiReleased(T* object) {
  return std::shared_ptr<T>(object, [](T* p) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
      delete p;
      return;
    }
    queueCall(app, [p] { delete p; });
  });
}

}  // namespace brv::vst
