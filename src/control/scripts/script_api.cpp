/*
 * Gives a script's thread access to the program by handing closures to the GUI thread and blocking
 * until they finish. Function builds a call from script values, passes the waits that apply to
 * scripts started by a remote caller, then executes it through runOnGui. Errors travel back as
 * text and are raised in the script's engine on its own thread. Long waits run in short slices
 * that check for a stop. Parsed XML documents stay in this object and are used without a
 * hand-over.
 */
#include "control/scripts/script_api.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QJSValue>
#include <QThread>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "app/call_turns.h"
#include "app/door_wait.h"
#include "app/prepared_calls.h"
#include "app/queued_call.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/write_ahead.h"
#include "engine/catalog/function_engine.h"
#include "engine/inputs/input_reference.h"
#include "net/xml_doc.h"
#include "net/xml_state.h"
#include "state/function_call.h"

namespace brv {

namespace {

// One piece of work handed to the GUI thread.
struct HandOver {
  std::mutex mutex;
  std::condition_variable done;
  // Guarded by the mutex. Pending leads either to Running and Finished, or to Abandoned, and work
  // begins only from Pending.
  enum { Pending, Running, Finished, Abandoned } phase = Pending;
};

}  // namespace

// The work may refer to the caller's locals, since this returns only when the work has finished or
// can no longer begin. The work must return normally, because Finished is set after it.
bool ScriptApi::runOnGui(const std::function<void()>& work, QString* error) {
  QCoreApplication* app = QCoreApplication::instance();
  // On the GUI thread itself the work runs directly; queueing it and waiting would block the
  // thread that has to run it.
  if (app && QThread::currentThread() == app->thread()) {
    work();
    return true;
  }
  if (!app || Scripting::quitting()) {
    if (error) *error = "The application is quitting";
    return false;
  }
  // Shared with the queued closure, which may still be in the queue after an abandoned wait has
  // returned.
  auto state = std::make_shared<HandOver>();
  queueCall(app, [state, work] {
    {
      std::lock_guard<std::mutex> hold(state->mutex);
      if (state->phase == HandOver::Abandoned) return;
      state->phase = HandOver::Running;
    }
    // Runs without the mutex, so the waiting thread can wake and see Running. From then on it
    // waits to the end even while quitting, as the work may be using its stack.
    work();
    std::lock_guard<std::mutex> hold(state->mutex);
    state->phase = HandOver::Finished;
    state->done.notify_all();
  });
  std::unique_lock<std::mutex> hold(state->mutex);
  while (state->phase != HandOver::Finished) {
    // Quitting does not signal the condition, so the wait wakes every 10 ms to look for it.
    state->done.wait_for(hold, std::chrono::milliseconds(10));
    // From quit on the GUI thread may never come back to the queue: give
    // up on work it has not begun.
    if (state->phase == HandOver::Pending && Scripting::quitting()) {
      state->phase = HandOver::Abandoned;
      if (error) *error = "The application is quitting";
      return false;
    }
  }
  return true;
}

QString ScriptApi::parameterText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  if (v.userType() == QMetaType::Double) {
    const double d = v.toDouble();
    // Whole numbers are printed as integers; the 1e18 limit keeps the cast inside the range of
    // qint64. 2.5 goes to toString instead.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e18)
      return QString::number(static_cast<qint64>(d));
  }
  return v.toString();
}

// The run is shared, but the engine is a plain pointer that is not owned and must outlive this
// object's use.
ScriptApi::ScriptApi(std::shared_ptr<Scripting::Run> run, QJSEngine* engine)
    : run_(std::move(run)), engine_(engine) {}

ScriptApi::~ScriptApi() = default;

// Also interrupts the engine, so the script ends when the current method returns to it. Methods
// that see true need only return, without raising an error.
bool ScriptApi::stopping() {
  if (!run_->stopping.load(std::memory_order_acquire)) return false;
  engine_->setInterrupted(true);
  return true;
}

// throwError only marks the exception for the engine and C++ continues after it, so callers have
// to return by themselves.
void ScriptApi::scriptError(const QString& message) { engine_->throwError(message); }

