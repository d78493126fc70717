/*
 * Measures network speed with Tester against small Python servers started on loopback addresses,
 * so no outside host is needed. FakeSpeedServer starts a server, learns its port from a file and
 * exposes its request log; runTest shortens the transfers, stores the server setting and waits for
 * the finished signal. The servers' options and the two addresses in the tester's config steer it
 * into success, fallback or refusal, and the resulting error and label texts are compared. The
 * last tests cover the ratings text, the JSON state, the monitor functions and the layout of the
 * window.
 */
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/function_call.h"
#include "test_support.h"
#include "ui/tools/nettest/nettest_module.h"
#include "ui/tools/nettest/network_test_window.h"
#include "ui/tools/nettest/tester.h"

using namespace brv;

namespace {

// tests/fakes/speedtest_server.py on a free port, ended by its process id.
class FakeSpeedServer {
 public:
  explicit FakeSpeedServer(QStringList args, const QString& host = "127.0.0.1") {
    const QString portFile = dir_.filePath("port");
    // The server picks its own port and writes it to the port file, so parallel test runs do not
    // compete for a fixed one.
    process_.start("python3", QStringList{QString(BRV_SOURCE_DIR) + "/tests/fakes/speedtest_server.py",
                                          "--host", host, "--port-file", portFile, "--log",
                                          dir_.filePath("log")} +
                                  args);
    // It gives up at once when the server ends, and waits long for one
    // that a loaded machine starts slowly.
    test::waitFor(
        [&] { return QFile::exists(portFile) || process_.state() == QProcess::NotRunning; }, 60000);
    port_ = test::readFile(portFile).toInt();
    base_ = QString("http://%1:%2").arg(host).arg(port_);
  }
  ~FakeSpeedServer() {
    // Ends the server before the members go. dir_ is declared before process_ and so is destroyed
    // after it, which keeps the port and log files in place while the server may still use them.
    process_.kill();
    process_.waitForFinished(5000);
  }
  const QString& base() const { return base_; }
  QString log() const { return QString::fromUtf8(test::readFile(dir_.filePath("log"))); }
  QString file(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
  QString base_;
};

// A tester with short transfers, run to its end with `server` as setting.
NetTestResult runTest(Tester& tester, const QString& server, bool full = true) {
  // Short limits and small sizes keep a run near a second; a test that needs other values must set
  // them after this point, as these overwrite the config.
  tester.config().fullTransferMs = 600;
  tester.config().monitorTransferMs = 400;
  tester.config().tickMs = 100;
  tester.config().downloadBytes = 2000000;
  tester.config().uploadBytes = 1000000;
  // The setting lives in the global Store and stays after the call, so each run sets it anew.
  Store::get().settings.options.netTestServer = server.toStdString();
  bool done = false;
  // The connection refers to a local of this call, so a tester is good for one runTest; the tests
  // make a new one for each run.
  QObject::connect(&tester, &Tester::finished, [&] { done = true; });
  tester.start(full);
  tester.start(full);  // ignored while running
  // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a timeout the
  // tester's last result is still returned.
  EXPECT_TRUE(test::waitFor([&] { return done; }, 60000));
  return tester.lastResult();
}

// An address where the tests expect no answer; it makes the probe list, the fallback or both fail.
const char* const kClosed = "http://127.0.0.1:9";

}  // namespace

TEST(NetworkTest, MeasuresAgainstACustomServerAndReportsItsErrors) {
  FakeSpeedServer fake({});
  Tester tester;
  // The trailing slash must not be doubled: the log below has to show "GET /__down", not "GET
  // //__down".
  const NetTestResult ok = runTest(tester, fake.base() + "/");
  EXPECT_EQ(ok.error, "");
  // 0 is accepted, as a loopback answer can take less than the smallest unit shown; -1 stands for
  // "not measured".
  EXPECT_GE(ok.pingMs, 0);
  EXPECT_GT(ok.downMbps, 0);
  EXPECT_GT(ok.upMbps, 0);
  EXPECT_GT(ok.at, 0);
  EXPECT_EQ(tester.serverLabel(), "127.0.0.1");
  EXPECT_TRUE(fake.log().contains("GET /__down?bytes=0\n"));
  EXPECT_TRUE(fake.log().contains("POST /__up\n"));

  Tester monitor;
  // With full set to false the upload alone is measured, so ping and download stay at -1 and the
  // summary starts with the upload.
  const NetTestResult up = runTest(monitor, fake.base(), false);
  EXPECT_EQ(up.pingMs, -1);
  EXPECT_EQ(up.downMbps, -1);
  EXPECT_TRUE(Tester::resultSummary(up).startsWith("upload ")) << Tester::resultSummary(up).toStdString();

  // A download that never ends is cut at the test's time limit.
  FakeSpeedServer endless({"--endless"});
  Tester cut;
  // The server never closes the download, so the speed has to come from what arrived within the
  // time limit, and reaching that limit is no error.
  const NetTestResult limited = runTest(cut, endless.base());
  EXPECT_EQ(limited.error, "");
  EXPECT_GT(limited.downMbps, 0);

  // A 404 before any byte fails the test; a custom server has no fallback.
  FakeSpeedServer missing({"--down-status", "404"});
  Tester refused;
  EXPECT_EQ(runTest(refused, missing.base()).error, "Download: the server answered 404");
  EXPECT_EQ(refused.serverLabel(), "127.0.0.1");
}

TEST(NetworkTest, FallsBackOnceAndNamesBothServers) {
  FakeSpeedServer fake({});
  Tester tester;
  tester.config().probeList = QString(kClosed) + "/internet/api/v0/get-probes";
  tester.config().cloudflare = fake.base();
  // The spaces around the name must be ignored. The probe list cannot be reached, so the test
  // moves on to the second server, and its success leaves the error empty while the label tells
  // why the first was skipped.
  const NetTestResult ok = runTest(tester, "  Yandex ");
  EXPECT_EQ(ok.error, "");
  EXPECT_GT(ok.upMbps, 0);
  EXPECT_TRUE(tester.serverLabel().startsWith(QString::fromUtf8(
      "127.0.0.1 — Yandex (Internetometer) did not answer (Yandex: no test servers (")))
      << tester.serverLabel().toStdString();
  EXPECT_TRUE(tester.serverLabel().endsWith("), tested with 127.0.0.1"));

  Tester both;
  both.config().probeList = QString(kClosed) + "/list";
  both.config().cloudflare = kClosed;
  // This setting also begins with the probe list. With both servers closed, the error joins the
  // two reasons with "; " in the order they were tried.
  const NetTestResult failed = runTest(both, "Brivane");
  EXPECT_TRUE(failed.error.startsWith("Yandex (Internetometer) did not answer (Yandex: no test servers ("))
      << failed.error.toStdString();
  EXPECT_TRUE(failed.error.contains("); 127.0.0.1: ")) << failed.error.toStdString();
}

TEST(NetworkTest, ProbeListsAreCheckedAndCapped) {
  // The list names probes on another host: refused before any request.
  FakeSpeedServer other({}, "127.0.0.2");
  QTemporaryDir dir;
  const QString o = other.base();
  test::writeFile(dir.filePath("probes.json"),
                  QString(R"({"latency":{"probes":[{"url":"%1/ping?timeout=1"},{"url":"%1/ping"}]},
                    "download":{"probes":[{"url":"%1/probes/50mb"}]},
                    "upload":{"probes":[{"url":"%1/upload?size=5"}]}})")
                      .arg(o)
                      .toUtf8());
  FakeSpeedServer lists({"--probes", dir.filePath("probes.json")});
  // The result must carry no query, although the first latency entry ends in "?timeout=1".
  EXPECT_EQ(Tester::probeUrl(test::readFile(dir.filePath("probes.json")), "latency", "/ping"), o + "/ping");
  Tester tester;
  tester.config().probeList = lists.base() + "/internet/api/v0/get-probes";
  // A fallback that worked would clear the error, so it is closed here to keep the reason for the
  // refusal visible.
  tester.config().cloudflare = kClosed;
  const NetTestResult refused = runTest(tester, "Yandex");
  EXPECT_TRUE(refused.error.contains("no test servers (probe host 127.0.0.2 is outside 127.0.0.1)"))
      << refused.error.toStdString();
  // An empty log proves that the refusal came before any request reached the foreign host.
  EXPECT_EQ(other.log(), "");

