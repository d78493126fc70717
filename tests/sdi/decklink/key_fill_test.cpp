#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <mutex>

#include "sdi/decklink/capture/decklink_source.h"
#include "decklink_fixture.h"
#include "engine/engine_test_support.h"
#include "state/input_state.h"
#include "test_support.h"

using namespace brv;
using nlohmann::json;

namespace {

// The fill is always the first card named F. An empty keyDevice makes a plain input without a key.
InputState keyedInput(const std::string& keyDevice, const std::string& resolution = "1080p50") {
  InputState in;
  in.key = "fill";
  in.type = "DeckLink";
  in.source.deviceId = "name:F#1";
  in.source.deviceLabel = "F";
  in.source.resolution = resolution;
  in.source.params = json{{"keyDevice", keyDevice}};
  return in;
}

// Keeps the latest error a source has reported. An info that neither sets nor clears the error
// leaves the text alone, and the mutex allows reports from another thread while the test reads.
struct LastError {
  std::mutex mutex;
  std::string text;
  explicit LastError(Source& s) {
    s.onInfo = [this](const SourceInfo& i) {
      std::lock_guard lock(mutex);
      if (i.error) text = *i.error;
      else if (i.clearError) text.clear();
    };
  }
  std::string get() {
    std::lock_guard lock(mutex);
    return text;
  }
};

// A failed ASSERT leaves only this helper, so the test itself runs on.
void deliverTo(int card, const json& frame) { ASSERT_EQ(dlsi_deliver(card, frame.dump().c_str()), 0); }

class DeckLinkKeyFill : public ::testing::Test {
 protected:
  void SetUp() override { test::resetProduction(); }
  // Runs after the test body has ended and its sources are destroyed, so whatever is still counted
  // was not released.
  void TearDown() override { EXPECT_EQ(dlsi_live_objects(), 0) << "driver objects left alive"; }
};

}  // namespace

TEST_F(DeckLinkKeyFill, FillAndKeyTwoMillisecondsApartArePaired) {
  test::useCards(test::cards({test::card("F"), test::card("K")}));
  {
    dl::DeckLinkSource source(keyedInput("name:K#1"));
    LastError error(source);
    source.start();
    // Card 1 is the key: starting the source must start both cards, not just the fill.
    ASSERT_TRUE(test::standinState(1)["started"]);
    EXPECT_EQ(error.get(), "");
    const std::int64_t t = 5'000'000'000;
    for (int i = 0; i < 5; ++i) {
      // The times are in microseconds. Frames lie 20000 apart, one frame at 50 per second, and the
      // key is stamped 2000 before its fill, which gives the skew of 2.0 ms. Five rounds make five
      // pairs.
      deliverTo(1, {{"colour", {191, 191, 191}}, {"hardwareUs", t + i * 20000 - 2000}});
      deliverTo(0, {{"colour", {255, 0, 0}}, {"hardwareUs", t + i * 20000}});
    }
    auto frame = source.feed->current();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, PixFmt::UyvyAlpha);
    EXPECT_EQ(frame->data[1][100], 191);  // the key's luma, from video range
    FillKeyStats stats;
    ASSERT_TRUE(source.fillKeyStats(stats));
    EXPECT_EQ(stats.pairs, 5);
    EXPECT_EQ(stats.clock, "hardware");
    EXPECT_EQ(stats.state, "Paired");
    EXPECT_NEAR(stats.skewMs, 2.0, 0.3);
    EXPECT_NEAR(stats.maxSkewMs, 2.0, 0.3);
    EXPECT_EQ(source.droppedFrames(), 0);
    frame.reset();
  }
}

TEST_F(DeckLinkKeyFill, WithoutReferenceClocksPairingRunsOnArrival) {
  // Only the key card lacks the clock, yet that is enough to put the whole pairing on host time,
  // since times from two different clocks cannot be compared.
  test::useCards(test::cards({test::card("F"), test::card("K", {{"noHardwareClock", true}})}));
  dl::DeckLinkSource source(keyedInput("name:K#1"));
  source.start();
  // Paired by arrival: the two frames of a pair arrive one after the other
  // on this thread, and a loaded machine may hold it between them longer
  // than the pairing window. Small frames keep them close; pairs are
  // delivered until two were paired.
  const json small = {{"width", 64}, {"height", 36}};
  FillKeyStats stats;
  QDeadlineTimer deadline(30000);
  do {
    deliverTo(1, small);
    deliverTo(0, small);
    ASSERT_TRUE(source.fillKeyStats(stats));
  } while (stats.pairs < 2 && !deadline.hasExpired());
  // If the deadline ran out, the loop has ended with fewer than two pairs, and the check on the
  // count fails instead of the test hanging.
  EXPECT_EQ(stats.clock, "host");
  EXPECT_GE(stats.pairs, 2);
}

TEST_F(DeckLinkKeyFill, KeyProblemsShowOnTheInputAndFillsGoTransparent) {
  const json small = json::parse(R"([
    {"code":"hp50","name":"720p50","width":1280,"height":720,"duration":1000,"scale":50000}])");
  test::useCards(test::cards({test::card("F"), test::card("K"), test::card("Small", {{"modes", small}})}));
  {
    dl::DeckLinkSource source(keyedInput("name:F#1"));
    LastError error(source);
    source.start();
    EXPECT_EQ(error.get(), "Key: the key needs a connector of its own");
  }
  {
    dl::DeckLinkSource source(keyedInput("name:Nowhere#1"));
    LastError error(source);
    source.start();
    EXPECT_EQ(error.get(), "Key: DeckLink device not found: name:Nowhere#1");
  }
  {
    // This card has only 720p50, so it cannot follow the fill's mode.
    dl::DeckLinkSource source(keyedInput("name:Small#1", "1080p50"));
    LastError error(source);
    source.start();
    EXPECT_EQ(error.get(), "Key: Small cannot capture 1080p50");
  }
  {
    dl::DeckLinkSource source(keyedInput("name:K#1"));
    LastError error(source);
    source.start();
    deliverTo(0, json::object());
    // The key must have the size of the fill. The error names both sizes and is replaced as soon
    // as the key card reports that it has no signal.
    deliverTo(1, {{"width", 1280}, {"height", 720}});
    EXPECT_EQ(error.get(), "Key: 1280x720, the fill is 1920x1080");
    deliverTo(1, {{"noSignal", true}});
    EXPECT_EQ(error.get(), "Key: No Signal");
    // A fill that arrives while the key has no signal is counted as keyless. It is still shown,
    // with its alpha plane at 0.
    deliverTo(0, json::object());
    FillKeyStats stats;
    ASSERT_TRUE(source.fillKeyStats(stats));
    EXPECT_EQ(stats.state, "Key: No Signal");
    EXPECT_GE(stats.keyless, 1);
    auto frame = source.feed->current();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->data[1][0], 0);  // shown transparent
    frame.reset();
  }
  dl::DeckLinkSource plain(keyedInput(""));
  FillKeyStats stats;
  plain.start();
  EXPECT_FALSE(plain.fillKeyStats(stats));
  // -1 says that there is no key to pair with, unlike the 0 of a keyed source that has dropped
  // nothing.
  EXPECT_EQ(plain.droppedFrames(), -1);
}
