/*
 * Sends two D-Bus requests from the constructor, one for the sleep lock and one for the screen
 * saver, and takes the answers later on the event loop. Each request ends in one call of settle,
 * whether it was answered, refused or had no bus, and the second of these writes the log line.
 * What was granted is held as an open descriptor and a cookie until release gives both back.
 */
#include "app/startup/sleep_inhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>
#include <QTimer>

#include "app/session_bus.h"

namespace brv {

namespace {

constexpr const char* kWho = "Brivane";
constexpr const char* kWhy = "Live video production";

constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindInterface = "org.freedesktop.login1.Manager";

constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";

void unInhibit(const QDBusConnection& bus, quint32 cookie) {
  QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                     kScreenSaverInterface, "UnInhibit");
  call << cookie;
  bus.send(call);
}

}  // namespace

SleepInhibitor::SleepInhibitor(const QDBusConnection& system, const QDBusConnection& session)
    : system_(system), session_(session), context_(std::make_unique<QObject>()) {
  requestSleepLock();
  requestScreenSaver();
}

SleepInhibitor::~SleepInhibitor() { release(); }

void SleepInhibitor::requestSleepLock() {
  if (!system_.isConnected()) return settleLater("no system bus for the sleep inhibitor");
  QDBusMessage call =
      QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindInterface, "Inhibit");
  // In logind's "block" mode the system stays awake for as long as the lock is held; "delay" would
  // only postpone sleep for a short time.
  call << QString("idle:sleep") << QString(kWho) << QString(kWhy) << QString("block");
  // context_ owns the watcher and is the receiver of its signal, so once the inhibitor is
  // destroyed no late answer can reach the captured `this`.
  auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), context_.get());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(),
                   [this](QDBusPendingCallWatcher* w) {
                     w->deleteLater();
                     // The reply closes its own descriptor when it goes, hence the duplicate
                     // below; close-on-exec keeps programs started later from inheriting the lock
                     // and prolonging it.
                     const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                     if (reply.isError() || !reply.value().isValid())
                       return settle("no sleep inhibitor (" + reply.error().message() + ")");
                     // The lock lasts while a copy of the descriptor is open.
                     const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                     if (released_ || fd < 0) {
                       if (fd >= 0) ::close(fd);
                     } else {
                       lockFd_ = fd;
                     }
                     settle({});
                   });
}

void SleepInhibitor::requestScreenSaver() {
  if (!session_.isConnected()) return settleLater("no session bus for the screen saver");
  QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                     kScreenSaverInterface, "Inhibit");
  call << QString(kWho) << QString(kWhy);
  auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call), context_.get());
  QObject::connect(
      watcher, &QDBusPendingCallWatcher::finished, context_.get(),
      [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<quint32> reply = *w;
        if (reply.isError())
          return settle("no screen-saver inhibition (" + reply.error().message() + ")");
        // An answer after release() is given back here, since release() found no cookie to return
        // and does nothing when called again.
        if (released_)
          unInhibit(session_, reply.value());
        else
          cookie_ = reply.value();
        settle({});
      });
}

void SleepInhibitor::settleLater(const QString& failure) {
  // Like an answer, at a later turn of the event loop, by when the log file
  // is open.
  QTimer::singleShot(0, context_.get(), [this, failure] { settle(failure); });
}

// An empty text means success. With no system bus but a granted screen saver, pending_ goes 2, 1,
// 0 and the report warns with the one failure collected.
void SleepInhibitor::settle(const QString& failure) {
  if (!failure.isEmpty()) failures_ << failure;
  if (--pending_ > 0) return;
  report();
}

void SleepInhibitor::report() {
  if (failures_.isEmpty())
    qInfo("The system is kept awake while Brivane runs");
  else
    qWarning("The system may sleep or blank the screen during the production: %s",
             qPrintable(failures_.join("; ")));
}

// Can be called more than once: the destructor calls it again after an explicit release. released_
// also tells answers still on their way not to keep what they bring.
void SleepInhibitor::release() {
  if (released_) return;
  released_ = true;
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
  if (cookie_) {
    unInhibit(session_, *cookie_);
    cookie_.reset();
  }
}

// A connection made from an empty name is a disconnected one, which requestSleepLock reports as a
// failure instead of sending a call.
QDBusConnection systemBusIfAny() {
  if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") &&
      !QFileInfo::exists("/run/dbus/system_bus_socket"))
    return QDBusConnection(QString());
  return QDBusConnection::connectToBus(QDBusConnection::SystemBus, "brv-awake-system");
}

QDBusConnection sessionBusIfAny() {
  if (!sessionBusExists()) return QDBusConnection(QString());
  return QDBusConnection::connectToBus(QDBusConnection::SessionBus, "brv-awake-session");
}

}  // namespace brv
