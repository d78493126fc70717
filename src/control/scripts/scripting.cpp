/*
 * Runs each script on a new thread and brings its outcome back to the GUI thread. start replaces a
 * run of the same name and hands a shared Run to runBody; stop takes the run out of runs_, sets
 * its flag and interrupts its engine; threadEnded tidies up after the thread. A stopped run leaves
 * runs_ at once but stays in live_ until its thread has ended. mutex_ guards runs_ and lines_,
 * each Run's own lock guards its engine pointer, and live_ has no lock, so it must stay on the GUI
 * thread.
 */
#include "control/scripts/scripting.h"
#include "app/call_turns.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJSEngine>
#include <QRegularExpression>
#include <QThread>
#include <QTime>

#include "app/queued_call.h"
#include "control/scripts/script_api.h"
#include "control/scripts/script_source.h"

namespace brv {

namespace {

std::atomic<bool> gQuitting{false};

const QString& prelude() {
  // Read once; the initialization of a local static is thread-safe, so scripts that start together
  // may both ask for it.
  static const QString text = [] {
    QFile file(":/scripts/prelude.js");
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
  }();
  return text;
}

QString errorLine(const QString& name, const QJSValue& error) {
  qint64 line = error.property("lineNumber").toInt();
  static const QRegularExpression where("brivane-script\\.js:(\\d+)");
  // An error raised inside the prelude carries the prelude's line number, so the first stack entry
  // that lies in the script is preferred when there is one.
  if (const auto m = where.match(error.property("stack").toString()); m.hasMatch()) {
    bool ok = false;
    line = m.captured(1).toInt(&ok);
    if (!ok) line = 0;
  }
  // One log line: an engine message that goes on over several lines (an
  // overload error lists every candidate) keeps its first.
  const QString message = error.property("message").toString().section('\n', 0, 0).trimmed();
  return QString("Script \"%1\" error: %2 (line %3)")
      .arg(name, message)
      .arg(line - 1);
}

void runBody(const std::shared_ptr<Scripting::Run>& run, const QString& text) {
  QJSEngine engine;
  engine.installExtensions(QJSEngine::ConsoleExtension);
  {
    std::lock_guard<std::mutex> hold(run->lock);
    run->engine = &engine;
    // stop sets the flag before it takes this lock. Either it finds the engine published above and
    // interrupts it, or it came earlier and the flag is seen here, so no stop is lost.
    if (run->stopping.load(std::memory_order_acquire)) engine.setInterrupted(true);
  }
  {
    ScriptApi api(run, &engine);
    // api lives on this stack; without CppOwnership the engine's garbage collector could delete
    // it.
    QJSEngine::setObjectOwnership(&api, QJSEngine::CppOwnership);
    engine.globalObject().setProperty("__api", engine.newQObject(&api));
    QJSValue result = engine.evaluate(prelude(), "prelude", 1);
    if (!result.isError()) result = engine.evaluate(text, "brivane-script.js", 1);
    // A stopped script ends with an error too, but that one was asked for and is not logged.
    if (result.isError() && !run->stopping.load(std::memory_order_acquire)) {
      const QString line = errorLine(QString::fromStdString(run->name), result);
      queueCall(&Scripting::get(), [line] { Scripting::get().print(line); });
    }
    std::lock_guard<std::mutex> hold(run->lock);
    // Cleared under the lock before the engine is destroyed, so stop and quit cannot interrupt an
    // engine that is gone.
    run->engine = nullptr;
  }
  engine.collectGarbage();
}

}  // namespace

Scripting& Scripting::get() {
  // Never destroyed: script threads may still report while the process ends.
  static Scripting* instance = new Scripting;
  return *instance;
}

bool Scripting::quitting() { return gQuitting.load(std::memory_order_acquire); }

void Scripting::init(FunctionEngine& functions) {
  functions_ = &functions;
  gQuitting = false;
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &Scripting::quit, Qt::UniqueConnection);
}