  FakeSpeedServer huge({"--probes-bytes", "20000000"});
  Tester capped;
  capped.config().probeList = huge.base() + "/internet/api/v0/get-probes";
  capped.config().cloudflare = kClosed;
  EXPECT_TRUE(runTest(capped, "Yandex").error.contains("no test servers (the list is larger than"));
}

TEST(NetworkTest, LatencyMedianRatingsAndState) {
  // Sorted, the samples are 1, 3, 5, 7, 9, 500. The expected 5 is not the mean of the middle pair,
  // which is 6, and the slow 500 does not pull it up.
  EXPECT_EQ(Tester::latencyOf({500, 9, 1, 7, 3, 5}), 5);
  // With 13 Mbps of upload, a 9 Mbps video fits and an 18 Mbps one does not. The second argument
  // is the stream's own bit rate in kbps; 0 leaves out the line about it.
  const QString rich = networkTestDetails(13.0, 0);
  EXPECT_TRUE(rich.contains("1080p 60 fps</td><td style='padding-right:14px'>9.0 Mbps video</td><td "
                            "style='color:#2EB82E'>fits"));
  EXPECT_TRUE(rich.contains("1440p 60 fps</td><td style='padding-right:14px'>18.0 Mbps video</td><td "
                            "style='color:#D33'>too much"));
  EXPECT_FALSE(rich.contains("Your stream setting"));
  // An upload equal to the need is "tight", not "fits".
  EXPECT_TRUE(networkTestDetails(6.0, 0).contains("1080p 30 fps</td><td style='padding-right:14px'>6.0 "
                                                  "Mbps video</td><td style='color:#E8A000'>tight"));
  // 6160 kbps is shown as 6.2 Mbps. An upload of 7.0 is above that and still not enough, so some
  // headroom is demanded.
  EXPECT_TRUE(networkTestDetails(7.0, 6160).contains(QString::fromUtf8(
      "Your stream setting: 6.2 Mbps → <span style='color:#D33'>needs more upload</span>")));
  // The testers above kept their results to themselves, so the module still reports that no test
  // was run: time 0, no error and -1 for the upload.
  const std::string json = nettest::stateJson();
  EXPECT_EQ(json.substr(0, 7), "{\"at\":0");
  EXPECT_NE(json.find("\"error\":\"\""), std::string::npos);
  EXPECT_NE(json.find("\"upMbps\":-1"), std::string::npos);
}

