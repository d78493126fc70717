// Every HTTP route of the real application, built-in and registered, asked
// by GET and by POST with the headers of a page of another site, of a page
// of another LAN address that sends no Referer, of this server's own page
// and of a controller program, with and without a web password: no page
// but the server's own runs anything or changes state, a page of another
// origin reads nothing without the login once a password is set, and the
// controller keeps its plain GET form; and the same from the application's
// own web input on its own page, which is no local program.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "tcp_client.h"
#include "test_support.h"

namespace {

constexpr const char* kChrome =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";

enum class Sender { CrossSite, LanNoReferrer, OwnPage, Controller };

const char* nameOf(Sender s) {
  switch (s) {
    case Sender::CrossSite: return "cross-site page";
    case Sender::LanNoReferrer: return "LAN page without Referer";
    case Sender::OwnPage: return "own page";
    case Sender::Controller: return "controller";
  }
  return "";
}

// What each sender's browser (or program) puts on a GET and on a POST of
// the server at `self`.
httplib::Headers headersOf(Sender sender, bool post, const std::string& self) {
  httplib::Headers h;
  switch (sender) {
    case Sender::CrossSite:
      // Loopback is a trustworthy address, so the browser says where it is from.
      h = {{"User-Agent", kChrome}, {"Accept", "image/avif,image/webp,*/*;q=0.8"},
           {"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"},
           {"Referer", "http://evil.example/page.html"}, {"Accept-Language", "en-US,en;q=0.9"}};
      if (post) h.emplace("Origin", "http://evil.example");
      break;
    case Sender::LanNoReferrer:
      // A plain-HTTP private address: no fetch metadata, no Referer, and an
      // Origin only on a POST, "null" for a page that asks for no Referer.
      h = {{"User-Agent", kChrome},
           {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
           {"Accept-Language", "en-US,en;q=0.9"}, {"Accept-Encoding", "gzip, deflate"}};
      if (post) h.emplace("Origin", "null");
      else h.emplace("Upgrade-Insecure-Requests", "1");
      break;
    case Sender::OwnPage:
      h = {{"User-Agent", kChrome}, {"Accept", "*/*"}, {"Sec-Fetch-Site", "same-origin"},
           {"Referer", "http://" + self + "/controller"}};
      if (post) h.emplace("Origin", "http://" + self);
      break;
    case Sender::Controller:
      h = {{"User-Agent", "curl/7.88.1"}, {"Accept", "*/*"}};
      break;
  }
  return h;
}

class SweptApp {
 public:
  SweptApp(quint16 port, const QString& password) {
    brv::test::writeFile(
        dir.path() + "/settings.json",
        brv::test::withOwnPorts(QString(R"({"web":{"port":%1,"tcpEnabled":false,"password":"%2"}})")
                                    .arg(port)
                                    .arg(password)
                                    .toUtf8()));
    brv::test::writeFile(dir.path() + "/routes.js", "brv.routes()");
    app.setProcessEnvironment(brv::test::appEnvironment());
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QString(BRV_BINARY_DIR) + "/brivane",
              {"--user-data", dir.path(), "--eval", dir.path() + "/routes.js"});
    brv::test::waitFor(
        [&] {
          out += app.readAllStandardOutput();
          const qsizetype at = out.indexOf("[eval] [");
          if (at < 0 || out.indexOf('\n', at) < 0) return false;
          const QByteArray line = out.mid(at + 7, out.indexOf('\n', at) - at - 7);
          for (const QJsonValue& v : QJsonDocument::fromJson(line).array())
            routes.push_back(v.toString().toStdString());
          return true;
        },
        30000);
  }
  ~SweptApp() {
    // Stopped by its own process id.
    app.terminate();
    if (!app.waitForFinished(10000)) app.kill();
  }

  QTemporaryDir dir;
  QProcess app;
  QByteArray out;
  std::vector<std::string> routes;
};

struct Target {
  std::string path;
  bool getChanges;  // a GET of it runs something or may change state
};

void sweep(const QString& password) {
  BRV_SKIP_WITHOUT_APPLICATION();
  const quint16 port = brv::test::freeLoopbackPort();
  SweptApp app(port, password);
  ASSERT_FALSE(app.routes.empty()) << "no route list from the application: " << app.out.data();
  const std::string self = "127.0.0.1:" + std::to_string(port);

  std::vector<Target> targets = {
      {"/", false},           {"/controller.html", false}, {"/api", false},
      {"/api?XPath=zaro/version", false}, {"/statejson", false}, {"/titlesjson", false},
      {"/shortcutsjson", false}, {"/api/functions", false}, {"/api/brivane", false},
      {"/tallyupdate", false}, {"/snapshot.jpg", false}, {"/telestrator/draw", false},
      {"/livelan/hls/stream.m3u8", false}, {"/api?Function=PreviewInput&Input=1", true},
      {"/api?Function=SetInputName&Input=1&Value=swept", true}};
  for (const std::string& key : app.routes) targets.push_back({"/" + key, true});

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(20, 0);
  const bool locked = !password.isEmpty();
  int asked = 0;
  for (const Target& t : targets)
    for (const bool post : {false, true})
      for (const Sender sender :
           {Sender::CrossSite, Sender::LanNoReferrer, Sender::OwnPage, Sender::Controller}) {
        const httplib::Headers headers = headersOf(sender, post, self);
        const httplib::Result r =
            post ? client.Post(t.path, headers, "{}", "application/x-www-form-urlencoded")
                 : client.Get(t.path, headers);
        const std::string what = std::string(post ? "POST " : "GET ") + t.path + " from a " +
                                 nameOf(sender) + (locked ? " with a password" : "");
        ASSERT_TRUE(r) << what << ": no answer";
        ++asked;
        const bool refused = r->status == 403 && r->body.rfind("Forbidden", 0) == 0;
        const bool foreignPage = sender == Sender::CrossSite || sender == Sender::LanNoReferrer;
        const bool changes = post || t.getChanges;
        if (changes) {
          EXPECT_EQ(refused, foreignPage) << what << ": " << r->status << " " << r->body;
        } else {
          EXPECT_FALSE(refused) << what;
        }
        // A read of another origin needs the login once there is a password,
        // even from this machine; the server's own page and programs on this
        // machine need none.
        if (locked && foreignPage && !refused) {
          EXPECT_EQ(r->status, 401) << what;
        }
        if (!foreignPage) {
          EXPECT_NE(r->status, 401) << what;
        }
        const std::string cors = r->get_header_value("Access-Control-Allow-Origin");
        EXPECT_EQ(cors, locked ? "" : (refused && r->status == 403 ? cors : "*")) << what;
      }
  EXPECT_GE(asked, 8 * 15);
  std::printf("swept %d requests over %zu registered routes\n", asked, app.routes.size());
}

}  // namespace

