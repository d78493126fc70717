// Update checks and package downloads against an update server on loopback.
#include <QLabel>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBrowser>
#include <chrono>

#include "app/module_ext.h"
#include "app/paths.h"
#include "ui/ui_kit_support.h"
#include "update_test_support.h"
#include "updater/update/package_download.h"
#include "updater/update/ui/updater_windows.h"
#include "updater/update/updater_state.h"
#include "updater/updater.h"

namespace brv::updater {
namespace {

using nlohmann::json;

// Each test gets its own loopback server whose answer the test sets with answer() and
// setDelayMs(). The request handlers run on the server's thread while the test runs the event
// loop, so what both touch goes through the mutex. The updater's state and windows are global, so
// SetUp and TearDown put them back to defaults.
class UpdateServerTest : public ::testing::Test {
 protected:
  QTemporaryDir data;
  test::LoopbackServer server;
  // Guards status, reply, delayMs, lastRequest and requests. The package bytes are read without
  // it, because no test changes them once the server runs.
  std::mutex mutex;
  int status = 200;
  json reply;
  int delayMs = 0;
  QByteArray lastRequest;
  int requests = 0;
  // What the server's thread kept, read under its lock.
  QByteArray seenRequest() {
    std::lock_guard lock(mutex);
    return lastRequest;
  }
  void setDelayMs(int ms) {
    std::lock_guard lock(mutex);
    delayMs = ms;
  }
  int requestCount() {
    std::lock_guard lock(mutex);
    return requests;
  }
  QByteArray package = QByteArray(300000, 'p');

  void SetUp() override {
    QStandardPaths::setTestModeEnabled(true);
    Paths::setDataDirOverride(data.path());
    // Global state outlives a fixture: without this reset a release found by one test would still
    // be on offer in the next, as would a shortened timeout.
    state() = UpdaterState{};
    windows() = UpdaterWindows{};
    attachWindows();
    server.http.Post("/api/v1/update", [this](const httplib::Request& req, httplib::Response& res) {
      // The delay is copied under the lock and slept after it is released. Otherwise
      // requestCount(), answer() or setDelayMs() would block the test thread for as long as the
      // server stalls. A later setDelayMs() therefore does not shorten a request that is already
      // waiting.
      int wait = 0;
      {
        std::lock_guard lock(mutex);
        lastRequest = QByteArray::fromStdString(req.body);
        ++requests;
        wait = delayMs;
        res.status = status;
        res.set_content(reply.dump(), "application/json");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    });
    server.http.Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package.toStdString(), "application/gzip");
    });
    // Plain http to a host that is not loopback, from an address range reserved for documentation.
    // The download must refuse the redirect itself.
    server.http.Get("/to-remote", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://192.0.2.1/pkg");
    });
    server.http.Get("/to-local", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(server.base().toStdString() + "/pkg");
    });
    // The routes are in place before the server starts, so no request can meet a missing handler.
    server.start();
    setSettingsExt("updater", {{"baseUrl", server.base().toStdString()}});
  }
  void TearDown() override {
    // Stopped first, because the handlers capture this fixture and read its members.
    server.stop();
    state() = UpdaterState{};
    windows() = UpdaterWindows{};
  }

  // Replaces the whole reply under the lock, so a request sees either the old answer or the new
  // one. Without `files` the reply carries null there, and without `changelog` an empty list.
  void answer(int code, const char* version, json files = {}, json changelog = json::array()) {
    std::lock_guard lock(mutex);
    status = code;
    reply = {{"version", version}, {"date", "2026-12-20"}, {"files", files},
             {"changelog", changelog}};
  }
  // A manifest entry that passes the checks as it stands: hash, size and signature belong to
  // `package`, and the test key signed it. Tests spoil one field at a time from here.
  json entry(const QString& name = "Brivane-1.0.40-linux-x64.tar.gz") {
    return test::signedEntry(package, name, server.base() + "/pkg", test::testKeyPath());
  }
  // Runs one check to its end, then delivers the events it left behind, such as those that show a
  // toast or a window. A failed ASSERT here only leaves this helper; the calling test goes on.
  void runCheck(bool interactive) {
    check(interactive);
    ASSERT_TRUE(test::waitFor([] { return !state().inFlight; }));
    test::processPending();
  }
  // Every toast on screen: an earlier one may still show beside the newest.
  static QStringList toastTexts() {
    QStringList texts;
    // The cast relies on the object name alone: a widget named brvToast must be a QLabel.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "brvToast" && w->isVisible())
        texts << static_cast<QLabel*>(w)->text();
    return texts;
  }
};

