/*
 * Starts and stops the external outputs through the Outputs singleton and checks what they leave
 * behind: UDP entries, renderer calls, virtual camera commands and the status flag. Each test
 * fills settings through out(), calls startExternal and compares the result; a start that throws
 * must leave External off. Outputs, Store and the renderer registry outlive a test, so the fixture
 * resets what it uses around each one.
 */
#include <gtest/gtest.h>

#include "app/store.h"
#include "outputs/external/external_registry.h"
#include "outputs/manager/outputs.h"
#include "state/api_error.h"
#include "test_support.h"

using brv::ApiError;
using brv::ExternalOutput;
using brv::ExternalRendererRegistry;
using brv::Outputs;
using brv::Store;

namespace {

class External : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& o = Outputs::get();
    o.stopExternal();
    calls.clear();
    // Stands in for the real camera commands. Each call is recorded before the outcome is decided,
    // so refused ones show up too: with failingCamera "1", the command for camera 1 is listed and
    // then fails with "camera 1 is busy".
    o.hooks.tryFunction = [this](const std::string& name, const std::string& value, std::string* error) {
      calls.push_back(name + " " + value);
      if (value == failingCamera) {
        if (error) *error = "camera " + value + " is busy";
        return false;
      }
      return true;
    };
    Store::get().settings.external.outputs.assign(5, ExternalOutput{});
    // The camera flags in here decide which cameras a start leaves alone, so they must not carry
    // over.
    Store::get().production.outputStatus = {};
  }
  void TearDown() override {
    Outputs::get().stopExternal();
    Outputs::get().hooks.viewKind = nullptr;
    // A test's renderer entries hold lambdas that refer to its local variables, so they must not
    // stay for the next test.
    ExternalRendererRegistry::entries().clear();
    brv::test::waitFor([] { return Outputs::get().stopping().empty(); }, 5000);
  }
  // The index is not checked; SetUp makes five outputs, so i must be 0 to 4.
  static ExternalOutput& out(int i) { return Store::get().settings.external.outputs[static_cast<size_t>(i)]; }
  static bool logged(const std::string& text) {
    const auto& log = Outputs::get().log();
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::vector<std::string> calls;
  std::string failingCamera;
};

}  // namespace

TEST_F(External, FourUdpOutputsOnPorts5000To5003) {
  // All five are switched on, yet only the first four get an entry.
  for (int i = 0; i < 5; ++i) {
    out(i).udp = true;
    out(i).useStreaming = false;
  }
  // A size that is too small or cannot be read becomes 1280x720, and odd numbers are cut to even
  // ones: 1921x1081 gives 1920x1080.
  out(0).size = "100x8";
  out(1).size = "wide";
  out(2).size = "1921x1081";
  auto& o = Outputs::get();
  o.startExternal();
  const auto ext = o.entriesOf("external");
  ASSERT_EQ(ext.size(), 4u);
  const char* sizes[] = {"1280x720", "1280x720", "1920x1080", "1280x720"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ext[static_cast<size_t>(i)]->index, i);
    EXPECT_EQ(ext[static_cast<size_t>(i)]->target, "udp://127.0.0.1:" + std::to_string(5000 + i));
    EXPECT_EQ(ext[static_cast<size_t>(i)]->resolution, sizes[i]);
    EXPECT_EQ(ext[static_cast<size_t>(i)]->codec, "H264 MPEG-TS");
    EXPECT_EQ(ext[static_cast<size_t>(i)]->viewName, "External " + std::to_string(i + 1));
  }
  EXPECT_EQ(ext[0]->name, "External Output");
  EXPECT_EQ(ext[1]->name, "External 2");
  EXPECT_TRUE(logged("External Output: MPEG-TS to udp://127.0.0.1:5000"));
  EXPECT_TRUE(Store::get().production.outputStatus.external);
  // A changed setting tells an ignored start from a restart, which would no longer bring up all
  // four.
  out(3).udp = false;
  o.startExternal();  // on already: nothing changes
  EXPECT_EQ(o.entriesOf("external").size(), 4u);
  o.stopExternal();
  EXPECT_TRUE(o.entriesOf("external").empty());
  EXPECT_FALSE(Store::get().production.outputStatus.external);
}