// The application's own web input on its own page asks every route, by
// GET and by POST, from the page: the page is one of the application's own
// processes, so it is a remote caller, whatever its origin. With a web
// password it gets no further than the login; without one it reads and
// runs what any remote caller may.
constexpr const char* kOwnBrowserScript = R"(
brv.exec("AddInput", "", "Browser|http://127.0.0.1:%1/controller.html");
var key = "";
var inputs = JSON.parse(brv.state()).inputs;
for (var i = 0; i < inputs.length; ++i) if (inputs[i].type == "Browser") key = inputs[i].key;
var targets = ["/", "/controller.html", "/api", "/statejson", "/titlesjson", "/api/brivane",
               "/snapshot.jpg", "/api?Function=SetInputName&Input=1&Value=swept"];
var routes = JSON.parse(brv.routes());
for (var r = 0; r < routes.length; ++r) targets.push("/" + routes[r]);
var sweep = "if (location.href.indexOf('http://127.0.0.1:%1/') == 0 && document.readyState == 'complete'" +
  " && !window.brvStarted) { window.brvStarted = 1; (async function () { var out = [];" +
  " var targets = " + JSON.stringify(targets) + ";" +
  " for (var t of targets) for (var m of ['GET', 'POST']) { try { var r = await fetch(t, m == 'GET' ?" +
  " {} : {method: 'POST', headers: {'Content-Type': 'application/x-www-form-urlencoded'}, body: '{}'});" +
  " out.push(m + ' ' + t + ' ' + r.status); } catch (e) { out.push(m + ' ' + t + ' error'); } }" +
  " window.brvSweep = JSON.stringify(out); })(); }";
for (var k = 0; k < 300; ++k) {
  brv.exec("BrowserExecuteScript", key, sweep);
  brv.exec("__BrowserTest", key, "eval:window.brvSweep ? 'own-sweep ' + window.brvSweep : 'waiting'");
  brv.sleep(200);
}
"done"
)";

void ownBrowserSweep(const QString& password) {
  BRV_SKIP_WITHOUT_APPLICATION();
  const quint16 port = brv::test::freeLoopbackPort();
  QTemporaryDir dir;
  brv::test::writeFile(
      dir.path() + "/settings.json",
      brv::test::withOwnPorts(QString(R"({"web":{"port":%1,"tcpEnabled":false,"password":"%2"}})")
                                  .arg(port)
                                  .arg(password)
                                  .toUtf8()));
  brv::test::writeFile(dir.path() + "/sweep.js", QString(kOwnBrowserScript).arg(port).toUtf8());
  QProcess app;
  app.setProcessEnvironment(brv::test::appEnvironment());
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(QString(BRV_BINARY_DIR) + "/brivane",
            {"--user-data", dir.path(), "--eval", dir.path() + "/sweep.js"});
  QByteArray out;
  QJsonArray answers;
  brv::test::waitFor(
      [&] {
        out += app.readAllStandardOutput();
        const qsizetype at = out.indexOf("[browser] own-sweep ");
        if (at < 0 || out.indexOf('\n', at) < 0) return false;
        const qsizetype from = at + 20;
        answers = QJsonDocument::fromJson(out.mid(from, out.indexOf('\n', at) - from)).array();
        return true;
      },
      90000);
  // Stopped by its own process id.
  app.terminate();
  if (!app.waitForFinished(10000)) app.kill();
  ASSERT_GE(answers.size(), 16) << "no answers from the page: " << out.right(2000).data();
  const bool locked = !password.isEmpty();
  for (const QJsonValue& v : answers) {
    const std::string answer = v.toString().toStdString();
    // Past a few refused logins the peer is throttled (429) as any other.
    const auto endsWith = [&answer](const char* end) {
      return answer.size() > 4 && answer.compare(answer.size() - 4, 4, end) == 0;
    };
    const bool unauthorized = endsWith(" 401") || endsWith(" 429");
    EXPECT_EQ(unauthorized, locked) << answer << (locked ? " with a password" : "");
    EXPECT_EQ(answer.find(" error"), std::string::npos) << answer;
  }
}

TEST(HttpRouteSweep, WithoutPassword) { sweep(""); }

TEST(HttpRouteSweep, WithPassword) { sweep("sweep-pw"); }

TEST(HttpRouteSweep, OwnBrowserWithoutPassword) { ownBrowserSweep(""); }

TEST(HttpRouteSweep, OwnBrowserWithPassword) { ownBrowserSweep("sweep-pw"); }
