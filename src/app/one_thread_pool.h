// A pool of one thread for work that must run one job at a time off the GUI
// thread (reading and parsing a big file, freeing a big show): two jobs never
// hold their memory at once and the work never takes more than one core. Its
// thread ends after `idleMs` without work; the pool waits for what is queued
// when it goes.
#pragma once

#include <QThreadPool>

namespace brv {

class OneThreadPool : public QThreadPool {
 public:
  explicit OneThreadPool(int idleMs) {
    setMaxThreadCount(1);
    setExpiryTimeout(idleMs);
  }
};

}  // namespace brv
