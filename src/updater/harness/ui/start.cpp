#include <QCoreApplication>
#include <QFile>
#include <QJSEngine>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "app/edit_authors.h"
#include "app/startup/quit_signals.h"
#include "state/test_hooks.h"
#include "updater/harness/output.h"
#include "updater/harness/test_api.h"
#include "updater/harness/ui/test_harness.h"
#include "updater/harness/ui/widgets.h"

namespace brv {

namespace {

// Evaluates the script; false when it failed. Prints nothing when the file
// cannot be read.
bool evaluateScript(Engine& engine, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return true;
  const QString code = QString::fromUtf8(file.readAll());
  QJSEngine script;
  TestApi::install(engine, script);
  // The local harness drives the program as the operator does.
  const OperatorEdits harness;
  // A stop signal ends the script where it is: its waits return at once
  // once the event loops are told to end, and a script waiting in a loop
  // of its own would otherwise hold the stop past its time to answer.
  const int listener = addQuitRequestListener([&script] { script.setInterrupted(true); });
  const QJSValue result = script.evaluate(code, path, 1);
  removeQuitRequestListener(listener);
  if (script.isInterrupted()) {
    harness::printLine("[eval] stopped: a stop signal came while the script ran");
    return false;
  }
  if (result.isError()) {
    QString text = "ERROR " + result.toString();
    const QJSValue line = result.property("lineNumber");
    if (line.isNumber()) text += QString(" (line %1)").arg(line.toInt());
    harness::printLine("[eval] " + text);
    return false;
  }
  harness::printLine("[eval] " + result.toString());
  return true;
}

}  // namespace

void startTestHarness(Engine& engine, QWidget& window, const QString& snapshot, const QString& script, int waitMs,
                      bool quit) {
  if (snapshot.isEmpty() && script.isEmpty()) return;
  TestHooks::harnessActive() = true;
  QPointer<QWidget> target(&window);
  QTimer::singleShot(1200, qApp, [=, &engine] {
    const bool ok = script.isEmpty() || evaluateScript(engine, script);
    QTimer::singleShot(std::max(0, waitMs), qApp, [=] {
      if (!snapshot.isEmpty()) {
        const bool saved = harness::savePicture(target.data(), snapshot);
        harness::printLine(QString("[snapshot] %1 %2").arg(snapshot, saved ? "ok" : "failed"));
      }
      if (quit) QCoreApplication::exit(ok ? 0 : 1);
    });
  });
}

}  // namespace brv
