// The XML state document is built once per state change and shared by every
// reader; text queries run on its tree.
#include <gtest/gtest.h>

#include "net/api.h"
#include "net/state_doc.h"
#include "net_test_env.h"

using namespace brv;

namespace {
struct StateDocTest : test::NetTest {};
}  // namespace

TEST_F(StateDocTest, StateDocumentIsBuiltOncePerChange) {
  addInput("a", "One");
  store.touch();
  const std::uint64_t before = net::stateDocBuilds();
  const std::string xml = net::api::xml();
  EXPECT_EQ(net::api::xmlText("zaro/inputs/input/@title"), "One");
  EXPECT_EQ(net::api::xmlText("zaro/nothing"), std::nullopt);
  EXPECT_EQ(net::api::xml(), xml);
  EXPECT_EQ(net::currentStateDoc(), net::currentStateDoc());
  EXPECT_EQ(net::stateDocBuilds(), before + 1);

  store.update([](ProductionState& p) { p.inputs[0].title = "Two"; }, false);
  EXPECT_EQ(net::api::xmlText("zaro/inputs/input/@title"), "Two");
  EXPECT_EQ(net::stateDocBuilds(), before + 2);
  store.updateSettings([](AppSettings& s) { s.audioOutputs.buses.A.device = "default"; });
  EXPECT_NE(net::api::xml().find("<BusA"), std::string::npos);
  EXPECT_EQ(net::stateDocBuilds(), before + 3);
}

TEST_F(StateDocTest, RecordingDurationMovesWithTheClock) {
  // The recording started long ago: the document's duration follows the
  // clock, not only the store's changes.
  store.production.outputStatus.recording = true;
  store.production.outputStatus.recordingStart = 1000.0;
  store.touch();
  const std::string first = *net::api::xmlText("zaro/recording/@duration");
  EXPECT_GT(std::stoll(first), 1000000);
  test::waitFor([&] { return *net::api::xmlText("zaro/recording/@duration") != first; }, 3000);
  EXPECT_NE(*net::api::xmlText("zaro/recording/@duration"), first);
}
