// Small helpers shared by the tests.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace brv::test {

// Runs the event loop until `done` returns true or `timeoutMs` passes.
// Returns the last value of `done`.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Processes the events that are already queued (one turn of the loop).
inline void processPending() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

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

// The environment of the application that an end-to-end test starts. The
// application draws, so it runs on the X display that `make test` starts.
inline QProcessEnvironment appEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (env.value("DISPLAY").isEmpty())
    ADD_FAILURE() << "The application needs an X display: run this test through `make test`, "
                     "which starts one Xvfb for the whole run.";
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("BRV_TEST", "1");
  return env;
}

}  // namespace brv::test
