#include "app/startup/lost_display.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "app/console_relay.h"

namespace brv {

namespace {

std::atomic<bool> g_inLoop{false};
std::function<void()>* g_keep = nullptr;
QtMessageHandler g_previous = nullptr;

[[noreturn]] void leaveNow() {
  flushConsoleRelay(std::chrono::milliseconds(200));
  ::_exit(1);
}

// Qt's X11 platform says this just before it calls exit(1); the program's
// objects are all alive still.
void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previous) g_previous(type, context, message);
  if (type != QtWarningMsg || !message.startsWith(QLatin1String("The X11 connection broke")))
    return;
  if (!g_inLoop.exchange(false)) return;
  const bool guiThread = qApp && QThread::currentThread() == qApp->thread();
  // Messages logged from inside a message handler go to standard error
  // only, so the log's handler is called directly.
  if (g_previous)
    g_previous(
        QtWarningMsg, context,
        guiThread
            ? QStringLiteral(
                  "The display connection was lost: keeping the Last Preset and stopping")
            : QStringLiteral("The display connection was lost: stopping (not on the GUI thread, so "
                             "the Last Preset is not written)"));
  if (guiThread && g_keep && *g_keep) (*g_keep)();
  leaveNow();
}

// Any other exit from inside the loop: the static destructors that would
// run now tear down what running threads still use.
void onExit() {
  if (!g_inLoop.exchange(false)) return;
  qWarning("The program is ending from inside its event loop: stopping at once");
  leaveNow();
}

}  // namespace

void leaveAtOnceOnExitFromTheLoop(std::function<void()> keep) {
  if (!g_keep) {
    g_keep = new std::function<void()>(std::move(keep));
    std::atexit(onExit);
    g_previous = qInstallMessageHandler(watchMessages);
  } else {
    *g_keep = std::move(keep);
  }
  g_inLoop = true;
}

void eventLoopReturned() { g_inLoop = false; }

}  // namespace brv
