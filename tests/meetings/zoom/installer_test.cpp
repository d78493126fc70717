// The plug-in offer and installer: the offer's reading, the version order,
// and packages that must pass the package checks and unpack inside their
// staging folder before the installed plug-in is touched.
#include <zip.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "../../updater/package_signing.h"
#include "app/paths.h"
#include "meetings/zoom/plugin_offer.h"
#include "meetings/zoom/ui/zoom_windows.h"
#include "test_support.h"
#include "ui/kit/window.h"
#include "web_standin.h"

namespace brv::zoom {
namespace {

// Where the packages carry their executable. A ZIP without this entry, like the readme one below,
// is not taken for the plug-in.
const char* kExe = "Brivane Zoom.app/Contents/MacOS/Brivane Zoom";

QString testKey() { return QString(BRV_SOURCE_DIR) + "/tests/updater/data/update-test-key.pem"; }

// The link flag defaults to false, so an ordinary file is written as just {name, content}.
struct Entry {
  std::string name;
  std::string content;
  bool link = false;
};

// Writes a ZIP of the entries (executable files, or links whose content is
// the target).
QByteArray makeZip(const QString& path, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const Entry& e : entries) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it when the archive is
    // closed, so the entries have to live until zip_close.
    zip_source_t* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // The upper 16 bits of the external attributes hold the Unix mode: 0120777 marks a symbolic
    // link, 0100755 a regular file with the execute bits set. Without the mode an unpacker could
    // neither recreate the link nor make the script runnable.
    const zip_uint32_t mode = e.link ? (0120777u << 16) : (0100755u << 16);
    zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, mode);
  }
  // The archive is written to disk here, so the bytes can be read back only after this call.
  zip_close(archive);
  return brv::test::readFile(path);
}

std::string pluginScript(const char* version) {
  return std::string("#!/bin/sh\necho '{\"plugin\":\"") + version + "\",\"sdk\":\"\"}'\n";
}

// Signs the bytes and passes the entry through readOffer, so the tests install from an offer read
// the way a server's answer is. The offered version is 2.0.0 even where the packed script reports
// 3.0.0. With sign false the signature is removed afterwards and the rest of the entry stays, so
// the missing signature is the one thing wrong.
PluginOffer offerFor(const QByteArray& bytes, const QString& name, bool sign = true) {
  nlohmann::json entry =
      brv::test::signedEntry(bytes, name, "http://127.0.0.1:1/" + name, testKey());
  if (!sign) entry.erase("signature");
  const nlohmann::json answer = {
      {"plugins", {{"zoom", {{"version", "2.0.0"}, {pluginPlatform(), entry}}}}}};
  PluginOffer offer = readOffer(200, answer, "");
  // Set by hand because the test key counts only for a loopback offer: the same kind of offer with
  // this flag off is refused as unsigned at the end of the first installer test.
  offer.loopback = true;
  return offer;
}

TEST(ZoomOffer, ReadingAndVersions) {
  EXPECT_EQ(
      readOffer(200, {{"plugins", {{"zoom", {{"version", "1"}, {"macos-x64", {{"url", "x"}}}}}}}},
                "")
          .error,
      "The Brivane server has no Zoom Plugin for this computer yet");
  EXPECT_EQ(readOffer(503, {}, "").error, "The Brivane server answered 503");
  EXPECT_EQ(readOffer(0, {}, "refused").error, "No answer from the Brivane server: refused");
  // Values that need tidying: the digest is read in lower case, the size comes as a floating-point
  // number and is read as 12, and the folder part of the name is dropped so that a server cannot
  // choose where the file goes.
  const nlohmann::json good = {{"plugins",
                                {{"zoom",
                                  {{"version", "1.4.0"},
                                   {pluginPlatform(),
                                    {{"url", "https://x/a.zip"},
                                     {"sha256", "ABC"},
                                     {"size", 12.0},
                                     {"name", "../a.zip"}}}}}}}};
  const PluginOffer offer = readOffer(200, good, "");
  EXPECT_EQ(offer.version, "1.4.0");
  EXPECT_EQ(offer.sha256, "abc");
  EXPECT_EQ(offer.size, 12);
  EXPECT_EQ(offer.name, "a.zip") << "a bare file name";
  struct Case {
    const char* installed;
    const char* offered;
    bool newer;
  } cases[] = {{"1.2", "1.2.0", false},
               {"1.9.0", "1.10.0", true},
               {"1.2.0", "1.2.0.1", true},
               {"1.x.3", "1.0.3", false},
               {"2.0.0", "1.9.9", false}};
  for (const Case& c : cases) EXPECT_EQ(versionNewer(c.installed, c.offered), c.newer) << c.offered;
}

