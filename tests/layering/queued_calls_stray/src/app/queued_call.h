// The one file that may call QMetaObject::invokeMethod with a functor.
#pragma once

#include <QMetaObject>

template <typename F>
bool queueCall(QObject* context, F&& call) {
  return QMetaObject::invokeMethod(context, std::forward<F>(call), Qt::QueuedConnection);
}
