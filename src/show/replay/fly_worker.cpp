/*
 * Runs one Python child and turns its output lines into handler calls. A command gets a number in
 * send, waits in pending_ for its reply and, until the child has said hello, its text waits in
 * outgoing_. Output is cut into lines by readOutput and dispatched by onLine; other text and the
 * error stream go to a bounded log, whose tail explains an unexpected exit. Paths that give up on
 * the child empty pending_ before calling handlers, because a handler may send again at once.
 */
#include "show/replay/fly_worker.h"
#include "state/json_reader.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>
#include <algorithm>

#include "app/child_process.h"
#include "app/module_ext.h"
#include "app/paths.h"

namespace brv {

using nlohmann::json;

namespace {

// A missing key, a value that is not a string and a blob that is not an object all give an empty
// text, as does a value of blanks only, so callers test just for empty.
QString textMember(const json& blob, const char* key) {
  if (!blob.is_object() || !blob.contains(key) || !blob[key].is_string()) return {};
  return QString::fromStdString(blob[key].get<std::string>()).trimmed();
}

// isFile is needed beside isExecutable because directories carry the execute bit too; a link to an
// interpreter passes, as QFileInfo follows it.
bool executableFile(const QString& path) {
  const QFileInfo info(path);
  return info.exists() && info.isFile() && info.isExecutable();
}

}  // namespace

QString flyPythonSetting() {
  const QString path = textMember(settingsExt("freezefly"), "python");
  if (path.isEmpty()) return {};
  if (executableFile(path)) return path;
  static QSet<QString> told;
  if (!told.contains(path)) {
    told.insert(path);
    qWarning("Fly-throughs: the interpreter setting %s is not an executable file; ignored",
             qUtf8Printable(path));
  }
  return {};
}

QString scriptPythonPath() {
  const QString custom = textMember(settingsExt("custom"), "python");
  if (!custom.isEmpty() && executableFile(custom)) return custom;
  for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3", "/bin/python3"})
    if (executableFile(candidate)) return candidate;
  return {};
}

FlyWorker& FlyWorker::get() {
  static FlyWorker* worker = new FlyWorker;  // lives until exit with its child
  return *worker;
}

FlyWorker::FlyWorker() = default;

FlyWorker::~FlyWorker() { end(); }

// Disconnects before the kill, or the exit would reach finished and be reported as a failure.
// Deletes directly, since deleteLater depends on an event loop still running.
void FlyWorker::end() {
  if (!process_) return;
  process_->disconnect(this);
  process_->kill();
  process_->waitForFinished(1000);
  delete process_;
  process_ = nullptr;
  pending_.clear();
  outgoing_.clear();
}

QStringList FlyWorker::packages() {
  return {"numpy", "opencv-python-headless", "scipy", "moderngl", "torch", "torchvision",
          "transformers"};
}

QString FlyWorker::python() const {
  // Tests for null, not empty: an override set to "" counts as set and lets start take its path
  // for no interpreter.
  if (!pythonOverride.isNull()) return pythonOverride;
  const QString setting = flyPythonSetting();
  return setting.isEmpty() ? scriptPythonPath() : setting;
}

QString FlyWorker::status() const {
  switch (state) {
    case NotRunning:
      return QString::fromUtf8("Not running (starts with the first fly-through or calibration)");
    case Starting:
      return QString::fromUtf8("Starting (loading the models)…");
    case Ready:
      return device.isEmpty() ? QString("Ready") : "Ready (" + device + ")";
    case PackagesMissing:
      return "Python packages missing: " + missing.join(' ');
    case Failed:
      return "Not working: " + error;
    default:
      return {};
  }
}

// Builds the same shape as an error line from the worker, for example event "error", id 3, message
// "worker stopped", so final handlers need not tell the two sources apart.
json FlyWorker::errorReply(int id, const QString& message) {
  return {{"event", "error"}, {"id", id}, {"message", message.toStdString()}};
}

void FlyWorker::start() {
  if (process_) return;
  const QString interpreter = python();
  const QString script =
      !scriptOverride.isEmpty() ? scriptOverride : Paths::resources() + "/freezefly/brv_fly.py";
  if (interpreter.isEmpty()) {
    fail(QString::fromUtf8("no Python found (Replay ▸ Fly-throughs ▸ Install)"));
    return;
  }
  if (!QFileInfo(script).isFile()) {
    fail("worker script not found: " + script);
    return;
  }
  process_ = new QProcess(this);
  // A new child has not said hello yet, and leftovers of the previous one in the buffer would
  // corrupt its first line.
  accepting_ = false;
  buffer_.clear();
  log.clear();
  missing.clear();
  error.clear();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Python buffers output to a pipe in blocks, which would hold short replies back; the -u
  // argument below has the same effect.
  env.insert("PYTHONUNBUFFERED", "1");
  env.insert("HF_HUB_DISABLE_TELEMETRY", "1");
  env.insert("TOKENIZERS_PARALLELISM", "false");
  process_->setProcessEnvironment(env);
  // Models need room, but a runaway worker must not take the machine, nor
  // outlive us.
  ChildLimits limits;
  // 16 GiB, 17179869184 bytes; the 64-bit type matters because the shift would overflow an int.
  limits.memoryBytes = std::uint64_t{16} << 30;
  guard_ = confineChild(*process_, limits);
  connect(process_, &QProcess::readyReadStandardOutput, this, &FlyWorker::readOutput);
  connect(process_, &QProcess::readyReadStandardError, this, &FlyWorker::readError);
  // Only a failed start is handled here, as QProcess emits no finished for it; a crash also emits
  // finished and is reported there.
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart && process_)
      fail("cannot start Python: " + process_->errorString());
  });
  connect(process_, &QProcess::finished, this, [this](int code) { finished(code); });
  state = Starting;
  Q_EMIT stateChanged();
  // Queued before the start: a start that fails at once empties the queue.
  outgoing_.push_front("{\"cmd\": \"warmup\"}\n");
  process_->start(interpreter, {"-u", script}, QIODevice::ReadWrite);
}