// Accepts either one object, as in {Input: 2, Mix: 1}, or positional values in the order Input,
// Value, Duration, SelectedName, SelectedIndex, Mix. Both forms leave out parameters whose text is
// empty, so the call does not contain them.
void ScriptApi::Function(const QString& fn, const QVariant& a0In, const QVariant& b,
                         const QVariant& c, const QVariant& d, const QVariant& e,
                         const QVariant& f) {
  if (stopping()) return;
  QVariant a0 = a0In;
  // A script object may arrive wrapped in a QJSValue; unwrapping it gives the map that the object
  // form is recognised by.
  if (a0.userType() == qMetaTypeId<QJSValue>()) a0 = a0.value<QJSValue>().toVariant();
  const bool object = a0.userType() == QMetaType::QVariantMap;
  const QVariantMap map = object ? a0.toMap() : QVariantMap();
  // Handled on the script's thread because it polls for a long time. In the positional form the
  // timeout is the third value after the name, the place of Duration; text that is no number
  // becomes 0, which means no limit.
  if (fn.compare(QLatin1String("WaitForCompletion"), Qt::CaseInsensitive) == 0) {
    const QString reference = object ? parameterText(map.value("Input")) : parameterText(a0);
    const QString timeout = object ? parameterText(map.value("Duration")) : parameterText(c);
    bool ok = false;
    double ms = timeout.toDouble(&ok);
    waitForCompletion(reference, ok ? ms : 0);
    return;
  }
  FunctionCall call = makeCall(fn.toStdString());
  if (object) {
    for (auto it = map.begin(); it != map.end(); ++it) {
      const QString text = parameterText(it.value());
      if (!text.isEmpty()) call[it.key().toStdString()] = text.toStdString();
    }
  } else {
    const std::pair<const char*, const QVariant*> positional[] = {
        {"Input", &a0}, {"Value", &b}, {"Duration", &c}, {"SelectedName", &d},
        {"SelectedIndex", &e}, {"Mix", &f}};
    for (const auto& [key, value] : positional) {
      const QString text = parameterText(*value);
      if (!text.isEmpty()) call[key] = text.toStdString();
    }
  }
  QString failure;
  bool failed = false;
  // A script a remote caller started calls as that caller does: its call
  // waits here, on the script's thread, while the operator's checkpoint
  // writer is behind, a heavy call waits for the caller's turn, and what
  // can be readied is read here before the GUI thread runs the rest.
  std::shared_ptr<CallTurn> turn;
  std::shared_ptr<PreparedCall> readied;
  std::optional<std::chrono::steady_clock::time_point> heldUntil;
  if (!run_->turnCaller.empty()) {
    if (isHeavyCall(call.function())) {
      // Waiting for the writer first, it holds no turn meanwhile; every
      // call is judged again right before it runs.
      if (!waitForCheckpointWriter(fn, heldUntil)) return;
      bool full = false;
      // As long as the caller's own calls wait at most; stopping the script
      // ends the wait at once.
      turn = CallTurns::get().wait(run_->turnCaller, &run_->stopping, turnWaitMs(), &full);
      // No turn means either a stop, which ends quietly, or a refusal, whose message depends on
      // whether the queue was full or the wait ran out.
      if (!turn) {
        if (!stopping())
          scriptError(QString("API.Function %1: %2").arg(fn, full ? kTurnsBusy : kTurnWaitBusy));
        return;
      }
    }
    if (!runOnGui(
            [&] {
              // Checked and prepared on the GUI thread; readied->run() below then does its part on
              // the script's thread, leaving the GUI free meanwhile.
              if (run_->functions && run_->functions->wouldReachHandler(call, run_->origin))
                readied = prepareCall(call, run_->origin);
            },
            &failure)) {
      scriptError(QString("API.Function %1: %2").arg(fn, failure));
      return;
    }
    if (readied) readied->run();
  }
  // The operator may have acted again while the call waited for its turn
  // or was readied: it waits again, keeping both.
  bool held = false;
  // May run several times. A held attempt returns before readied and turn are moved from, so both
  // are intact for the next one.
  const auto runCall = [&] {
    // Started by a remote caller, its calls are weighed as that caller's:
    // the operator's work is written ahead of them as of the caller's own.
    if (!run_->turnCaller.empty() &&
        remoteChangeWaits(run_->origin.remote() ? run_->origin : CallOrigin::Remote)) {
      held = true;
      return;
    }
    held = false;
    const TurnsOf callers(run_->turnCaller);
    const RunPrepared scope(std::move(readied));
    // Exceptions are caught inside the work, because they would otherwise leave through the GUI
    // thread's event loop. Their text is carried in failure and raised later on the script's
    // thread.
    try {
      if (!run_->functions) throw std::runtime_error("the functions are not running");
      const EditsBy by(run_->author);
      // A remote caller's script's calls are weighed as that caller's own,
      // whoever wrote the script.
      const StepOnCallersWord onItsWord;
      const double cpuBefore = callerCpuMs();
      run_->functions->execute(call, run_->origin);
      if (!run_->turnCaller.empty()) noteCallCpu(call.function(), callerCpuMs() - cpuBefore);
    } catch (const std::exception& ex) {
      failed = true;
      failure = QString::fromUtf8(ex.what());
    } catch (...) {
      failed = true;
      failure = "unknown error";
    }
    // The next heavy call's turn waits for what this one left the
    // background writers.
    keepTurnUntilWritten(std::move(turn), call.function());
  };
  bool ran = runOnGui(runCall, &failure);
  // Each new wait reuses heldUntil, so repeated holds share the one deadline set at the first
  // wait.
  while (ran && held) {
    if (!waitForCheckpointWriter(fn, heldUntil)) return;
    ran = runOnGui(runCall, &failure);
  }
  if (!ran || failed) {
    scriptError(QString("API.Function %1: %2").arg(fn, failure));
    return;
  }
  // A stop that came during the call interrupts the engine now, before the script's next
  // statement.
  stopping();
}

