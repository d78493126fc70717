#include "sources/browser/engine_pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimerEvent>

namespace brv::browser {

namespace {

// Notes whether a posted timer event (the kind Qt WebEngine posts for each
// task, with timer id 0) was delivered. Qt's own timers are never posted.
class TaskWatch : public QObject {
 public:
  bool ran = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Timer && static_cast<QTimerEvent*>(event)->timerId() == 0)
      ran = true;
    return false;
  }
};

}  // namespace

void runChromiumTasks(int budgetMs) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  TaskWatch watch;
  app->installEventFilter(&watch);
  QElapsedTimer clock;
  clock.start();
  do {
    watch.ran = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::Timer);
  } while (watch.ran && clock.elapsed() < budgetMs);
  app->removeEventFilter(&watch);
}

}  // namespace brv::browser