void FlyWorker::write(const QByteArray& line) {
  written.append(line);
  if (process_) process_->write(line);
}

void FlyWorker::stop() {
  if (!process_) return;
  QProcess* p = process_;
  // From here on the expected exit must not reach finished, which would call fail. The child then
  // gets 1.5 s to quit by itself before it is killed.
  p->disconnect(this);
  written.append("{\"cmd\": \"quit\"}\n");
  p->write("{\"cmd\": \"quit\"}\n");
  if (!p->waitForFinished(1500)) {
    p->kill();
    p->waitForFinished(500);
  }
  p->deleteLater();
  process_ = nullptr;
  guard_.reset();
  std::map<int, Request> detached;
  detached.swap(pending_);
  outgoing_.clear();
  state = NotRunning;
  for (auto& [id, request] : detached)
    if (request.final) request.final(errorReply(id, "worker stopped"));
  Q_EMIT stateChanged();
}

// Returns the number given to the command. When the start fails at once, final runs inside this
// call, before the caller has that number.
int FlyWorker::send(json command, Handler final, Handler progress) {
  // A failed worker is retried by the next command. With packages missing, the old child is still
  // held in process_ and start would return early, so stop drops it first.
  if (state == PackagesMissing || state == Failed) {
    if (process_) stop();
    state = NotRunning;
  }
  if (!process_) start();
  const int number = nextId_++;
  command["id"] = number;
  // start can fail synchronously, before this request is in pending_; fail could not answer it
  // then, so the else branch does.
  if (state != Failed) {
    pending_[number] = {std::move(final), std::move(progress)};
    // Members in ascending order, no blanks: nlohmann's objects are sorted.
    QByteArray line = QByteArray::fromStdString(
        command.dump(-1, ' ', false, json::error_handler_t::replace)) + "\n";
    if (accepting_ && process_)
      write(line);
    else
      outgoing_.push_back(line);
  } else if (final) {
    final(errorReply(number, error));
  }
  return number;
}

void FlyWorker::fail(const QString& reason) {
  error = reason;
  state = Failed;
  // Requests are moved out and process_ is cleared before the handlers run, so one that calls send
  // starts a fresh child and its new request is not answered with this old reason.
  std::map<int, Request> detached;
  detached.swap(pending_);
  outgoing_.clear();
  if (process_) {
    process_->disconnect(this);
    process_->kill();
    process_->deleteLater();
    process_ = nullptr;
  }
  for (auto& [id, request] : detached)
    if (request.final) request.final(errorReply(id, reason));
  Q_EMIT stateChanged();
}

