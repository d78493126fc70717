// Makes the calling thread's event loop slow while it lives, as a loaded
// machine makes it: each turn of the loop also sleeps `sleepMs`. A reader
// that waits for this thread to take what arrives must then still keep its
// bound.
#pragma once

#include <QThread>
#include <QTimer>

namespace brv::test {

class SlowConsumer {
 public:
  explicit SlowConsumer(int sleepMs = 3) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [sleepMs] { QThread::msleep(sleepMs); });
    timer_.start();
  }

 private:
  QTimer timer_;
};

}  // namespace brv::test