TEST_F(External, RenderersAndNothingConfigured) {
  auto& o = Outputs::get();
  // Nothing set up: refused with the reason, and External stays off.
  try {
    o.startExternal();
    FAIL() << "started with nothing set up";
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(),
                 "External: no tab plays anything (Settings ▸ External Output: External Renderer, "
                 "Brivane Video / Streaming, MPEG-TS over UDP)");
  }
  EXPECT_FALSE(o.externalOn());
  EXPECT_FALSE(Store::get().production.outputStatus.external);

  out(0).renderer = true;
  // No registered renderer accepts this id, so the start is refused before anything runs.
  out(0).device = "decklink:1";
  try {
    o.startExternal();
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "External: device not available: decklink:1");
  }
  EXPECT_FALSE(o.externalOn());

  std::vector<std::string> renderer;
  // Accepts ids that begin with "card:". Output 0 starts and output 1 refuses with its own error
  // text.
  ExternalRendererRegistry::add({nullptr, [](const std::string& id) { return id.rfind("card:", 0) == 0; },
                                 [&](int i, const ExternalOutput&, std::string& error) {
                                   if (i == 1) {
                                     error = "no signal";
                                     return false;
                                   }
                                   renderer.push_back("start " + std::to_string(i));
                                   return true;
                                 },
                                 [&](int i) { renderer.push_back("stop " + std::to_string(i)); }, nullptr});
  out(0).device = "card:a";
  out(1).renderer = true;
  out(1).device = "card:b";
  try {
    o.startExternal();
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "External 2: no signal");
  }
  // Output 0 is stopped again because output 1 failed. Output 1 gets no stop, as it never started.
  EXPECT_EQ(renderer, (std::vector<std::string>{"start 0", "stop 0"}));
}

TEST_F(External, VirtualCamerasAndAFailedStartStopsWhatItStarted) {
  auto& o = Outputs::get();
  out(0).videoStreaming = true;
  out(1).videoStreaming = true;
  // The second flag marks camera 2 as on. Flags count from 0 and the commands from 1, so only
  // "StartVirtualCamera 1" is expected.
  Store::get().production.outputStatus.virtualCameras = {false, true, false, false};
  o.startExternal();
  EXPECT_EQ(calls, std::vector<std::string>{"StartVirtualCamera 1"}) << "camera 2 was on already";
  o.stopExternal();
  EXPECT_EQ(calls.back(), "StopVirtualCamera 1");

  // Only failures: External stays off.
  calls.clear();
  failingCamera = "1";
  out(1).videoStreaming = false;
  try {
    o.startExternal();
    FAIL();
  } catch (const ApiError& e) {
    // The text set by the hook reaches the caller unchanged, without an output name in front.
    EXPECT_STREQ(e.what(), "camera 1 is busy");
  }
  EXPECT_FALSE(o.externalOn());

  // A UDP output that cannot start takes down the camera and the UDP
  // output started before it.
  calls.clear();
  failingCamera.clear();
  out(0).udp = true;
  out(1).udp = true;
  // Throws for the second view only, so camera 1 and the first UDP output are already running when
  // the start fails.
  o.hooks.viewKind = [](const std::string& name, int) -> brv::ViewKind {
    if (name == "External 2") throw ApiError("no such view");
    return {};
  };
  EXPECT_THROW(o.startExternal(), ApiError);
  EXPECT_TRUE(o.entriesOf("external").empty());
  // The stop after the start shows that the camera was really switched off again, not just
  // forgotten.
  EXPECT_EQ(calls, (std::vector<std::string>{"StartVirtualCamera 1", "StopVirtualCamera 1"}));
  EXPECT_FALSE(o.externalOn());
  EXPECT_FALSE(Store::get().production.outputStatus.external);
}
