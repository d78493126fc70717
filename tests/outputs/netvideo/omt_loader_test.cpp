// The process's load is forgotten where a test needs a first load of its own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QFile>
#include <QTemporaryDir>

#include "outputs/netvideo/omt/omt_loader.h"
#include "omt_fixture.h"

using namespace brv;

namespace {

// A file with the library's name that is no library.
std::string brokenLibrary(const QTemporaryDir& dir) {
  const QString path = dir.path() + "/libomt.so";
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("not a shared library");
  return path.toStdString();
}

bool companionLoadedFirst() {
  void* h = dlopen((test::omtStandinDir() + "/libomt.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  auto fn = reinterpret_cast<bool (*)()>(dlsym(h, "brv_standin_omt_companion"));
  const bool loaded = fn && fn();
  dlclose(h);
  return loaded;
}

}  // namespace

TEST(OmtLoader, NothingInstalledGivesTheNotFoundText) {
  unsetenv("OMT_RUNTIME_DIR");
  omt::resetForTests();
  const std::vector<std::string> folders = omt::candidateFolders();
  ASSERT_EQ(folders.size(), 3u);  // resources/omt, ../lib, /usr/local/lib
  EXPECT_EQ(folders.back(), "/usr/local/lib");
  EXPECT_EQ(omt::lib(), nullptr);
  const omt::Status s = omt::status();
  EXPECT_FALSE(s.loaded);
  EXPECT_EQ(s.error, "OMT library (libomt.so) not found");
  EXPECT_TRUE(s.path.empty());
  // Remembered: a library that appears later is not looked for.
  setenv("OMT_RUNTIME_DIR", test::omtStandinDir().c_str(), 1);
  EXPECT_EQ(omt::lib(), nullptr);
  unsetenv("OMT_RUNTIME_DIR");
}

// A broken file in an earlier folder does not stop the walk; the companion
// is opened into the global scope before the library.
TEST(OmtLoader, BrokenThenGoodLoadsTheGoodOne) {
  QTemporaryDir broken, empty;
  brokenLibrary(broken);
  omt::Lib table;
  const omt::Status s =
      omt::loadFrom({empty.path().toStdString(), broken.path().toStdString(), test::omtStandinDir()}, table);
  ASSERT_TRUE(s.loaded) << s.error;
  EXPECT_EQ(s.path, test::omtStandinDir() + "/libomt.so");
  EXPECT_TRUE(s.error.empty());
  EXPECT_TRUE(companionLoadedFirst());
  EXPECT_NE(table.send_getvideostatistics, nullptr);
  EXPECT_NE(table.receive, nullptr);
}

TEST(OmtLoader, Outcomes) {
  QTemporaryDir broken;
  const std::string brokenPath = brokenLibrary(broken);
  struct Case {
    std::vector<std::string> folders;
    bool loaded;
    std::string error;  // a prefix
  } cases[] = {
      {{broken.path().toStdString()}, false, brokenPath + ": "},
      // The first openable library decides, even when a good one follows.
      {{test::omtStandinDir("omt-partial"), test::omtStandinDir()}, false,
       "Incompatible libomt (" + test::omtStandinDir("omt-partial") +
           "/libomt.so), missing omt_receive_settally, omt_send"},
      {{test::omtStandinDir("omt-minimal")}, true, ""},
      {{}, false, "OMT library (libomt.so) not found"},
  };
  for (const Case& c : cases) {
    omt::Lib table;
    const omt::Status s = omt::loadFrom(c.folders, table);
    EXPECT_EQ(s.loaded, c.loaded) << c.error;
    EXPECT_EQ(s.error.rfind(c.error, 0), 0u) << s.error;
    if (c.loaded) {
      EXPECT_EQ(table.send_connections, nullptr);
      EXPECT_EQ(table.receive_getvideostatistics, nullptr);
      EXPECT_NE(table.send, nullptr);
    }
  }
}

TEST(OmtLoader, QualityCodes) {
  const std::pair<const char*, int> cases[] = {{"Low", 1},     {"Medium", 50}, {"High", 100}, {"Default", 0},
                                               {"", 0},        {"medium", 0},  {"HIGH", 0}};
  for (const auto& [name, code] : cases) EXPECT_EQ(omt::qualityOf(name), code) << name;
}