TEST_F(UpdateServerTest, VersionsOfferedOrNot) {
  struct Case {
    const char* version;
    bool offered;
  };
  const Case cases[] = {{"1.0.40", true}, {"1.1", true},      {"1.0.39.1", true},
                        {"1.0.39.0", true}, {"1.0", false},   {"v1.0.40", false},
                        {"", false}};
  for (const Case& c : cases) {
    answer(200, c.version, {{platformName().toStdString(), entry()}});
    runCheck(false);
    EXPECT_EQ(availableVersion(), c.offered ? c.version : "") << c.version;
  }
  // The body is compared as a whole: the version and the platform are sent and nothing else.
  EXPECT_EQ(seenRequest(),
            QByteArray(R"({"version":"1.0.39","platform":")") + platformName().toUtf8() + "\"}");
}

TEST_F(UpdateServerTest, FailuresAndAnswersShownOnlyWhenAsked) {
  // Two boxes are expected, for the interactive 404 and for the stopped server. Answers with
  // status 200 are reported by toasts instead.
  test::ModalAnswers boxes({test::closeIt(), test::closeIt()});
  answer(200, "1.0.40", {{platformName().toStdString(), entry()}});
  runCheck(false);
  ASSERT_EQ(availableVersion(), "1.0.40");

  // The body names 1.0.41, but with status 404 it is not read as a release: 1.0.40 stays on offer.
  answer(404, "1.0.41");
  runCheck(false);  // silent: nothing, the release stays
  EXPECT_EQ(boxes.count(), 0);
  EXPECT_EQ(availableVersion(), "1.0.40");
  runCheck(true);
  ASSERT_EQ(boxes.count(), 1);
  EXPECT_TRUE(boxes.seen[0].contains("No update information is available."));

  // A newer version without a package for this platform withdraws the earlier offer; an
  // interactive check says so in a toast.
  answer(200, "1.0.40", {{"linux-other", entry()}});
  runCheck(true);
  EXPECT_EQ(availableVersion(), "");
  EXPECT_TRUE(toastTexts().contains("Brivane 1.0.40 has no package for this computer yet"))
      << toastTexts().join(" | ").toStdString();
  answer(200, "1.0.39", {{platformName().toStdString(), entry()}});
  runCheck(true);
  EXPECT_TRUE(toastTexts().contains("Brivane 1.0.39 is up to date"))
      << toastTexts().join(" | ").toStdString();

  // TearDown calls stop() again, so it has to bear a second call.
  server.stop();  // nobody answers
  runCheck(true);
  ASSERT_EQ(boxes.count(), 2);
  EXPECT_TRUE(boxes.seen[1].contains("Unable to check for updates: ")) << boxes.seen[1].toStdString();
}

TEST_F(UpdateServerTest, SecondCheckWhileOneRunsIsDropped) {
  test::ModalAnswers boxes({});
  answer(200, "1.0.40", {{platformName().toStdString(), entry()}});
  // Keeps the first request open long enough for the second check() to find it in flight.
  setDelayMs(300);
  check(false);
  check(true);  // dropped: no window opens when the silent check finds the release
  ASSERT_TRUE(test::waitFor([] { return !state().inFlight; }));
  test::processPending();
  // One request shows that the second check was dropped and not queued behind the first.
  EXPECT_EQ(requestCount(), 1);
  EXPECT_EQ(availableVersion(), "1.0.40");
  EXPECT_TRUE(windows().updateWindow.isNull());
  EXPECT_EQ(boxes.count(), 0);
}

TEST_F(UpdateServerTest, ServerThatDoesNotAnswerTimesOut) {
  test::ModalAnswers boxes({test::closeIt()});
  answer(200, "1.0.40", {{platformName().toStdString(), entry()}});
  setDelayMs(1500);
  // 200 ms against a server that waits 1500 ms, so the client gives up well before the answer is
  // sent.
  state().transferTimeoutMs = 200;
  runCheck(true);
  EXPECT_FALSE(state().inFlight);
  ASSERT_EQ(boxes.count(), 1);
  EXPECT_TRUE(boxes.seen[0].contains("Unable to check for updates: no answer within"))
      << boxes.seen[0].toStdString();
  // Applies to the next request only; the handler that timed out may still be sleeping with its
  // own copy of 1500.
  setDelayMs(0);
  state().transferTimeoutMs = 30000;
  runCheck(false);  // the flag did not stick
  EXPECT_EQ(availableVersion(), "1.0.40");
}