// Gives each test an empty data folder, so nothing is installed at its start. The packages lie in
// a second folder, apart from what the installer writes. The plug-in's capabilities are cached in
// the process, so they are reset before and after each test.
class ZoomInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(data_.path());
    // The variable names a plug-in to use in place of the installed one, so a value left in the
    // environment would hide what these tests install.
    qunsetenv("BRV_ZOOM_PLUGIN");
    resetPluginCaps();
    resetPluginOfferForTests();  // the window asks this test's server
  }
  void TearDown() override { resetPluginCaps(); }
  QString zip(const char* name) { return work_.filePath(name); }
  // Turns the callback of install() into a return value: an empty string is success, any other
  // text the error shown to the user. "none" means no answer came within 30 seconds, and it equals
  // none of the expected results.
  QString installAndWait(const QString& path, const PluginOffer& offer) {
    QObject context;
    QString result = "none";
    install(path, offer, &context, [&](QString e) { result = e; });
    brv::test::waitFor([&] { return result != "none"; }, 30000);
    return result;
  }
  QTemporaryDir data_, work_;
};

TEST_F(ZoomInstaller, InstallsASignedPluginAndRefusesBadPackagesLeavingItUntouched) {
  // The installed version 2.0.0 is the mark for the rest of the test: the packages to be refused
  // carry 3.0.0 where they hold a plug-in, so a wrong install would show in the version.
  const QByteArray good = makeZip(zip("good.zip"), {{kExe, pluginScript("2.0.0")}});
  EXPECT_EQ(installAndWait(zip("good.zip"), offerFor(good, "good.zip")), "");
  EXPECT_TRUE(pluginCaps().installed);
  EXPECT_EQ(pluginCaps().plugin, "2.0.0");
  EXPECT_TRUE(QFileInfo::exists(zip("good.zip"))) << "a picked file stays";

  // Each case is wrong in one way, so the error tells which check refused it. In "link out" the
  // link lies one folder deep: the first ".." of its target reaches the top of the staging folder
  // and the other three climb above it.
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    bool damage, sign;
    const char* error;
  } cases[] = {
      {"wrong digest",
       {{kExe, pluginScript("3.0.0")}},
       true,
       true,
       "The download is damaged (size or SHA-256 differs): try again."},
      {"no signature",
       {{kExe, pluginScript("3.0.0")}},
       false,
       false,
       "The Zoom Plugin is not signed by Brivane: it was not installed."},
      {"parent entry",
       {{kExe, pluginScript("3.0.0")}, {"../x", "x"}},
       false,
       true,
       "Unpacking failed: the entry \"../x\" lies outside the plug-in folder"},
      {"absolute entry",
       {{kExe, pluginScript("3.0.0")}, {"/tmp/x", "x"}},
       false,
       true,
       "Unpacking failed: the entry \"/tmp/x\" lies outside the plug-in folder"},
      {"link out",
       {{kExe, pluginScript("3.0.0")}, {"Brivane Zoom.app/lib", "../../../..", true}},
       false,
       true,
       "Unpacking failed: the link \"Brivane Zoom.app/lib\" leads outside the plug-in folder"},
      {"no plug-in",
       {{"readme.txt", "hello"}},
       false,
       true,
       "This ZIP is not the Zoom Plugin for Brivane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray bytes = makeZip(zip("bad.zip"), c.entries);
    PluginOffer offer = offerFor(bytes, "bad.zip", c.sign);
    // The offer is made and signed for one byte more than the file has. Its signature is therefore
    // valid, and the size and digest are what fail.
    if (c.damage) offer = offerFor(bytes + "x", "bad.zip");
    EXPECT_EQ(installAndWait(zip("bad.zip"), offer), c.error);
    // Without the reset the next line would compare the cached answer and not ask the plug-in on
    // disk again.
    resetPluginCaps();
    EXPECT_EQ(pluginCaps().plugin, "2.0.0") << "the installed plug-in is untouched";
    EXPECT_FALSE(QFileInfo::exists(pluginFolder() + ".new"));
    EXPECT_FALSE(QFileInfo::exists(data_.filePath("x")));
  }
  // Without a release key a real server's offer is refused as unsigned.
  const QByteArray next = makeZip(zip("next.zip"), {{kExe, pluginScript("3.0.0")}});
  PluginOffer remote = offerFor(next, "next.zip");
  remote.loopback = false;
  EXPECT_EQ(installAndWait(zip("next.zip"), remote),
            "The Zoom Plugin is not signed by Brivane: it was not installed.");
}

