// The real application answers HTTP on loopback: curl runs a Cut, reads
// tally and the XML document, is refused for a foreign Host or Origin, meets
// the login on traversal paths, and a taken port is reported.
#include <gtest/gtest.h>

#include <QImage>

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include "tcp_client.h"
#include "test_support.h"

namespace {

class RunningApp {
 public:
  explicit RunningApp(const QString& settingsJson) {
    brv::test::writeFile(dir.path() + "/settings.json",
                         brv::test::withOwnPorts(settingsJson.toUtf8()));
    QProcessEnvironment env = brv::test::appEnvironment();
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QString(BRV_BINARY_DIR) + "/brivane", {"--user-data", dir.path()});
    // Seen running once its log says so; it gives up at once when the
    // application ends, and after two minutes else (a loaded machine
    // takes long to start it).
    brv::test::waitFor(
        [&] { return log().contains("Brivane is running") || app.state() == QProcess::NotRunning; },
        120000);
    running = app.state() != QProcess::NotRunning && log().contains("Brivane is running");
  }

  ~RunningApp() {
    // Stopped by its own process id, through its normal shutdown.
    app.terminate();
    if (!app.waitForFinished(10000)) app.kill();
  }

  QByteArray log() const { return brv::test::readFile(dir.path() + "/logs/brivane.log"); }

  QTemporaryDir dir;
  QProcess app;
  bool running = false;
};

struct Curl {
  int status = 0;
  QByteArray headers;
  QByteArray body;
};

// One request with curl; `extra` are further curl arguments.
Curl curl(quint16 port, const QString& target, const QStringList& extra = {}) {
  QTemporaryDir tmp;
  QProcess p;
  QStringList args{
      "-s",         "-D", tmp.path() + "/headers", "-o", tmp.path() + "/body", "-w", "%{http_code}",
      "--max-time", "10"};
  args << extra << QString("http://127.0.0.1:%1%2").arg(port).arg(target);
  p.start("curl", args);
  p.waitForFinished(15000);
  return {p.readAllStandardOutput().toInt(), brv::test::readFile(tmp.path() + "/headers"),
          brv::test::readFile(tmp.path() + "/body")};
}

bool haveCurl() { return !QStandardPaths::findExecutable("curl").isEmpty(); }

}  // namespace

TEST(HttpApiEndToEnd, CutTallyAndForeignPages) {
  BRV_SKIP_WITHOUT_APPLICATION();
  if (!haveCurl()) GTEST_SKIP() << "curl is not installed";
  const quint16 port = brv::test::freeLoopbackPort();
  const quint16 tcpPort = brv::test::freeLoopbackPort();
  RunningApp app(QString(R"({"web":{"port":%1,"tcpPort":%2}})").arg(port).arg(tcpPort));
  ASSERT_TRUE(app.running);
  ASSERT_TRUE(app.log().contains(QString("Web Controller / HTTP API: http://").toUtf8()))
      << app.log().toStdString();

  const Curl xml = curl(port, "/api");
  EXPECT_EQ(xml.status, 200);
  EXPECT_TRUE(xml.headers.contains("Content-Type: text/xml; charset=utf-8"))
      << xml.headers.toStdString();
  EXPECT_TRUE(xml.body.startsWith("<zaro>"));

  // Wait for the engine's first tally, then cut.
  QByteArray tally;
  ASSERT_TRUE(brv::test::waitFor(
      [&] {
        tally = curl(port, "/tallyupdate").body;
        return !tally.isEmpty();
      },
      10000));
  const QByteArray active = curl(port, "/api?XMLTEXT=zaro/active").body;
  const Curl cut = curl(port, "/api?Function=Cut");
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.body, "Function completed successfully.");
  EXPECT_TRUE(brv::test::waitFor([&] { return curl(port, "/tallyupdate").body != tally; }))
      << "tally stayed " << tally.toStdString();
  const QByteArray activeAfterCut = curl(port, "/api?XMLTEXT=zaro/active").body;
  EXPECT_NE(activeAfterCut, active);

  // Pages of other sites cannot drive the switcher.
  const Curl host = curl(port, "/api?Function=Cut", {"-H", "Host: evil.example"});
  EXPECT_EQ(host.status, 403);
  EXPECT_FALSE(host.headers.contains("Access-Control-Allow-Origin"));
  const Curl origin = curl(port, "/api?Function=Cut", {"-H", "Origin: http://evil.example"});
  EXPECT_EQ(origin.status, 403);
  EXPECT_EQ(curl(port, "/api?XMLTEXT=zaro/active").body, activeAfterCut) << "state unchanged";

  // The controller page and the aggregate document are served.
  const Curl page = curl(port, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.body.contains("/statejson"));
  EXPECT_EQ(curl(port, "/api/brivane").status, 200);
  // A snapshot of the program at the asked width, as JPEG.
  const Curl snapshot = curl(port, "/snapshot.jpg?w=320");
  EXPECT_EQ(snapshot.status, 200);
  EXPECT_TRUE(snapshot.headers.contains("image/jpeg")) << snapshot.headers.toStdString();
  EXPECT_TRUE(snapshot.headers.toLower().contains("cache-control: no-store")) << snapshot.headers.toStdString();
  EXPECT_EQ(QImage::fromData(snapshot.body, "JPEG").size(), QSize(320, 180));
}

TEST(HttpApiEndToEnd, LoginGuardsTraversalPaths) {
  BRV_SKIP_WITHOUT_APPLICATION();
  if (!haveCurl()) GTEST_SKIP() << "curl is not installed";
  const quint16 port = brv::test::freeLoopbackPort();
  RunningApp app(QString(R"({"web":{"port":%1,"tcpEnabled":false,"password":"s3cret",)"
                         R"("allowLocal":false}})")
                     .arg(port));
  ASSERT_TRUE(app.running);
  for (const QString& target :
       {QString("/"), QString("/x.css/../index.html"), QString("/site.css/../api?Function=Cut")}) {
    const Curl r = curl(port, target, {"--path-as-is"});
    EXPECT_EQ(r.status, 401) << target.toStdString();
    EXPECT_TRUE(r.headers.contains("WWW-Authenticate: Basic realm=\"Brivane\""))
        << target.toStdString() << r.headers.toStdString();
  }
  EXPECT_EQ(curl(port, "/../../etc/passwd", {"--path-as-is"}).status, 403);
  EXPECT_EQ(curl(port, "/site.css").status, 200);
  EXPECT_EQ(curl(port, "/", {"-u", "admin:s3cret"}).status, 200);
  EXPECT_FALSE(app.log().contains("s3cret")) << "the password is never logged";
}

TEST(HttpApiEndToEnd, TakenPortIsReported) {
  BRV_SKIP_WITHOUT_APPLICATION();
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
  RunningApp app(QString(R"({"web":{"port":%1,"tcpEnabled":false}})").arg(other.serverPort()));
  ASSERT_TRUE(app.running);
  EXPECT_TRUE(app.log().contains(
      QString("Web Controller: Unable to listen on port %1").arg(other.serverPort()).toUtf8()))
      << app.log().toStdString();
}