TEST_F(UpdateServerTest, AddressRules) {
  test::ModalAnswers boxes({test::closeIt(), test::closeIt()});
  // Both addresses are refused before a request is made, so inFlight never becomes true. Each is
  // tried silently and then interactively: four calls, but only the two interactive ones open a
  // box.
  for (const char* base : {"", "http://updates.example.org"}) {
    setSettingsExt("updater", {{"baseUrl", base}});
    check(false);
    EXPECT_FALSE(state().inFlight);
    check(true);
    EXPECT_FALSE(state().inFlight);
  }
  EXPECT_EQ(requestCount(), 0);
  ASSERT_EQ(boxes.count(), 2);
  EXPECT_TRUE(boxes.seen[0].contains("updater.baseUrl"));
  EXPECT_TRUE(boxes.seen[1].contains("https://"));
}

TEST_F(UpdateServerTest, ReleaseNotesSavedOnlyWhenTheReplyHasThem) {
  const QString file = data.path() + "/changelog.json";
  int refreshed = 0;
  state().refreshWhatsNew = [&] { ++refreshed; };
  answer(200, "1.0.40", {}, json::array({{{"version", "1.0.40"}, {"en", {"x"}}}}));
  runCheck(false);
  // The json library keeps object keys sorted and dumps without spaces, hence "en" before
  // "version" in the saved file.
  EXPECT_EQ(test::readFile(file), R"([{"en":["x"],"version":"1.0.40"}])");
  EXPECT_EQ(refreshed, 1);
  // An empty list must neither overwrite the saved notes nor call the refresh hook, so the count
  // stays at 1.
  answer(200, "1.0.40", {}, json::array());
  runCheck(false);
  EXPECT_EQ(test::readFile(file), R"([{"en":["x"],"version":"1.0.40"}])");
  EXPECT_EQ(refreshed, 1);
}

// One download to its end: ok and the message.
std::pair<bool, QString> download(const Release& release, const QString& folder,
                                  QString* startError = nullptr) {
  PackageDownload d(release, folder, 5000);
  bool ended = false, ok = false;
  QString message;
  QObject::connect(&d, &PackageDownload::done, [&](bool good, const QString& text) {
    ended = true;
    ok = good;
    message = text;
  });
  QString error;
  // A refusal at the start returns at once, as there is no transfer to wait for. `startError` is
  // filled only here, which lets a caller tell a refused start from a failed transfer.
  if (!d.start(&error)) {
    if (startError) *startError = error;
    return {false, error};
  }
  // The result of the wait is not looked at: if the signal does not come in time, this returns
  // false with an empty message, which none of the callers expects.
  test::waitFor([&] { return ended; }, 20000);
  return {ok, message};
}

TEST_F(UpdateServerTest, DownloadsAreCheckedBeforeTheyAreKept) {
  QTemporaryDir folder;
  const QString name = "Brivane-1.0.40-linux-x64.tar.gz";
  const QString hex = test::sha256Hex(package);
  const QString damaged = "The downloaded file is damaged (size / SHA-256 do not match). Try again.";
  const QString unsigned_ =
      "The downloaded file is not signed by Brivane's release key; it was not installed.";
  // Builds a release that would be accepted and applies one edit to its entry, so each refusal
  // below has a single cause.
  auto edited = [&](std::function<void(json&)> edit) {
    Release r;
    r.file = entry();
    r.fromLoopback = true;
    edit(r.file);
    return r;
  };
  struct Case {
    const char* what;
    Release release;
    bool ok;
    QString message;
  };
  // The package has 300000 bytes. "wrong size" announces 300010 and "oversize" 299990, so the
  // transfer ends short of the announced size in one case and runs past it in the other.
  const Case cases[] = {
      {"good", edited([](json&) {}), true, ""},
      {"upper-case hash", edited([&](json& e) { e["sha256"] = hex.toUpper().toStdString(); }),
       true, ""},
      {"wrong size", edited([&](json& e) { e["size"] = package.size() + 10; }), false, damaged},
      {"oversize", edited([&](json& e) { e["size"] = package.size() - 10; }), false, damaged},
      {"other hash",
       edited([&](json& e) { e["sha256"] = test::sha256Hex("other").toStdString(); }), false,
       damaged},
      {"no signature", edited([](json& e) { e.erase("signature"); }), false, unsigned_},
      {"other key",
       edited([&](json& e) {
         // The signed text is the right one, hash, two spaces, name and newline, so only the key
         // is wrong.
         e["signature"] = test::signWithKey((hex + "  " + name + "\n").toUtf8(),
                                            test::otherKeyPath())
                              .toStdString();
       }),
       false, unsigned_},
      {"feed not on loopback", edited([](json&) {}), false, unsigned_},
      {"redirect to plain http elsewhere",
       edited([&](json& e) { e["url"] = (server.base() + "/to-remote").toStdString(); }), false,
       "Download failed: redirected to an address that is not https"},
      {"redirect on loopback",
       edited([&](json& e) { e["url"] = (server.base() + "/to-local").toStdString(); }), true, ""},
  };
  for (const Case& c : cases) {
    Release release = c.release;
    // The flag lies outside the entry, so edited() cannot reach it. The same entry with the same
    // signature is then refused, which shows that the test key counts only for a feed on loopback.
    if (std::string(c.what) == "feed not on loopback") release.fromLoopback = false;
    // Without this, the file kept by an earlier good case would satisfy the existence checks of a
    // later one. The download has to create the folder itself.
    QDir(folder.path()).removeRecursively();
    const auto [ok, message] = download(release, folder.path());
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(message, c.message) << c.what;
    EXPECT_EQ(QFileInfo::exists(folder.path() + "/" + name), c.ok) << c.what;
    // The partial file must be gone either way: after success only the final name is left, after a
    // failure nothing.
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/" + name + ".part")) << c.what;
    if (c.ok) {
      EXPECT_EQ(test::readFile(folder.path() + "/" + name), package);
    }
  }
}