// The package passes the digest, signature and unpacking checks, but its script names an
// interpreter that does not exist, so the fault shows only when the plug-in is started. The first
// install is asserted because there must be an older plug-in to go back to.
TEST_F(ZoomInstaller, APluginThatDoesNotAnswerIsSwappedBack) {
  const QByteArray good = makeZip(zip("good.zip"), {{kExe, pluginScript("2.0.0")}});
  ASSERT_EQ(installAndWait(zip("good.zip"), offerFor(good, "good.zip")), "");
  const QByteArray broken = makeZip(zip("broken.zip"), {{kExe, "#!/nonexistent/shell\n"}});
  EXPECT_EQ(installAndWait(zip("broken.zip"), offerFor(broken, "broken.zip")),
            "The plug-in does not start on this computer");
  resetPluginCaps();
  EXPECT_EQ(pluginCaps().plugin, "2.0.0");
}

TEST_F(ZoomInstaller, TheWindowDownloadsTheOfferAndInstallsIt) {
  test::WebStandin web;
  QDir().mkpath(web.folder() + "/files");
  const QString name = "Brivane-Zoom-Plugin-2.0.0.zip";
  const QByteArray bytes =
      makeZip(web.folder() + "/files/" + name, {{kExe, pluginScript("2.0.0")}});
  const nlohmann::json entry =
      brv::test::signedEntry(bytes, name, web.base() + "/files/" + name, testKey());
  // The offer has to be in the served folder before the window opens, since the window asks for
  // it.
  brv::test::writeFile(
      web.folder() + "/offer.json",
      QByteArray::fromStdString(
          nlohmann::json{{"plugins", {{"zoom", {{"version", "2.0.0"}, {pluginPlatform(), entry}}}}}}
              .dump()));
  openPluginInstaller();
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Zoom Plugin for Brivane") window = w;
  ASSERT_TRUE(window);
  // Looks the labels up anew on each call, so the waits below also see labels the window creates
  // later.
  auto labelWith = [&](const QString& text) {
    for (QLabel* l : window->findChildren<QLabel*>())
      if (l->text().contains(text)) return true;
    return false;
  };
  ASSERT_TRUE(brv::test::waitFor([&] { return labelWith("available: 2.0.0"); }));
  QPushButton* first = nullptr;
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == "Download and Install") first = b;
  ASSERT_TRUE(first && first->isEnabled());
  first->click();
  ASSERT_TRUE(brv::test::waitFor([&] { return labelWith("The Zoom Plugin is installed"); }, 30000));
  EXPECT_EQ(pluginCaps().plugin, "2.0.0");
  // A downloaded package is the installer's own and goes after the install, unlike the picked file
  // in the first test, which stays.
  EXPECT_FALSE(QFileInfo::exists(data_.filePath("plugins/" + name))) << "the download is removed";
  // Closed, the window is deleted once the deferred deletes run (no event
  // loop runs here to do it): the next test that opens it gets a new one.
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(installerWindow(), nullptr);
}

}  // namespace
}  // namespace brv::zoom
