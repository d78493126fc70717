#include "app/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <mutex>

#include "app/paths.h"

namespace brv {

namespace {

// The mutex guards every member: the handler runs on any thread while the
// GUI thread opens and closes the log.
struct LogState {
  QFile file;
  std::mutex mutex;
  QtMessageHandler previous = nullptr;
  bool installed = false;
};

// Never destroyed: a message logged while the program's statics are torn
// down still finds a live mutex and file.
LogState& state() {
  static auto* s = new LogState;
  return *s;
}

QString now() { return QDateTime::currentDateTime().toString(Qt::ISODateWithMs); }

bool openForAppend(QFile& file) { return file.open(QIODevice::Append | QIODevice::Text); }

// Rotation with the mutex already held (or before the handler exists).
void rotateLocked() {
  QFile& file = state().file;
  const QString name = file.fileName();
  const QString rotated = (name.size() >= 4 ? name.left(name.size() - 4) : name) + ".1.log";
  file.close();
  QFile::remove(rotated);
  QFile::rename(name, rotated);
  openForAppend(file);
}

}  // namespace

QString logFilePath() { return Paths::dataDir() + "/logs/brivane.log"; }

const char* logLevelWord(int type) {
  switch (type) {
    case QtWarningMsg:
      return "warning";
    case QtCriticalMsg:
      return "critical";
    case QtFatalMsg:
      return "fatal";
    case QtInfoMsg:
      return "info";
    default:
      return type > QtInfoMsg ? "info" : "debug";
  }
}

QString formatLogLine(const QString& time, int type, const QString& message) {
  return time + ' ' + QLatin1String(logLevelWord(type)) + ' ' + message + '\n';
}

bool openLog() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file.isOpen()) s.file.close();
  QDir().mkpath(Paths::dataDir() + "/logs");
  s.file.setFileName(logFilePath());
  if (QFileInfo(s.file.fileName()).size() <= kLogSizeLimit)
    openForAppend(s.file);
  else
    rotateLocked();
  if (!s.file.isOpen()) return false;
  const QString start =
      QString("---- ") + now() + " Brivane " + QStringLiteral(BRV_VERSION) + " started\n";
  s.file.write(start.toUtf8());
  s.file.flush();
  if (!s.installed) {
    s.previous = qInstallMessageHandler(logMessageHandler);
    s.installed = true;
  }
  return true;
}

void closeLog() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.installed) {
    qInstallMessageHandler(s.previous);
    s.previous = nullptr;
    s.installed = false;
  }
  s.file.close();
}

QString boundedLogMessage(const QString& message) {
  if (message.size() <= kLogLineChars) return message;
  qsizetype keep = kLogLineChars;
  // Never half a character.
  if (message.at(keep - 1).isHighSurrogate()) --keep;
  return message.left(keep) +
         QStringLiteral("\u2026 (%1 more characters left out)").arg(message.size() - keep);
}

namespace {

void writeLine(QtMsgType type, const QString& message) {
  LogState& s = state();
  if (type == QtDebugMsg || !s.file.isOpen()) return;
  s.file.write(formatLogLine(now(), type, message).toUtf8());
  s.file.flush();
  if (s.file.size() > kLogSizeLimit) rotateLocked();
}

}  // namespace

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  LogState& s = state();
  QtMessageHandler previous = nullptr;
  const QString bounded = boundedLogMessage(message);
  {
    std::lock_guard lock(s.mutex);
    previous = s.previous;
    writeLine(type, bounded);
  }
  // Called outside the lock: the previous handler may take its time.
  if (previous) previous(type, context, bounded);
}

void logToFileOnly(QtMsgType type, const QString& message) {
  std::lock_guard lock(state().mutex);
  writeLine(type, boundedLogMessage(message));
}

void rotateLog() {
  std::lock_guard lock(state().mutex);
  rotateLocked();
}

}  // namespace brv
