// Small helpers shared by the tests.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "build_dirs.h"

#include <gtest/gtest.h>

namespace brv::test {

// Runs the event loop until `done` returns true or `timeoutMs` passes.
// Returns the last value of `done`. The default bound is a loaded
// machine's: a check that passes returns as soon as `done` holds, and one
// that may rightly see `done` stay false names a bound of its own.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The free space of the disk every test program writes to (its free-space
// probe, set in test_main.cpp): room for whatever a test writes, however
// full the machine's disk is. The tests of the free-space floor give the
// disk less, and this back when they end.
inline std::optional<std::int64_t> diskWithRoom(const QString&) { return std::int64_t(1) << 50; }

// Processes the events that are already queued (one turn of the loop).
inline void processPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

inline bool writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(data) == data.size();
}

// Path of a file in the test folder's data directory.
inline QString dataPath(const char* name) {
#ifdef BRV_TEST_DATA_DIR
  return QString(BRV_TEST_DATA_DIR) + "/" + name;
#else
  return name;
#endif
}

// Sets an environment variable while it lives; the old value (or its
// absence) comes back after, so the next test sees the process's own.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// Lines a message handler collects from whatever thread logs, read by the
// test thread: kept under a lock, read as a copy.
class LockedLines {
 public:
  LockedLines& operator<<(const QString& line) {
    std::lock_guard lock(mutex_);
    lines_ << line;
    return *this;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  QStringList all() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  QStringList lines_;
};

// Collects the warnings (and worse) logged while it lives; `withInfo`,
// the information lines too. The program's threads log from wherever they
// run (a door's reader, a writer) while the test thread reads: the list is
// kept under a lock, and a reader gets a copy.
class WarningLog {
 public:
  explicit WarningLog(bool withInfo = false) {
    {
      std::lock_guard lock(mutex());
      lines().clear();
    }
    info().store(withInfo);
    previous_ =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
          if (type == QtDebugMsg || (type == QtInfoMsg && !info().load())) return;
          std::lock_guard lock(mutex());
          lines() << text;
        });
  }
  ~WarningLog() { qInstallMessageHandler(previous_); }
  WarningLog(const WarningLog&) = delete;
  WarningLog& operator=(const WarningLog&) = delete;

  QStringList all() const {
    std::lock_guard lock(mutex());
    return lines();
  }
  // How many lines contain `text`.
  int count(const QString& text) const {
    std::lock_guard lock(mutex());
    int n = 0;
    for (const QString& line : lines()) n += line.contains(text) ? 1 : 0;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex());
    lines().clear();
  }

 private:
  static QStringList& lines() {
    static QStringList list;
    return list;
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::atomic<bool>& info() {
    static std::atomic<bool> with{false};
    return with;
  }
  QtMessageHandler previous_;
};
// Skips a test that starts the application where the build folder has
// none: a ThreadSanitizer build (`make tsan`) builds the test programs
// alone.
#define BRV_SKIP_WITHOUT_APPLICATION()                                           \
  do {                                                                           \
    if (!QFileInfo::exists(QString(BRV_BINARY_DIR) + "/brivane"))                \
      GTEST_SKIP() << "this build folder has no application (a ThreadSanitizer " \
                      "build builds the test programs alone)";                   \
  } while (false)

// The environment of the application that an end-to-end test starts. The
// application draws, so it runs on the X display that `make test` starts.
// It gets a HOME of its own (one folder for the test program, removed when
// it ends), so nothing it writes beside its data folder lands in the
// user's: a test that needs its own picks another.
inline QProcessEnvironment appEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  static const QTemporaryDir home(QDir::tempPath() + "/brv-test-home-XXXXXX");
  env.insert("HOME", home.path());
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    env.remove(name);
  if (env.value("DISPLAY").isEmpty())
    ADD_FAILURE() << "The application needs an X display: run this test through `make test`, "
                     "which starts one Xvfb for the whole run.";
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("BRV_TEST", "1");
  return env;
}

}  // namespace brv::test
