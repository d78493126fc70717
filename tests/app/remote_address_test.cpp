// The addresses a remote caller may have the application open: those of
// other machines, and of this machine only the ones the web settings list,
// never a port of the application's own servers.
#include <gtest/gtest.h>

#include <QHostInfo>
#include <QNetworkInterface>
#include <QThread>
#include <condition_variable>
#include <map>
#include <mutex>

#include "app/host_lookup.h"
#include "app/remote_address.h"
#include "app/store.h"

using namespace brv;

TEST(RemoteAddress, AddressesOfThisMachineNeedTheSettingAndOwnPortsNeverPass) {
  // Names resolve to nothing here: the test asks no name server.
  setHostResolverForTests([](const QString&) { return QList<QHostAddress>{}; });
  WebSettings& web = Store::get().settings.web;
  web = WebSettings{};
  web.port = 18088;
  web.tcpPort = 18099;
  web.localAddresses = {"localhost:3000", "[::1]:8554", "192.168.1.50:9000", "nonsense"};
  addOwnPort(18200);
  struct Case {
    QString address;
    bool refused;
  } cases[] = {
      // Other machines: the LAN, where cameras and encoders live, and beyond.
      {"rtsp://192.168.1.20:554/cam", false},
      {"http://10.0.0.5/page.html", false},
      {"https://example.com/feed.rss", false},
      {"srt://203.0.113.7:9000", false},
      {"example.com/page", false},
      // No machine at all, or a file for the file policy.
      {"about:blank", false},
      {"data:text/html,<b>x</b>", false},
      {"/home/user/clip.mp4", false},
      {"file:///etc/passwd", false},
      {"", false},
      // This machine, in its many spellings.
      {"http://127.0.0.1:8000/", true},
      {"http://127.1:8000/", true},
      {"http://2130706433:8000/", true},
      {"http://0x7f.0.0.1/", true},
      {"http://0177.0.0.1/", true},
      {"http://%31%32%37.0.0.1/", true},
      {"http://0.0.0.0:8000/", true},
      {"http://[::1]:8000/", true},
      {"http://[::ffff:127.0.0.1]/", true},
      {"http://[::ffff:0.0.0.0]:8000/", true},
      {"http://[::ffff:7f00:1]/", true},
      {"http://[::]:8000/", true},
      {"http://[0:0:0:0:0:0:0:0]/", true},
      {"http://[::127.0.0.1]/", true},
      // A loopback address no interface lists, in the IPv4-compatible form.
      {"http://[::127.0.0.2]/", true},
      {"http://[::127.1.2.3]:8000/", true},
      {"http://[::0.0.0.0]/", true},
      {"http://[::ffff:0.1.2.3]/", true},
      {"http://LOCALHOST./", true},
      {"http://app.localhost/", true},
      {"rtsp://user:pw@127.0.0.1/cam", true},
      {"srt://:9000?mode=listener", true},
      {"udp://@:1234", true},
      {"localhost:3001/x", true},
      {"http://" + QHostInfo::localHostName() + ":8000/", true},
      {"http://127.0.0.1\\@example.com/", true},
      // Listed, whatever spelling of this machine names them.
      {"http://localhost:3000/graphics", false},
      {"http://127.0.0.1:3000/graphics", false},
      {"rtsp://[::1]:8554/cam", false},
      {"rtsp://127.0.0.1:8555/cam", true},
      // The application's own servers, listed or not.
      {"http://127.0.0.1:18088/api?Function=Cut", true},
      {"http://localhost:18099/", true},
      {"http://127.0.0.1:18200/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    EXPECT_EQ(!remoteAddressRefusal(c.address).isEmpty(), c.refused)
        << remoteAddressRefusal(c.address).toStdString();
  }
  // A redirect from an address a caller may open into this machine.
  EXPECT_TRUE(redirectEntersThisMachine("http://10.0.0.5/a", "http://127.0.0.1:8000/b"));
  EXPECT_TRUE(redirectEntersThisMachine("http://localhost:3000/a", "http://localhost:3001/b"));
  EXPECT_FALSE(redirectEntersThisMachine("http://10.0.0.5/a", "https://example.com/b"));
  EXPECT_FALSE(redirectEntersThisMachine("http://10.0.0.5/a", "http://localhost:3000/b"));
  EXPECT_FALSE(redirectEntersThisMachine("http://127.0.0.1:8000/a", "http://127.0.0.1:8001/b"));
  web.localAddresses = {"localhost:18088", "127.0.0.1:18200"};
  EXPECT_FALSE(remoteAddressRefusal("http://127.0.0.1:18088/").isEmpty());
  EXPECT_FALSE(remoteAddressRefusal("http://127.0.0.1:18200/").isEmpty());
  removeOwnPort(18200);
  EXPECT_TRUE(remoteAddressRefusal("http://127.0.0.1:18200/").isEmpty());
  web = WebSettings{};
  setHostResolverForTests({});
}

// A name is judged by where it leads: any address of this machine among
// those it resolves to refuses it, as its spelling would.
TEST(RemoteAddress, NamesThatResolveToThisMachineAreThisMachine) {
  QHostAddress own;
  for (const QHostAddress& address : QNetworkInterface::allAddresses())
    if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) own = address;
  const std::map<QString, QList<QHostAddress>> names = {
      {"loop.example", {QHostAddress("127.0.0.1")}},
      {"loop6.example", {QHostAddress("::1")}},
      {"any.example", {QHostAddress("0.0.0.0")}},
      {"both.example", {QHostAddress("203.0.113.7"), QHostAddress("127.0.0.2")}},
      {"own.example", {own}},
      {"cam.example", {QHostAddress("192.168.1.20")}},
      {"slow.example", {QHostAddress("127.0.0.1")}},
  };
  // The name server holds its answer for slow.example until it is let go.
  std::mutex lock;
  std::condition_variable changed;
  bool letGo = false;
  QStringList asked;
  setHostResolverForTests([&](const QString& name) {
    std::unique_lock<std::mutex> hold(lock);
    asked << name;
    if (name == "slow.example") changed.wait(hold, [&] { return letGo; });
    const auto found = names.find(name);
    return found == names.end() ? QList<QHostAddress>{} : found->second;
  });
  WebSettings& web = Store::get().settings.web;
  web = WebSettings{};
  web.port = 18088;
  web.localAddresses = {"127.0.0.1:3000", "loop.example:3001"};
  struct Case {
    QString address;
    bool refused;
  } cases[] = {
      {"http://loop.example:8000/", true},
      {"rtsp://LOOP.example./cam", true},
      {"http://loop6.example/", true},
      {"srt://any.example:9000", true},
      {"http://both.example/", true},
      {"loop.example:8000/x", true},
      // The operator's list lets a port through, whatever name reaches it
      // or names it; the application's own servers never.
      {"http://loop.example:3000/graphics", false},
      {"http://127.0.0.1:3001/graphics", false},
      {"http://loop.example:18088/api", true},
      // Other machines, and names that lead nowhere (a camera that is down),
      // are allowed as before; a name not answered in time may be this
      // machine and is refused.
      {"rtsp://cam.example:554/cam", false},
      {"http://down.example/", false},
      {"http://slow.example/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    EXPECT_EQ(!remoteAddressRefusal(c.address).isEmpty(), c.refused)
        << remoteAddressRefusal(c.address).toStdString();
  }
  if (!own.isNull()) {
    EXPECT_FALSE(remoteAddressRefusal("http://own.example:8000/").isEmpty())
        << own.toString().toStdString();
  }
  // A redirect through a name into this machine.
  EXPECT_TRUE(redirectEntersThisMachine("http://cam.example/a", "http://loop.example:8000/b"));
  {
    const std::lock_guard<std::mutex> hold(lock);
    // A literal address is never asked for.
    EXPECT_TRUE(asked.contains("loop.example"));
    EXPECT_FALSE(asked.contains("127.0.0.1"));
    letGo = true;
  }
  changed.notify_all();
  // The answer that came late serves the callers after it.
  while (!lookUpHost("slow.example")) QThread::msleep(10);
  EXPECT_FALSE(remoteAddressRefusal("http://slow.example/").isEmpty());
  web = WebSettings{};
  setHostResolverForTests({});
}

// The system's resolver, with names this machine answers itself.
TEST(RemoteAddress, TheSystemLookupAnswersFromThisMachine) {
  setHostResolverForTests({});
  const std::optional<QList<QHostAddress>> local = lookUpHost(QStringLiteral("localhost"));
  ASSERT_TRUE(local.has_value());
  ASSERT_FALSE(local->isEmpty());
  for (const QHostAddress& address : *local)
    EXPECT_TRUE(address.isLoopback()) << address.toString().toStdString();
  // A literal needs no name server; an empty name resolves to nothing.
  EXPECT_EQ(lookUpHost(QStringLiteral("127.0.0.1")),
            QList<QHostAddress>{QHostAddress("127.0.0.1")});
  EXPECT_EQ(lookUpHost(QString()), QList<QHostAddress>{});
}

// A connection for a remote caller gets the addresses the rule approved of
// one answer, never a name to look up again: a name that answers another
// machine and loopback in turn gives the other machine's address or
// nothing, and an answer holding any refused address gives nothing.
TEST(RemoteAddress, ApprovedAddressesComeFromOneJudgedAnswer) {
  const QHostAddress lan("10.0.0.5");
  std::mutex lock;
  int rebinds = 0;
  setHostResolverForTests([&](const QString& name) -> QList<QHostAddress> {
    if (name == "cam.example") return {lan, QHostAddress("2001:db8::5")};
    if (name == "both.example") return {lan, QHostAddress("127.0.0.1")};
    if (name == "loop6.example") return {QHostAddress("::1")};
    if (name == "localhost") return {lan};
    if (name == "slow.example") QThread::msleep(400);
    return {};
  });
  RemoteAddressRule rule;
  rule.localAddresses = {"127.0.0.1:3000"};
  rule.webPorts = {18088};
  struct Case {
    QString host;
    int port;
    QList<QHostAddress> addresses;  // empty: refused
  } cases[] = {
      {"cam.example", 80, {lan, QHostAddress("2001:db8::5")}},
      {"CAM.example.", 80, {lan, QHostAddress("2001:db8::5")}},
      {"10.0.0.5", 554, {lan}},
      {"[2001:db8::5]", 554, {QHostAddress("2001:db8::5")}},
      {"both.example", 80, {}},
      {"loop6.example", 80, {}},
      {"127.0.0.1", 8000, {}},
      {"[::ffff:127.0.0.1]", 8000, {}},
      {"0.0.0.0", 8000, {}},
      // The operator's list lets a port of this machine through, by any
      // name; the application's own servers never.
      {"127.0.0.1", 3000, {QHostAddress("127.0.0.1")}},
      {"loop6.example", 3000, {QHostAddress("::1")}},
      {"127.0.0.1", 18088, {}},
      // A name that is this machine's by itself stays this machine's,
      // whatever the name server answers for it.
      {"localhost", 8000, {}},
      {"localhost", 3000, {lan}},
      // No answer, none in time, no host.
      {"down.example", 80, {}},
      {"slow.example", 80, {}},
      {"", 80, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.toStdString() + ":" + std::to_string(c.port));
    const ApprovedAddresses approved = approvedAddresses(c.host, c.port, rule, 100);
    EXPECT_EQ(approved.addresses, c.addresses);
    EXPECT_EQ(approved.refusal.isEmpty(), !c.addresses.isEmpty()) << approved.refusal.toStdString();
  }
  // Kept answers are forgotten with each change of resolver, so every
  // round below asks the name server anew.
  for (int round = 0; round < 6; ++round) {
    setHostResolverForTests([&](const QString& name) -> QList<QHostAddress> {
      const std::lock_guard<std::mutex> hold(lock);
      return name == "rebind.example"
                 ? QList<QHostAddress>{++rebinds % 2 ? lan : QHostAddress("::1")}
                 : QList<QHostAddress>{};
    });
    const ApprovedAddresses approved = approvedAddresses("rebind.example", 8000, rule);
    SCOPED_TRACE(round);
    EXPECT_EQ(approved.addresses, round % 2 ? QList<QHostAddress>{} : QList<QHostAddress>{lan})
        << approved.refusal.toStdString();
  }
  setHostResolverForTests({});
}

// An entry of the web settings' local addresses is refused with the reason
// when it is no host:port.
TEST(RemoteAddress, ALocalAddressEntryThatIsNoneIsRefused) {
  struct Case {
    std::string entry;
    const char* refused;  // empty: taken
  } cases[] = {
      {"localhost:3000", ""},
      {" 127.0.0.1:8080 ", ""},
      {"[::1]:3000", ""},
      {"graphics.local:443", ""},
      {"not an address", "\"not an address\" is not an address: give host:port"},
      {"localhost", "\"localhost\" names no port"},
      {"localhost:0", "names no port"},
      {"localhost:70000", "is not an address"},
      {"localhost:3000/page", "is not an address"},
      {"user@localhost:3000", "is not an address"},
      {"", "is not an address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const QString why = localAddressEntryRefusal(c.entry);
    EXPECT_EQ(why.isEmpty(), !*c.refused) << why.toStdString();
    EXPECT_TRUE(why.contains(c.refused)) << why.toStdString();
  }
}
