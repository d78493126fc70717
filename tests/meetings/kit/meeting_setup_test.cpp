// The meeting setup every meeting input carries: how a stored bit rate is
// read, and which input's stored setup a key finds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/store.h"
#include "engine/engine_test_support.h"
#include "meetings/kit/meeting_inputs.h"
#include "meetings/kit/meeting_setup.h"

namespace brv::meet {
namespace {

TEST(MeetKitSetup, BitRateReadingKeepsTheRange) {
  struct Row {
    const char* kbps;
    int whole, any;
  };
  const Row rows[] = {
      {"2500", 2500, 2500},
      {"50", 200, 200},
      {"-7", 200, 200},
      {"9000", 4000, 4000},
      {"2500.7", 1500, 2500},
      {"4294967496", 4000, 4000},  // past 32 bits: held at the top, not wrapped to a small rate
      {"18446744073709551615", 4000, 4000},
      {"-9223372036854775808", 200, 200},
      {"1e30", 1500, 4000},
      {"\"fast\"", 1500, 1500},
      {"true", 1500, 1500},
  };
  for (const Row& r : rows) {
    const auto stored = nlohmann::json::parse(std::string(R"({"kbps":)") + r.kbps + "}");
    MeetingSetup whole, any;
    readSetup(stored, whole, KbpsNumbers::Whole);
    readSetup(stored, any, KbpsNumbers::Any);
    EXPECT_EQ(whole.kbps, r.whole) << r.kbps;
    EXPECT_EQ(any.kbps, r.any) << r.kbps;
  }
}

TEST(MeetKitSetup, StoredSetupComesFromAnInputOfTheType) {
  test::resetProduction();
  test::addInput("other", "Other", "Teams").source.params =
      nlohmann::json{{"meeting", {{"link", "teams"}}}};
  test::addInput("a", "A", "Jitsi");
  test::addInput("b", "B", "Jitsi");
  EXPECT_TRUE(storedSetup("Jitsi", "a").is_null());
  EXPECT_TRUE(
      storedSetup("Jitsi", "other").is_null());  // another client's meeting is not this one's

  MeetingSetup mine;
  mine.link = "https://meet.brv.test/room";
  mine.resolution = "360P";
  Store::get().input("b")->source.params = nlohmann::json{{"resolution", "1080P"}};
  storeSetup("Jitsi", mine);
  EXPECT_EQ(storedSetup("Jitsi", "other")["link"], mine.link);
  EXPECT_EQ(storedSetup("Teams", "a")["link"], "teams");
  EXPECT_EQ(paramsOf("a")["resolution"], "360P");
  EXPECT_EQ(paramsOf("b")["resolution"], "1080P");  // an input's own choice stays
  EXPECT_EQ(paramsOf("other")["meeting"]["link"], "teams");

  const std::uint64_t revision = Store::get().changeCount();
  setParam("missing", "participant", "Ann");
  EXPECT_EQ(Store::get().changeCount(), revision);
  EXPECT_TRUE(paramsOf("missing").empty());
}

}  // namespace
}  // namespace brv::meet
