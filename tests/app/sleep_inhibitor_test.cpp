// The production keeps the machine awake over D-Bus: against a private bus
// started here, with small stand-ins for logind and the screen saver.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>

#include "app/startup/sleep_inhibitor.h"
#include "test_support.h"

using namespace brv;

namespace {

// A bus of our own: `dbus-daemon --session` on a socket in a temporary
// folder, stopped by its process id. Qt keeps a named connection for the
// whole process and hands it out again for the same name, so each bus
// names its connections after its own address and closes them when it
// stops: a test run again gets connections to its new bus.
struct PrivateBus {
  QTemporaryDir dir;
  QProcess daemon;
  QString address;
  mutable QStringList names;

  PrivateBus() {
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address",
                                 "--address=unix:path=" + dir.path() + "/bus"});
    // A loaded machine may take seconds to start it; a daemon that ends
    // is not waited for.
    if (daemon.waitForStarted(30000) &&
        test::waitFor(
            [&] { return daemon.canReadLine() || daemon.state() == QProcess::NotRunning; },
            30000) &&
        daemon.canReadLine())
      address = QString::fromUtf8(daemon.readLine()).trimmed();
  }
  ~PrivateBus() {
    for (const QString& name : names) QDBusConnection::disconnectFromBus(name);
    daemon.kill();
    daemon.waitForFinished(5000);
  }
  QDBusConnection connect(const QString& name) const {
    names << name + QLatin1Char('@') + address;
    return QDBusConnection::connectToBus(address, names.back());
  }
};

// logind's Inhibit: answers with the write end of a pipe and keeps the read
// end, which sees the end of file once every copy of the lock is closed.
struct FakeLogind : QDBusVirtualObject {
  int readEnd = -1;
  QStringList args;
  ~FakeLogind() override {
    if (readEnd >= 0) ::close(readEnd);
  }
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    if (m.member() != "Inhibit") return false;
    for (const QVariant& a : m.arguments()) args << a.toString();
    int fds[2];
    if (::pipe(fds) != 0) return false;
    readEnd = fds[0];
    QDBusUnixFileDescriptor lock(fds[1]);  // a copy
    ::close(fds[1]);
    bus.send(m.createReply(QVariant::fromValue(lock)));
    return true;
  }
  bool lockReleased() const {
    pollfd p{readEnd, POLLIN, 0};
    char c;
    return readEnd >= 0 && ::poll(&p, 1, 0) == 1 && ::read(readEnd, &c, 1) == 0;
  }
};

struct FakeScreenSaver : QDBusVirtualObject {
  QList<quint32> inhibited, released;
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    if (m.member() == "Inhibit") {
      inhibited << 40 + inhibited.size();
      bus.send(m.createReply(QVariant::fromValue(inhibited.back())));
      return true;
    }
    if (m.member() == "UnInhibit") {
      released << m.arguments().value(0).toUInt();
      bus.send(m.createReply());
      return true;
    }
    return false;
  }
};

}  // namespace

TEST(SleepInhibitor, HeldWhileRunningAndGivenBack) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
  // The services answer on a connection of their own.
  QDBusConnection services = bus.connect("fake-services");
  ASSERT_TRUE(services.isConnected());
  FakeLogind logind;
  FakeScreenSaver saver;
  ASSERT_TRUE(services.registerService("org.freedesktop.login1"));
  ASSERT_TRUE(services.registerService("org.freedesktop.ScreenSaver"));
  ASSERT_TRUE(services.registerVirtualObject("/org/freedesktop/login1", &logind));
  ASSERT_TRUE(services.registerVirtualObject("/org/freedesktop/ScreenSaver", &saver));

  {
    // The same bus stands in for the system bus and the session bus.
    test::WarningLog log;
    SleepInhibitor inhibitor(bus.connect("as-system"), bus.connect("as-session"));
    ASSERT_TRUE(test::waitFor([&] { return inhibitor.settled(); }));
    EXPECT_TRUE(inhibitor.holdsSleepLock());
    EXPECT_TRUE(inhibitor.holdsScreenSaver());
    EXPECT_EQ(logind.args,
              (QStringList{"idle:sleep", "Brivane", "Live video production", "block"}));
    EXPECT_EQ(saver.inhibited, QList<quint32>{40});
    EXPECT_FALSE(logind.lockReleased());
    EXPECT_TRUE(log.all().isEmpty()) << log.all().join('\n').toStdString();

    inhibitor.release();
    EXPECT_FALSE(inhibitor.holdsSleepLock());
    // The lock's descriptor may still be held by a message in flight for a
    // moment after the release: wait until every copy is closed.
    EXPECT_TRUE(test::waitFor([&] { return logind.lockReleased(); }));
    EXPECT_TRUE(test::waitFor([&] { return saver.released == QList<quint32>{40}; }));
  }

  // Released before the answers arrive: they are given back at once.
  {
    SleepInhibitor early(bus.connect("early-system"), bus.connect("early-session"));
    early.release();
    ASSERT_TRUE(test::waitFor([&] { return early.settled(); }));
    EXPECT_FALSE(early.holdsSleepLock());
    EXPECT_TRUE(test::waitFor([&] { return logind.lockReleased(); }));
    EXPECT_TRUE(test::waitFor([&] { return saver.released == (QList<quint32>{40, 41}); }));
  }
  services.unregisterObject("/org/freedesktop/login1");
  services.unregisterObject("/org/freedesktop/ScreenSaver");
}

TEST(SleepInhibitor, WithoutABusOrAServiceItSaysSoOnce) {
  test::WarningLog log;
  {
    SleepInhibitor none{QDBusConnection(QString()), QDBusConnection(QString())};
    EXPECT_TRUE(test::waitFor([&] { return none.settled(); }));
    EXPECT_FALSE(none.holdsSleepLock());
  }
  EXPECT_EQ(log.count("may sleep"), 1) << log.all().join('\n').toStdString();

  // A bus without the services.
  PrivateBus bus;
  ASSERT_FALSE(bus.address.isEmpty());
  log.clear();
  SleepInhibitor lonely(bus.connect("lonely-system"), bus.connect("lonely-session"));
  ASSERT_TRUE(test::waitFor([&] { return lonely.settled(); }));
  EXPECT_FALSE(lonely.holdsSleepLock());
  EXPECT_FALSE(lonely.holdsScreenSaver());
  EXPECT_EQ(log.all().size(), 1) << log.all().join('\n').toStdString();
}
