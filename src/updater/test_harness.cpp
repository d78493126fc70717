/*
 * Waits 1.2 s and then waitMs more, without blocking the caller, before saving the window and
 * optionally quitting. The QPointer becomes null if the window is destroyed meanwhile; the save is
 * then skipped, but quitting still happens.
 */
#include "updater/test_harness.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace brv {

void startTestHarness(QWidget& window, const QString& snapshot, const QString& script, int waitMs,
                      bool quit) {
  if (snapshot.isEmpty() && script.isEmpty()) return;
  QPointer<QWidget> target(&window);
  QTimer::singleShot(1200, qApp, [=] {
    if (!script.isEmpty())
      qWarning("Test harness: scripts are not available in this build; only the snapshot runs");
    QTimer::singleShot(std::max(0, waitMs), qApp, [=] {
      if (target && !snapshot.isEmpty() && !target->grab().save(snapshot, "PNG"))
        qWarning("Test harness: unable to write %s", qPrintable(snapshot));
      if (quit) QCoreApplication::exit(0);
    });
  });
}

}  // namespace brv
