// Scanning bundles in a child process: the test plug-ins, broken ones that
// crash, hang or exit, bundles refused before any child starts, the folder
// walk, moduleinfo.json, and the cache file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/vst3/module_loader.h"
#include "audio/vst3/scanner.h"
#include "vst3_fixture.h"

namespace brv::test {
namespace {

// Creates missing parent folders and replaces an existing file. A failed ASSERT leaves this helper
// but not the calling test, which goes on without the file.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(VstScan, TestPluginsAreListedAndBrokenOnesRecordedFailed) {
  VstHostSetup setup;
  struct Case {
    const char* bundle;
    bool ok;
    const char* error;  // beginning of the error
    const char* firstClass;
  };
  // Each name is a bundle built from test_plugin.cc with another kind. The exit code 3 in the last
  // message is the value GetPluginFactory passes to _exit.
  const std::vector<Case> cases = {
      {"BrivaneTestGain", true, "", "Brivane Test Gain"},
      {"BrivaneTestMono", true, "", "Brivane Test Mono"},
      {"BrivaneTestNoController", true, "", "Brivane Test NoController"},
      {"BrivaneTestCrash", false, "The plugin crashed while scanning", ""},
      {"BrivaneTestHang", false, "Timed out while scanning", ""},
      {"BrivaneTestExit3", false, "The scanner returned no result (exit code 3)", ""},
  };
  for (const Case& c : cases) {
    // The hanging one is given a short limit; the others a generous one, so
    // that a loaded machine still lets their child start and finish.
    const bool hangs = std::string(c.bundle) == "BrivaneTestHang";
    const vst::ScannedModule m = vst::scanModule(vstBundle(c.bundle), hangs ? 3000 : 60000);
    EXPECT_EQ(m.ok, c.ok) << c.bundle << ": " << m.error;
    // Only the time-out leaves the bundle without a verdict.
    EXPECT_EQ(m.pending, hangs) << c.bundle;
    EXPECT_EQ(m.method, "child") << c.bundle;
    // Compared in full, so a change anywhere in a message fails the test.
    EXPECT_EQ(m.error, c.error) << c.bundle;
    // Holds for failed bundles as well as for good ones.
    EXPECT_GT(m.mtime, 0) << c.bundle;
    if (c.ok) {
      // An ASSERT, because the lines below index classes[0], which is out of range on an empty
      // list.
      ASSERT_FALSE(m.classes.empty()) << c.bundle;
      EXPECT_EQ(m.classes[0].name, c.firstClass);
      EXPECT_EQ(m.classes[0].category, "Audio Module Class");
      // A class id has 16 bytes, written as two hex digits each.
      EXPECT_EQ(m.classes[0].uid.size(), 32u);
      EXPECT_TRUE(vst::isInsertEffect(m.classes[0]));
    }
  }
}

TEST(VstScan, BundlesThatCannotBeLoadedAreRefusedWithAReason) {
  VstHostSetup setup;
  const QString root = setup.dir.path();
  // A link loop, a 0-byte binary, a binary of another architecture, and a
  // name that is not UTF-8.
  QDir().mkpath(root + "/loop");
  // A points to B and B to A, so resolving either never reaches a real folder.
  ASSERT_EQ(symlink((root + "/B.vst3").toUtf8().constData(), (root + "/A.vst3").toUtf8().constData()), 0);
  ASSERT_EQ(symlink((root + "/A.vst3").toUtf8().constData(), (root + "/B.vst3").toUtf8().constData()), 0);
  writeFile(root + "/Empty.vst3/Contents/x86_64-linux/Empty.so", QByteArray());
  // A header that passes as an ELF shared library in all but the machine field at offset 18. The
  // refusal has to come from the machine check, not from an earlier one.
  QByteArray arm(64, '\0');
  // The literal is split because a hex escape takes in every hex digit that follows: joined, the E
  // would become part of the escape.
  arm.replace(0, 4, "\x7f" "ELF");
  arm[4] = 2;
  arm[5] = 1;
  arm[16] = 3;
  arm[18] = static_cast<char>(183);  // aarch64
  writeFile(root + "/Arm.vst3/Contents/x86_64-linux/Arm.so", arm);
  // The bytes ff and fe never occur in UTF-8. The path stays a std::string and goes to mkdir
  // directly, since a QString would not keep them unchanged.
  const std::string badName = root.toStdString() + "/Bad\xff\xfe.vst3";
  ASSERT_EQ(mkdir(badName.c_str(), 0755), 0);

  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {root.toStdString() + "/A.vst3", "the bundle is a broken link or a link loop"},
      {root.toStdString() + "/Empty.vst3", "the plugin binary is not a shared library"},
      {root.toStdString() + "/Arm.vst3", "the plugin binary is not for this machine"},
      {badName, "the bundle's name is not UTF-8"},
  };
  for (const Case& c : cases) {
    const vst::ScannedModule m = vst::scanModule(c.path, 3000);
    EXPECT_FALSE(m.ok) << c.path;
    EXPECT_EQ(m.error, c.error) << c.path;
  }
  // The in-process loader refuses them the same way.
  EXPECT_FALSE(vst::scanInProcess(root.toStdString() + "/Empty.vst3").ok);
  QFile::remove(root + "/A.vst3");
  QFile::remove(root + "/B.vst3");
  // Removed by its raw bytes, for the same reason it was created that way.
  rmdir(badName.c_str());
}

