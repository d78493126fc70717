#include "app/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <mutex>

#include "app/paths.h"

namespace brv {

namespace {

struct LogState {
  QFile file;
  std::mutex mutex;
  QtMessageHandler previous = nullptr;
  bool installed = false;
};

LogState& state() {
  static LogState s;
  return s;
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
  if (s.installed) {
    qInstallMessageHandler(s.previous);
    s.previous = nullptr;
    s.installed = false;
  }
  std::lock_guard lock(s.mutex);
  s.file.close();
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  LogState& s = state();
  if (type != QtDebugMsg) {
    std::lock_guard lock(s.mutex);
    if (s.file.isOpen()) {
      s.file.write(formatLogLine(now(), type, message).toUtf8());
      s.file.flush();
      if (s.file.size() > kLogSizeLimit) rotateLocked();
    }
  }
  if (s.previous) s.previous(type, context, message);
}

void rotateLog() {
  std::lock_guard lock(state().mutex);
  rotateLocked();
}

}  // namespace brv