// Asks on the GUI thread and waits here for the answer. With no deadline yet and no checkpoint
// pending it passes at once; otherwise it sets the deadline, or keeps an earlier one, and
// registers two callbacks.
bool ScriptApi::waitForCheckpointWriter(
    const QString& fn, std::optional<std::chrono::steady_clock::time_point>& until) {
  struct Answer {
    std::mutex lock;
    std::condition_variable told;
    // Unset while undecided, then true to go on or false when the deadline refused the call.
    std::optional<bool> go;
    void tell(bool value) {
      std::lock_guard hold(lock);
      go = value;
      told.notify_all();
    }
  };
  // Held by the callbacks too, since a stop can end this method before either of them is called.
  auto answer = std::make_shared<Answer>();
  QString failure;
  if (!runOnGui(
          [&] {
            if (!until) {
              if (!checkpointsPending()) {
                answer->tell(true);
                return;
              }
              until = std::chrono::steady_clock::now() + doorsWholeWait();
            }
            whenCheckpointNotBehind(
                *until, [answer] { answer->tell(true); }, [answer] { answer->tell(false); });
          },
          &failure)) {
    scriptError(QString("API.Function %1: %2").arg(fn, failure));
    return false;
  }
  std::unique_lock hold(answer->lock);
  while (!answer->go) {
    answer->told.wait_for(hold, std::chrono::milliseconds(10));
    // Stopping the script, or quitting, ends the wait at once.
    if (!answer->go && (stopping() || Scripting::quitting())) return false;
  }
  if (*answer->go) return true;
  hold.unlock();
  scriptError(QString("API.Function %1: %2").arg(fn, kCheckpointBusy));
  return false;
}

// Polls the input about every 20 ms until it completes, disappears, wraps round or the timeout
// passes. Only a failed lookup or a quitting application raises an error; a timeout returns like a
// completion.
void ScriptApi::waitForCompletion(const QString& reference, double timeoutMs) {
  std::string key;
  QString error;
  if (!runOnGui(
          [&] {
            // The reference is resolved once and the key is used from then on, so the wait stays
            // with this input whatever the reference would later resolve to.
            if (InputState* in = resolveInput(Store::get(), reference.toStdString(), true)) key = in->key;
          },
          &error)) {
    scriptError("WaitForCompletion: " + error);
    return;
  }
  if (key.empty()) {
    scriptError("WaitForCompletion: Input not found: " + reference);
    return;
  }
  QElapsedTimer timer;
  timer.start();
  // Negative means no earlier position, which keeps the first pass from being taken for a loop.
  double previous = -1;
  while (true) {
    if (stopping()) return;
    bool exists = false;
    std::string state;
    double position = 0, duration = 0;
    if (!runOnGui(
            [&] {
              if (InputState* in = Store::get().input(key)) {
                exists = true;
                state = in->state;
                position = in->position;
                duration = in->duration;
              }
            },
            &error)) {
      scriptError("WaitForCompletion: " + error);
      return;
    }
    if (!exists || state == "Completed") return;
    // Playback jumped back from its last 1.5 seconds: a looping input has
    // finished one pass.
    if (previous > 0 && duration > 0 && position + 500 < previous && previous > duration - 1500) return;
    if (timeoutMs > 0 && timer.elapsed() >= timeoutMs) return;
    QThread::msleep(20);
    previous = position;
  }
}