TEST(VstScan, FolderWalkFindsEachBundleOnceAndNotTooDeep) {
  VstHostSetup setup;
  const QString root = setup.dir.path() + "/walk";
  QString deep = root;
  // Builds d0 to d7, so Eight.vst3 lies below eight folders and must be found, while Nine.vst3
  // lies below nine and must not.
  for (int i = 0; i < 8; ++i) deep += "/d" + QString::number(i);
  QDir().mkpath(deep + "/Eight.vst3");
  QDir().mkpath(deep + "/d8/Nine.vst3");
  // Checks two rules at once: the extension matches in upper case too, and the walk does not go
  // into a bundle, so inner.vst3 is not listed.
  QDir().mkpath(root + "/Upper.VST3/Contents/inner.vst3");
  // The same folder is given twice, once with a trailing slash, along with an empty path; each
  // bundle must still come out once.
  const std::vector<std::string> found =
      vst::findModules({root.toStdString(), root.toStdString() + "/", ""});
  const std::vector<std::string> expected = {
      QDir::cleanPath(root + "/Upper.VST3").toStdString(),
      QDir::cleanPath(deep + "/Eight.vst3").toStdString()};
  // Compares the order as well: Upper.VST3 has to come before the bundle below d0.
  EXPECT_EQ(found, expected);
}

