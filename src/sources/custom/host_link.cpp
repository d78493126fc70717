/*
 * Runs a Python host as a child process and exchanges JSON lines with it. pull() moves what the
 * pipes hold into two buffers, one for messages and one for error text; readMessage() and
 * takeLog() cut whole lines out of them. start() empties both buffers, and stop() reads the pipes
 * a last time before it lets the process go, so the log can still be taken afterwards. The same
 * object can then be started again.
 */
#include "sources/custom/host_link.h"
#include "state/json_reader.h"

#include "app/child_process.h"

#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

namespace brv::custom {

namespace {

// Copies only the listed variables; one that the application lacks stays unset instead of becoming
// empty.
QProcessEnvironment cleanEnvironment() {
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  QProcessEnvironment env;
  for (const char* name : {"HOME", "USER", "LOGNAME", "LANG", "LC_ALL", "LC_CTYPE", "PATH",
                           "TMPDIR", "XDG_RUNTIME_DIR"})
    if (system.contains(QString::fromLatin1(name)))
      env.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
  env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
  env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
  env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
  return env;
}

}  // namespace

HostLink::HostLink() = default;

// With no time given to writing or to a voluntary exit, a host that still runs is killed at once;
// up to 1.5 s then goes to waiting for its end.
HostLink::~HostLink() { stop({0, 0, 1500}); }

bool HostLink::start(const QString& python, const QString& host, int startMs, QString* error) {
  process_ = std::make_unique<QProcess>();
  process_->setProcessEnvironment(cleanEnvironment());
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  // A group of its own, so that stopping it ends whatever it started (the
  // application's end included); every descriptor but the three pipes
  // closes at exec.
  ChildLimits limits;
  // 4 GiB. The cast comes first because the shift would overflow an int.
  limits.memoryBytes = std::uint64_t{4} << 30;
  guard_ = confineChild(*process_, limits);
  process_->start(python, {QStringLiteral("-u"), host}, QIODevice::ReadWrite);
  if (!process_->waitForStarted(startMs)) {
    if (error) *error = process_->errorString();
    process_.reset();
    return false;
  }
  // Bytes left from an earlier process would otherwise be joined to the first line of this one.
  out_.clear();
  err_.clear();
  skipping_ = false;
  return true;
}

bool HostLink::running() const { return process_ && process_->state() == QProcess::Running; }

long long HostLink::pid() const { return process_ ? process_->processId() : 0; }

void HostLink::pull() {
  if (!process_) return;
  QByteArray chunk = process_->readAllStandardOutput();
  // Bytes of an over-long line are dropped up to its line feed.
  while (!chunk.isEmpty()) {
    if (skipping_) {
      const qsizetype end = chunk.indexOf('\n');
      if (end < 0) return;
      chunk.remove(0, end + 1);
      skipping_ = false;
      continue;
    }
    out_.append(chunk);
    chunk.clear();
    const qsizetype lastFeed = out_.lastIndexOf('\n');
    // Without a line feed lastFeed is -1 and the tail is the whole buffer. Ten bytes of whole
    // lines followed by 1,048,577 bytes without a feed give a tail one byte over the limit: the
    // ten stay, the rest goes, and later bytes are skipped up to the next feed.
    const qsizetype tail = out_.size() - (lastFeed + 1);
    if (tail > kMaxLine) {
      out_.truncate(lastFeed + 1);
      skipping_ = true;
      ++dropped_;
    }
  }
  err_.append(process_->readAllStandardError());
}

std::optional<nlohmann::json> HostLink::readMessage(int timeoutMs,
                                                     const std::function<bool()>& stopped) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    // Reading comes before the checks below, so lines written just before the host ended are still
    // handed out.
    pull();
    qsizetype feed = out_.indexOf('\n');
    while (feed >= 0) {
      const QByteArray line = out_.left(feed);
      out_.remove(0, feed + 1);
      // pull() measures only the unfinished tail, so an over-long line that arrived together with
      // its feed is caught here.
      if (line.size() <= kMaxLine) {
        nlohmann::json value =
            brv::readJson(std::string_view(line.constData(), line.constData() + line.size()));
        if (value.is_object()) return value;
      } else {
        ++dropped_;
      }
      feed = out_.indexOf('\n');
    }
    if (!running()) return std::nullopt;
    const qint64 remaining = timeoutMs - timer.elapsed();
    if (remaining < 1) return std::nullopt;
    if (stopped && stopped()) return std::nullopt;
    process_->waitForReadyRead(static_cast<int>(std::min<qint64>(50, remaining)));
  }
}

bool HostLink::send(const nlohmann::json& message) {
  if (!running()) return false;
  // Invalid UTF-8 is replaced, where the default handler would throw. dump() escapes line feeds
  // inside strings, so the one added here is the only one in the message.
  const std::string text =
      message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (process_->write(text.data(), static_cast<qint64>(text.size())) !=
      static_cast<qint64>(text.size()))
    return false;
  // The 2 s apply to each wait, not to the whole message.
  while (process_->bytesToWrite() > 0)
    if (!process_->waitForBytesWritten(2000)) return false;
  return true;
}

void HostLink::stop(const StopTimes& times) {
  if (!process_) return;
  if (process_->state() != QProcess::NotRunning) {
    // Taken while the process lives, because processId() is 0 once it has ended.
    const long long group = process_->processId();
    if (process_->state() == QProcess::Running) {
      process_->write("{\"t\":\"quit\"}\n");
      process_->waitForBytesWritten(times.writeMs);
      process_->closeWriteChannel();
      process_->waitForFinished(times.waitMs);
    }
    if (process_->state() != QProcess::NotRunning) {
      if (group > 0) ::kill(-static_cast<pid_t>(group), SIGKILL);
      process_->kill();
      process_->waitForFinished(times.killMs);
    }
  }
  pull();
  process_.reset();
  guard_.reset();
}

QString HostLink::takeLog(bool all) {
  pull();
  if (err_.isEmpty()) return {};
  QByteArray text;
  const qsizetype feed = err_.lastIndexOf('\n');
  if (all || (feed < 0 && err_.size() > 8000)) {
    text.swap(err_);
    if (text.endsWith('\n')) text.chop(1);
  } else if (feed >= 0) {
    text = err_.left(feed);
    err_.remove(0, feed + 1);
  }
  return QString::fromUtf8(text);
}

int HostLink::takeDroppedLines() {
  const int n = dropped_;
  dropped_ = 0;
  return n;
}

}  // namespace brv::custom