// Switching the monitor to what it is already says so; a switch acts.
TEST(NetworkTest, MonitorSwitchesSayWhenTheyChangeNothing) {
  // Keeps init to one call per process, even when the test body is run again.
  static bool registered = false;
  if (!registered) {
    ModuleContext context{Store::get(), Engine::get(), Engine::get().sourceTypes()};
    nettest::init(context);
    registered = true;
  }
  Store::get().updateSettings([](AppSettings& s) { s.options.netMonitor = false; });
  const struct {
    const char* function;
    bool on;
    const char* answer;
  } rows[] = {{"NetworkMonitorOff", false, "Nothing changed: the network monitor is already off"},
              {"NetworkMonitorOn", true, ""},
              {"NetworkMonitorOn", true, "Nothing changed: the network monitor is already on"},
              {"NetworkMonitorOff", false, ""},
              {"NetworkMonitorOnOff", true, ""},
              {"NetworkMonitorOnOff", false, ""}};
  for (const auto& r : rows) {
    EXPECT_EQ(Engine::get().functions().execute(makeCall(r.function)), r.answer) << r.function;
    EXPECT_EQ(Store::get().settings.options.netMonitor, r.on) << r.function;
  }
}

TEST(NetworkTest, TheWindowIsTallEnoughForItsText) {
  openNetworkTest(Engine::get().functions());
  QWidget* w = networkTestWindow();
  ASSERT_TRUE(w);
  int wrapped = 0;
  for (QLabel* label : w->findChildren<QLabel*>()) {
    if (!label->wordWrap() || !label->isVisible() || label->text().isEmpty()) continue;
    ++wrapped;
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().left(40).toStdString();
  }
  // Without a minimum the loop could skip every label and the test would pass without checking
  // anything.
  EXPECT_GE(wrapped, 2);
  EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()));
  openNetworkTest(Engine::get().functions());  // a second call closes it
  // Deferred deletions normally wait for the event loop; sending them here removes the window
  // before the test ends.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
