// Each test starts from a loader that has not loaded yet.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "outputs/netvideo/ndi/ndi_loader.h"
#include "standin_fixture.h"

using namespace brv;

namespace {

void clearRuntimeVariables() {
  unsetenv("NDI_RUNTIME_DIR_V6");
  unsetenv("NDI_RUNTIME_DIR_V5");
  unsetenv("BRV_STANDIN_NDI_INIT_FAIL");
  ndi::resetForTests();
}

// A file with the runtime's name that is no library.
QString brokenRuntime(const QTemporaryDir& dir) {
  const QString path = dir.path() + "/libndi.so.6";
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("not a shared library");
  return path;
}

}  // namespace

TEST(NdiLoader, NothingInstalledGivesTheNotFoundText) {
  clearRuntimeVariables();
  setenv("NDI_RUNTIME_DIR_V6", "", 1);  // empty: ignored
  for (const std::string& path : ndi::candidatePaths()) EXPECT_NE(path.rfind("/libndi", 0), 0u) << path;
  EXPECT_EQ(ndi::candidatePaths().size(), 6u);  // resources/ndi and the two system folders, .6 and .5
  EXPECT_EQ(ndi::lib(), nullptr);
  const ndi::Status s = ndi::status();
  EXPECT_FALSE(s.loaded);
  EXPECT_EQ(s.error, "NDI Runtime not found. Install NDI Tools / NDI Runtime from ndi.video.");
  EXPECT_TRUE(s.path.empty());
}

// A broken file earlier in the list does not stop the walk, and is not
// reported once a later runtime loads.
TEST(NdiLoader, BrokenCandidateThenAGoodOne) {
  clearRuntimeVariables();
  QTemporaryDir broken;
  brokenRuntime(broken);
  setenv("NDI_RUNTIME_DIR_V6", broken.path().toUtf8().constData(), 1);
  setenv("NDI_RUNTIME_DIR_V5", test::standinDir().c_str(), 1);
  ASSERT_NE(ndi::lib(), nullptr) << ndi::status().error;
  const ndi::Status s = ndi::status();
  EXPECT_TRUE(s.loaded);
  EXPECT_EQ(s.path, test::standinDir() + "/libndi.so.6");
  EXPECT_EQ(s.version, "Brivane stand-in 6.0");
  EXPECT_TRUE(s.error.empty());
  EXPECT_NE(ndi::lib()->recv_ptz_zoom, nullptr);
}

TEST(NdiLoader, OnlyABrokenCandidateReportsItsPathAndReason) {
  clearRuntimeVariables();
  QTemporaryDir broken;
  const std::string path = brokenRuntime(broken).toStdString();
  setenv("NDI_RUNTIME_DIR_V6", broken.path().toUtf8().constData(), 1);
  EXPECT_EQ(ndi::lib(), nullptr);
  const std::string error = ndi::status().error;
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  EXPECT_GT(error.size(), path.size() + 2);
}

TEST(NdiLoader, MissingRequiredEntryPointsAreNamed) {
  clearRuntimeVariables();
  setenv("NDI_RUNTIME_DIR_V6", test::standinDir("ndi-partial").c_str(), 1);
  EXPECT_EQ(ndi::lib(), nullptr);
  EXPECT_EQ(ndi::status().error, "Incompatible NDI runtime (" + test::standinDir("ndi-partial") +
                                     "/libndi.so.6), missing NDIlib_find_destroy, NDIlib_send_create");
}

// The outcome is remembered: a runtime that appears after a failed load is
// not found until the next start.
TEST(NdiLoader, FailingInitialiseIsReportedAndRemembered) {
  clearRuntimeVariables();
  setenv("NDI_RUNTIME_DIR_V6", test::standinDir().c_str(), 1);
  setenv("BRV_STANDIN_NDI_INIT_FAIL", "1", 1);
  EXPECT_EQ(ndi::lib(), nullptr);
  EXPECT_EQ(ndi::status().error, "NDIlib_initialize failed (CPU not supported?)");
  unsetenv("BRV_STANDIN_NDI_INIT_FAIL");
  EXPECT_EQ(ndi::lib(), nullptr);
  EXPECT_FALSE(ndi::status().loaded);
}