// Sleeps in slices of at most 10 ms so that a stop takes effect quickly: 25 ms becomes about 10,
// 10 and 5. Zero or a negative time passes through the loop once without a pause.
void ScriptApi::Sleep(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (true) {
    if (stopping()) return;
    const qint64 left = std::max<qint64>(0, ms - timer.elapsed());
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 10)));
    if (timer.elapsed() >= ms) break;
  }
  stopping();
}

// Queued without waiting, so the script goes on before the text is shown; the string is captured
// by value for that reason.
void ScriptApi::print(const QString& s) {
  queueCall(&Scripting::get(), [s] { Scripting::get().print(s); });
}

QString ScriptApi::XML() {
  std::string xml;
  QString error;
  if (!runOnGui([&] { xml = net::stateToXml(); }, &error)) scriptError("API.XML: " + error);
  return QString::fromStdString(xml);
}

// Copies the wanted values into a map on the GUI thread, so that no InputState pointer reaches the
// script's thread. An unknown reference raises no error and gives an invalid QVariant.
QVariant ScriptApi::findInput(const QString& ref) {
  QVariant result;
  QString error;
  if (!runOnGui(
          [&] {
            InputState* in = Store::get().resolve(ref.toStdString());
            if (!in) return;
            QVariantMap fields;
            if (in->gt)
              for (const auto& field : in->gt->fields)
                fields.insert(QString::fromStdString(field.name), QString::fromStdString(field.value));
            result = QVariantMap{{"Number", in->number},
                                 {"Title", QString::fromStdString(in->title)},
                                 {"Key", QString::fromStdString(in->key)},
                                 {"State", QString::fromStdString(in->state)},
                                 {"fields", fields}};
          },
          &error))
    scriptError("Input.Find: " + error);
  return result;
}

QString ScriptApi::dynamicValue(int n) {
  QString value;
  QString error;
  if (!runOnGui(
          [&] {
            const auto& values = Store::get().production.dynamic.value;
            // Numbering starts at 1; anything outside the list gives an empty string, not an
            // error.
            if (n >= 1 && n <= int(values.size())) value = QString::fromStdString(values[n - 1]);
          },
          &error))
    scriptError("Dynamic.Value: " + error);
  return value;
}

// Returns a handle, or 0 when the text does not parse. Handles start at 1 and are not reused after
// xmlFree.
int ScriptApi::xmlParse(const QString& xml) {
  std::shared_ptr<net::XmlDoc> doc = net::XmlDoc::parse(xml.toStdString());
  if (!doc) return 0;
  while (int(docs_.size()) >= kMaxDocs) docs_.erase(docs_.begin());
  docs_[++lastHandle_] = std::move(doc);
  return lastHandle_;
}

void ScriptApi::xmlFree(int h) { docs_.erase(h); }

// The list holds a node number where the result is a node and a string where node is negative.
// Exceptions from select become script errors here; an unknown handle gives an invalid QVariant.
QVariant ScriptApi::xmlSelect(int h, int ctx, const QString& path) {
  const auto it = docs_.find(h);
  if (it == docs_.end()) return {};
  try {
    QVariantList out;
    for (const auto& [node, text] : it->second->select(ctx, path.toStdString())) {
      if (node >= 0) out << node;
      else out << QString::fromStdString(text);
    }
    return out;
  } catch (const std::exception& e) {
    scriptError(QString("%1 in \"%2\"").arg(QString::fromUtf8(e.what()), path));
  }
  return {};
}

QVariant ScriptApi::xmlInfo(int h, int node) {
  const auto it = docs_.find(h);
  if (it == docs_.end()) return {};
  const net::XmlDoc& doc = *it->second;
  // names and values run in parallel: the entry at one index in each belongs to the same
  // attribute.
  QVariantList names, values, children;
  for (const auto& [name, value] : doc.attributes(node)) {
    names << QString::fromStdString(name);
    values << QString::fromStdString(value);
  }
  for (int child : doc.children(node)) children << child;
  return QVariantMap{{"name", QString::fromStdString(doc.name(node))},
                     {"names", names},
                     {"values", values},
                     {"parent", doc.parent(node)},
                     {"children", children}};
}

// what selects the form: 0 gives the node's text, 1 calls xml with true, any other value calls it
// with false.
QVariant ScriptApi::xmlNodeText(int h, int node, int what) {
  const auto it = docs_.find(h);
  if (it == docs_.end()) return {};
  const net::XmlDoc& doc = *it->second;
  if (what == 0) return QString::fromStdString(doc.text(node));
  return QString::fromStdString(doc.xml(node, what == 1));
}

}  // namespace brv