TEST_F(UpdateServerTest, HostileNamesAndAddressesAreNotDownloaded) {
  QTemporaryDir folder;
  // A subfolder that does not exist yet, so the listing at the end shows whatever was written
  // beside it.
  const QString inside = folder.path() + "/updates";
  struct Case {
    json file;
    const char* error;
  };
  const Case cases[] = {
      {{{"name", "../escape.tar.gz"}, {"url", "/pkg"}}, ""},
      {{{"name", ".."}, {"url", "/pkg"}}, "file name is not usable"},
      {{{"name", "a;rm -rf x"}, {"url", "/pkg"}}, "file name is not usable"},
      {{{"name", ""}, {"url", "/x/..%2F..%2F"}}, "file name is not usable"},
      {{{"name", "ok.tar.gz"}, {"url", "http://192.0.2.1/pkg"}}, "must begin with https://"},
  };
  for (const Case& c : cases) {
    Release r;
    r.fromLoopback = true;
    const QString name = QString::fromStdString(c.file["name"].get<std::string>());
    // Signed for the last path component, as that is the name the file is saved under:
    // "../escape.tar.gz" is signed as "escape.tar.gz". The raw name is put back afterwards, so the
    // download has to do the cutting.
    r.file = entry(name.section('/', -1));
    r.file["name"] = c.file["name"];
    std::string url = c.file["url"].get<std::string>();
    // Paths are completed with the server's address; the absolute address stays as it is.
    if (url[0] == '/') url = server.base().toStdString() + url;
    r.file["url"] = url;
    QString error;
    const auto [ok, message] = download(r, inside, &error);
    if (std::string(c.error).empty()) {
      // Only the last component is used, inside the updates folder.
      EXPECT_TRUE(ok) << message.toStdString();
      EXPECT_TRUE(QFileInfo::exists(inside + "/escape.tar.gz"));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    }
  }
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList{"updates"});
}

TEST_F(UpdateServerTest, UpdateWindowShowsTheRefusal) {
  // The angle brackets must appear in the notes as text and not as markup. The entry for 1.0.39,
  // the running version, must be left out.
  answer(200, "1.0.40", {{platformName().toStdString(), entry()}},
         json::array({{{"version", "1.0.40"}, {"en", {"<new>"}}}, {{"version", "1.0.39"}}}));
  runCheck(false);
  // Made with the accepted key but over another text, so the download itself succeeds and the
  // refusal comes from the signature check.
  state().release->file["signature"] =
      test::signWithKey("something else", test::testKeyPath()).toStdString();
  showWindow();
  QWidget* window = windows().updateWindow;
  ASSERT_TRUE(window);
  showWindow();  // only raises
  EXPECT_EQ(window, windows().updateWindow.data());
  EXPECT_TRUE(window->findChild<QTextBrowser*>()->toHtml().contains("&lt;new&gt;"));
  EXPECT_FALSE(window->findChild<QTextBrowser*>()->toPlainText().contains("1.0.39"));
  ASSERT_TRUE(clickModalButton(*window, "Update and Restart"));
  auto* status = window->findChild<QLabel*>("updateStatus");
  ASSERT_TRUE(test::waitFor([&] { return status->text().contains("not signed"); }))
      << status->text().toStdString();
  // Finding the button usable again shows that a refused package does not leave the window stuck.
  EXPECT_TRUE(clickModalButton(*window, "Later"));  // buttons restored
  test::processPending();
}

