// Keeps the machine and its screen awake while a production runs: a
// systemd-logind "idle:sleep" inhibitor lock on the system bus and the
// desktop's screen-saver inhibition on the session bus.
//
// Both are asked for without waiting, so a slow or absent service never
// holds up start-up. Without a bus or a service the program runs as before;
// one log line says what could not be held.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

namespace brv {

class SleepInhibitor {
 public:
  // Either connection may be disconnected.
  SleepInhibitor(const QDBusConnection& system, const QDBusConnection& session);
  ~SleepInhibitor();
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  // Gives back whatever is held; an answer that arrives later is given back
  // at once.
  void release();

  bool holdsSleepLock() const { return lockFd_ >= 0; }
  bool holdsScreenSaver() const { return cookie_.has_value(); }
  // True once both requests have been answered or failed.
  bool settled() const { return pending_ == 0; }

 private:
  void requestSleepLock();
  void requestScreenSaver();
  void settle(const QString& failure);
  void settleLater(const QString& failure);
  void report();

  QDBusConnection system_;
  QDBusConnection session_;
  std::unique_ptr<QObject> context_;  // owns the reply watchers
  int lockFd_ = -1;
  std::optional<quint32> cookie_;
  bool released_ = false;
  int pending_ = 2;
  QStringList failures_;
};

// The buses of this desktop, connected only when they exist (a session bus
// is never launched for this).
QDBusConnection systemBusIfAny();
QDBusConnection sessionBusIfAny();

}  // namespace brv