void FlyWorker::readOutput() {
  if (!process_) return;
  // A read may end in the middle of a line; the rest stays in buffer_ until its newline arrives.
  buffer_ += process_->readAllStandardOutput();
  for (;;) {
    const int nl = buffer_.indexOf('\n');
    if (nl < 0) break;
    const QByteArray line = buffer_.left(nl).trimmed();
    buffer_.remove(0, nl + 1);
    if (!line.isEmpty()) onLine(line);
    if (!process_) return;  // a handler stopped or failed the worker
  }
  // A line without end would grow without bound: the worker is broken.
  if (buffer_.size() > kMaxLine) {
    buffer_.clear();
    fail(QString("the worker wrote a line longer than %1 bytes").arg(kMaxLine));
  }
}

void FlyWorker::cutLog() {
  // Cutting to well below the limit leaves room to grow: 20001 characters become 12000, and the
  // next cut comes only after more than 8000 new ones.
  if (log.size() > 20000) log = log.right(12000);
}

void FlyWorker::readError() {
  if (!process_) return;
  log += QString::fromUtf8(process_->readAllStandardError());
  cutLog();
}

void FlyWorker::onLine(const QByteArray& line) {
  const json reply = brv::readJson(line.toStdString());
  if (!reply.is_object()) {
    log += QString::fromUtf8(line) + "\n";
    cutLog();
    return;
  }
  const std::string event =
      reply.contains("event") && reply["event"].is_string() ? reply["event"].get<std::string>() : "";
  if (event == "hello") {
    // Sends the held lines in order, the warmup first. The state remains Starting until the ready
    // event.
    accepting_ = true;
    while (!outgoing_.empty()) {
      write(outgoing_.front());
      outgoing_.pop_front();
    }
    return;
  }
  if (event == "ready") {
    state = Ready;
    device = reply.contains("device") && reply["device"].is_string()
                 ? QString::fromStdString(reply["device"].get<std::string>())
                 : QString();
    Q_EMIT stateChanged();
    return;
  }
  if (event == "missing") {
    missing.clear();
    if (reply.contains("packages") && reply["packages"].is_array())
      for (const json& p : reply["packages"])
        if (p.is_string()) missing << QString::fromStdString(p.get<std::string>());
    // Set before status() is called, which builds the message from state and missing: numpy and
    // scipy give "Python packages missing: numpy scipy".
    state = PackagesMissing;
    std::map<int, Request> detached;
    detached.swap(pending_);
    const QString message = status();
    for (auto& [id, request] : detached)
      if (request.final) request.final(errorReply(id, message));
    Q_EMIT stateChanged();
    return;
  }
  // Request numbers start at 1, so a reply without an id, such as one to the warmup, becomes 0 and
  // matches nothing.
  const int id = reply.contains("id") && reply["id"].is_number_integer() ? reply["id"].get<int>() : 0;
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  if (event == "progress") {
    if (it->second.progress) it->second.progress(reply);
    return;
  }
  // Any event other than progress closes the request. The handler is moved out and the entry
  // erased first, because the handler may change pending_ through send or stop.
  Handler final = std::move(it->second.final);
  pending_.erase(it);
  if (event == "error") {
    log += QString::fromStdString(reply.contains("trace") && reply["trace"].is_string()
                                      ? reply["trace"].get<std::string>()
                                      : std::string()) +
           "\n";
    cutLog();
  }
  if (final) final(reply);
}

void FlyWorker::finished(int code) {
  if (!process_) return;
  // Replies still in the pipe are delivered first, so requests the worker completed before exiting
  // get their results; a handler among them may clear process_.
  readOutput();
  if (!process_) return;
  readError();
  QString tail = log.right(600).trimmed();
  // Keeps the list of missing packages as the status instead of replacing it with a plain exit
  // failure.
  if (state == PackagesMissing) return;
  QString detail;
  if (!tail.isEmpty()) {
    QStringList lines = tail.split('\n');
    if (lines.size() > 3) lines = lines.mid(lines.size() - 3);
    detail = ": " + lines.join('\n');
  }
  // Exit code 0 is a failure too, since a requested stop disconnects this signal. A log ending in
  // lines a, b, c, d contributes b, c and d.
  fail(QString("the worker stopped (exit %1)%2").arg(code).arg(detail));
}

}  // namespace brv