TEST_F(UpdateServerTest, WhatsNewRefreshKeepsTheScrollPosition) {
  json notes = json::array();
  // Sixty releases, newest first, make the text longer than the view, so there is something to
  // scroll.
  for (int i = 60; i >= 1; --i)
    notes.push_back({{"version", QString("1.0.%1").arg(i).toStdString()},
                     {"en", {"change one", "change two", "change three"}}});
  test::writeFile(data.path() + "/changelog.json", QByteArray::fromStdString(notes.dump()));
  // With this answer a check started by the window cannot replace the notes written above.
  answer(404, "");
  showChangelog();
  QWidget* window = windows().whatsNewWindow;
  ASSERT_TRUE(window);
  auto* view = window->findChild<QTextBrowser*>("whatsNewNotes");
  EXPECT_TRUE(view->toPlainText().contains("Brivane 1.0.60"));
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
  const int scrolled = view->verticalScrollBar()->value();
  // At position 0 the comparison after the refresh would prove nothing.
  ASSERT_GT(scrolled, 0);
  ASSERT_TRUE(state().refreshWhatsNew);
  state().refreshWhatsNew();
  EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
  window->close();
  test::processPending();
  // Processing events does not by itself guarantee that deferred deletions run, so they are sent
  // explicitly. Only when the window is really gone can the test see that its refresh hook went
  // with it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(state().refreshWhatsNew);
  // Lets a check that is still running finish before TearDown stops the server and resets the
  // state.
  test::waitFor([] { return !state().inFlight; }, 10000);
}

}  // namespace
}  // namespace brv::updater

namespace brv::updater {
namespace {

TEST_F(UpdateServerTest, StatusLabelAndInstallReport) {
  QLabel label;
  // Points at a local widget, so it has to be cleared before the test returns.
  windows().label = &label;
  statusLabel();
  EXPECT_EQ(label.text(), "<span style='color:#8A939C'>Brivane 1.0.39</span>");
  EXPECT_EQ(label.toolTip(), "Brivane is up to date");
  Release odd;
  // The version comes from the server and goes into rich text, so the markup must arrive escaped
  // in the label.
  odd.version = "1.0.40<b>";
  state().release = odd;
  statusLabel();
  EXPECT_TRUE(label.text().endsWith("&#9679; Update available: 1.0.40&lt;b&gt;</a>"));
  EXPECT_EQ(label.toolTip(), "A newer Brivane is available: click to see what changed and update");

  reportInstall("ok");
  EXPECT_EQ(label.text(), "<span style='color:#7CD992'>Updated to 1.0.39</span>");
  // Two boxes for four reports: "ok" changes the label and the empty text shows nothing. The code
  // is what follows the colon, so "failed:1" gives 1 and a bare "failed" leaves it blank.
  test::ModalAnswers boxes({test::closeIt(), test::closeIt()});
  reportInstall("");
  reportInstall("failed:1");
  reportInstall("failed");
  ASSERT_EQ(boxes.count(), 2);
  EXPECT_TRUE(boxes.seen[0].contains("(install exit code 1)")) << boxes.seen[0].toStdString();
  EXPECT_TRUE(boxes.seen[1].contains("(install exit code )"));
  windows().label = nullptr;
  reportInstall("ok");  // no label: nothing
  EXPECT_EQ(boxes.count(), 2);
}

TEST_F(UpdateServerTest, UpdateWindowWithoutReleaseChecksInstead) {
  answer(200, "1.0.40", {{platformName().toStdString(), entry()}});
  showWindow();
  // With no release to show, the request starts at once and the window opens only when the answer
  // brings one.
  EXPECT_TRUE(state().inFlight);
  EXPECT_TRUE(windows().updateWindow.isNull());
  ASSERT_TRUE(test::waitFor([] { return !windows().updateWindow.isNull(); }));
  EXPECT_EQ(windows().updateWindow->windowTitle(), "Brivane Update");
  windows().updateWindow->close();
  test::processPending();
}

}  // namespace
}  // namespace brv::updater
