// A session bus asked for where none exists: the program names the address
// that names none before anything asks, so libdbus launches no bus of its own.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "app/session_bus.h"

using namespace brv;

namespace {

// An environment variable as it was, put back when the test ends.
struct KeptVariable {
  const char* name;
  std::optional<QByteArray> value;
  explicit KeptVariable(const char* n) : name(n) {
    if (qEnvironmentVariableIsSet(name)) value = qgetenv(name);
  }
  ~KeptVariable() {
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
};

}  // namespace

TEST(SessionBus, OnlyAMachineWithoutOneGetsTheAddressThatNamesNone) {
  const KeptVariable address("DBUS_SESSION_BUS_ADDRESS");
  const KeptVariable runtime("XDG_RUNTIME_DIR");
  QTemporaryDir runtimeDir;
  struct Case {
    const char* address;  // nullptr: unset
    bool busInRuntimeDir;
    QByteArray after;
  } cases[] = {
      {nullptr, false, kNoSessionBus},
      {"unix:path=/run/user/1000/bus", false, "unix:path=/run/user/1000/bus"},
      // The desktop's bus in the runtime folder, found by libdbus itself.
      {nullptr, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "(unset)");
    if (c.address)
      qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
    else
      qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    QFile::remove(runtimeDir.path() + "/bus");
    if (c.busInRuntimeDir) {
      QFile bus(runtimeDir.path() + "/bus");
      ASSERT_TRUE(bus.open(QIODevice::WriteOnly));
    }
    const bool existed = sessionBusExists();
    keepLibrariesFromLaunchingABus();
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.after);
    EXPECT_EQ(sessionBusExists(), existed) << "the address that names none is no bus";
  }
}

TEST(SessionBus, ALibraryAskingWhereNoneExistsIsRefusedWithoutALaunch) {
  const KeptVariable address("DBUS_SESSION_BUS_ADDRESS");
  const KeptVariable runtime("XDG_RUNTIME_DIR");
  QTemporaryDir runtimeDir;
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
  keepLibrariesFromLaunchingABus();
  // libdbus would fork to run dbus-launch here (with an X display), or say
  // it cannot autolaunch one (without): either way its words name a launch.
  const QString name = QStringLiteral("brv-no-session-bus");
  const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
  const QString why = bus.lastError().message();
  QDBusConnection::disconnectFromBus(name);
  EXPECT_FALSE(bus.isConnected());
  EXPECT_FALSE(why.contains("launch", Qt::CaseInsensitive)) << why.toStdString();
}