void Scripting::start(const std::string& name, const std::string& code, CallOrigin origin) {
  // A name has one run at most in runs_. The old thread may still be winding down while the new
  // one starts.
  stop(name);
  auto run = std::make_shared<Run>();
  run->name = name;
  run->functions = functions_;
  run->origin = origin;
  // Author and turn caller are read now and kept in the run, because the script's calls come
  // later, from another thread.
  run->author = currentEditAuthor();
  run->turnCaller = currentTurnCaller();
  {
    std::lock_guard<std::mutex> hold(mutex_);
    runs_[name] = run;
  }
  Q_EMIT changed();
  const QString text = scripts::prepareScript(code);
  QThread* thread = QThread::create([run, text] { runBody(run, text); });
  run->thread = thread;
  live_.push_back(run);
  // With this as the context object, threadEnded runs on the GUI thread and not on the thread that
  // is ending.
  connect(thread, &QThread::finished, this, [this, run] { threadEnded(run); });
  thread->start();
}

void Scripting::stop(const std::string& name) {
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = runs_.find(name);
    if (it == runs_.end()) return;
    run = it->second;
    runs_.erase(it);
  }
  run->stopping.store(true, std::memory_order_release);
  {
    std::lock_guard<std::mutex> hold(run->lock);
    if (run->engine) run->engine->setInterrupted(true);
  }
  Q_EMIT changed();
}

void Scripting::stopAll() {
  // running() returns a copy of the names, so stop may erase from runs_ during the loop.
  for (const std::string& name : running()) stop(name);
}

bool Scripting::isRunning(const std::string& name) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return runs_.count(name) > 0;
}

std::vector<std::string> Scripting::running() const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<std::string> names;
  for (const auto& entry : runs_) names.push_back(entry.first);
  return names;
}

QStringList Scripting::output() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return lines_;
}

void Scripting::clearOutput() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.clear();
  }
  Q_EMIT changed();
}

void Scripting::print(const QString& text) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_ << QString("[%1] %2").arg(QTime::currentTime().toString("hh:mm:ss"), text);
    // The 501st line triggers the cut and leaves 401, so the log is not shifted on every new line.
    if (lines_.size() > kMaxLines) lines_.erase(lines_.begin(), lines_.begin() + kDropLines);
  }
  Q_EMIT changed();
}

void Scripting::threadEnded(const std::shared_ptr<Run>& run) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = runs_.find(run->name);
    // After a restart the name belongs to a newer run, which must stay; only this very run is
    // removed.
    if (it != runs_.end() && it->second == run) runs_.erase(it);
  }
  if (run->thread) run->thread->deleteLater();
  // quit calls threadEnded directly, and the finished signal may still bring a second call; the
  // null pointer keeps that one from touching the thread again.
  run->thread = nullptr;
  std::erase(live_, run);
  Q_EMIT changed();
}

void Scripting::quit() {
  // Set before the waits below: a script that needs the GUI thread then fails at once instead of
  // waiting for a thread that is itself waiting.
  gQuitting.store(true, std::memory_order_release);
  // A copy, because threadEnded erases from live_ while the loops below run.
  const std::vector<std::shared_ptr<Run>> runs = live_;
  stopAll();
  // Runs stopped earlier may still be ending: interrupt them all.
  for (const auto& run : runs) {
    run->stopping.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> hold(run->lock);
    if (run->engine) run->engine->setInterrupted(true);
  }
  for (const auto& run : runs) {
    if (!run->thread) continue;
    if (run->thread->wait(QDeadlineTimer(kQuitWaitMs))) {
      threadEnded(run);
    } else {
      // Destroying a running thread would abort the process: leave it.
      qWarning("script \"%s\" did not end; left running", run->name.c_str());
      std::erase(live_, run);
    }
  }
}

bool Scripting::waitUntilIdle(int ms) {
  QDeadlineTimer deadline(ms);
  while (!live_.empty()) {
    if (deadline.hasExpired()) return false;
    // threadEnded arrives through the event loop, so live_ would not empty if this only slept.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace brv