TEST(VstScan, ModuleInfoIsReadWithoutStartingAChild) {
  VstHostSetup setup;
  // With a scanner that does not exist, a good result can only have come from the JSON file.
  vst::setScanExecutableForTests("/nonexistent/scanner");
  const QString bundle = setup.dir.path() + "/Info.vst3";
  writeFile(bundle + "/Contents/Resources/moduleinfo.json", R"({
    // comments are allowed here
    "Factory Info": {"Vendor": "Maker"},
    "Classes": [
      {"Name": "No id", "Category": "Audio Module Class"},
      {"CID": "0123456789ABCDEF0123456789ABCDEF", "Name": "Delay", "Category": "Audio Module Class",
       "Sub Categories": ["Fx", "Delay"], "Version": "2.0"}
    ]})");
  const vst::ScannedModule m = vst::scanModule(bundle.toStdString(), 3000);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.method, "moduleinfo");
  // The class without a CID is dropped. The one that is left has no vendor of its own and takes
  // "Maker" from the factory info, and its sub category array is joined with "|".
  ASSERT_EQ(m.classes.size(), 1u);
  EXPECT_EQ(m.classes[0].vendor, "Maker");
  EXPECT_EQ(m.classes[0].subCategories, "Fx|Delay");
  // A syntax error sends the bundle to a child, which cannot start here.
  writeFile(bundle + "/Contents/Resources/moduleinfo.json", "{\"Classes\": [");
  const vst::ScannedModule unread = vst::scanModule(bundle.toStdString(), 3000);
  EXPECT_EQ(unread.method, "child");
  // Writing the binary makes it a bundle a child would scan; a child that
  // cannot start leaves it failed rather than loading it here.
  EXPECT_EQ(unread.error, "no plugin binary for x86_64-linux");
  // QFile::copy does not create folders, so the target folder has to exist first.
  QDir().mkpath(bundle + "/Contents/x86_64-linux");
  // The crashing plug-in is used on purpose: if the scan fell back to loading it in this process,
  // the test program itself would die. It is renamed to match the bundle, Info.vst3 and Info.so.
  QFile::copy(QString::fromStdString(vstBundle("BrivaneTestCrash")) +
                  "/Contents/x86_64-linux/BrivaneTestCrash.so",
              bundle + "/Contents/x86_64-linux/Info.so");
  const vst::ScannedModule notStarted = vst::scanModule(bundle.toStdString(), 3000);
  EXPECT_FALSE(notStarted.ok);
  EXPECT_EQ(notStarted.error, "The scanner could not be started");
}

TEST(VstScan, InsertEffectsAreAudioModulesThatAreNotOnlyInstruments) {
  struct Case {
    const char* category;
    const char* sub;
    bool insert;
  };
  // "Fx|Instrument" counts as an effect because Fx is present, and an empty list is accepted too.
  // A controller class is refused for its category even though its sub category is Fx.
  for (const Case& c : std::vector<Case>{{"Audio Module Class", "Instrument|Synth", false},
                                         {"Audio Module Class", "Fx|Instrument", true},
                                         {"Audio Module Class", "", true},
                                         {"Component Controller Class", "Fx", false}}) {
    vst::ScannedClass sc;
    sc.category = c.category;
    sc.subCategories = c.sub;
    EXPECT_EQ(vst::isInsertEffect(sc), c.insert) << c.category << " " << c.sub;
  }
}

TEST(VstCache, RoundTripsAndIgnoresFilesThatAreNotACache) {
  VstHostSetup setup;
  vst::ScannedModule m;
  m.path = "/p/X.vst3";
  m.mtime = 42;
  m.ok = true;
  m.method = "child";
  // Filled by position, so the order of the members of ScannedClass matters here.
  m.classes.push_back({"X", "V", "0123456789ABCDEF0123456789ABCDEF", "Audio Module Class", "Fx", "1", "3"});
  vst::saveCache({m});
  // The path need not exist on disk: loading returns the entry as it was saved.
  EXPECT_EQ(vst::loadCache(), std::vector<vst::ScannedModule>{m});

  const QString path = QString::fromStdString(vst::cachePath());
  // Not JSON, an array at the top, modules of the wrong type, and 50 MiB of blanks before a valid
  // empty object. Each must read as an empty cache and not throw.
  for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[1,2]"),
                                QByteArray(R"({"modules": 3})"),
                                QByteArray(50 * 1024 * 1024, ' ') + "{}"}) {
    writeFile(path, bad);
    // Shows just the first 20 bytes, so the 50 MiB case does not flood the log.
    EXPECT_TRUE(vst::loadCache().empty()) << bad.left(20).toStdString();
  }
  // Bad entries are skipped one by one without losing the rest: the 5 is not a module and the 1 is
  // not a class. The missing modification time reads as 0.
  writeFile(path, R"({"version": 2, "modules": [{"path": "/a.vst3", "classes": [1, {"name": "n"}]}, 5]})");
  const auto read = vst::loadCache();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].mtime, 0);
  ASSERT_EQ(read[0].classes.size(), 1u);
  EXPECT_EQ(read[0].classes[0].name, "n");
}

}  // namespace
}  // namespace brv::test
