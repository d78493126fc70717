// The return feed against a compositor stand-in that hands out NV12
// captures: frame-rate thinning, even sizes, misses, black pictures for
// "None" and the removal of a call.
#include <gtest/gtest.h>

#include <map>

#include "call/return_feed.h"

namespace brv::call {
namespace {

class FakeCompositor final : public Compositor {
 public:
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return true; }
  bool capture(const std::string& id, const ViewKind& view, int width, int height, CaptureFormat format,
               Bytes& bytes, int* age) override {
    asked[id] = {width, height};
    lastView = view;
    if (!ready || format != CaptureFormat::Nv12) return false;
    bytes.assign(std::size_t(width) * height * 3 / 2, 77);
    if (age) *age = 0;
    return true;
  }
  bool ready = true;
  std::map<std::string, std::pair<int, int>> asked;
  ViewKind lastView;
};

struct Sent {
  std::string key;
  int width, height;
  std::uint8_t first;
  std::int64_t timeUs;
  double programFps;
};

struct FeedFixture : ::testing::Test {
  FeedFixture() {
    feed.sink = [this](const ReturnTarget& t, ReturnFrame& f) {
      sent.push_back({t.key, f.width, f.height, f.pixels.empty() ? std::uint8_t(0) : f.pixels[0],
                      f.timeUs, f.programFps});
    };
  }
  static ReturnTarget target(const std::string& key, int w, int h, int fps, bool black = false) {
    ReturnTarget t;
    t.key = key;
    t.captureId = "call:" + key;
    t.view.kind = ViewKind::kPreview;
    t.black = black;
    t.width = w;
    t.height = h;
    t.fps = fps;
    return t;
  }
  int sentFor(const std::string& key) const {
    int n = 0;
    for (const Sent& s : sent) n += s.key == key;
    return n;
  }
  FakeCompositor compositor;
  ReturnFeed feed;
  std::vector<Sent> sent;
};

TEST_F(FeedFixture, RatesAreThinnedToTheCallsAndSizesMadeEven) {
  struct Row {
    double engineFps;
    int callFps;
    int frames;
    int expected;
  };
  // 60 → 30 sends every second frame; a call faster than the engine gets
  // every frame, never more.
  for (const Row& row : {Row{60, 30, 60, 30}, Row{25, 30, 25, 25}, Row{50, 25, 50, 25}, Row{30, 30, 30, 30}}) {
    sent.clear();
    feed.setTargets({target("in", 641, 361, row.callFps)});
    for (int i = 0; i < row.frames; ++i)
      feed.onFrame(compositor, row.engineFps, 1000 + std::int64_t(i * 1e6 / row.engineFps));
    EXPECT_NEAR(sentFor("in"), row.expected, 1) << row.engineFps << " → " << row.callFps;
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().width, 640);
    EXPECT_EQ(sent.back().height, 360);
    EXPECT_EQ(sent.back().first, 77);
    EXPECT_EQ(compositor.asked["call:in"], std::make_pair(640, 360));
    EXPECT_EQ(compositor.lastView.kind, ViewKind::kPreview);
    std::uint64_t frames = 0, misses = 0;
    feed.remove("in", frames, misses);
    EXPECT_EQ(frames, std::uint64_t(row.frames));
  }
}

// The thinning counts the time that passed: an engine of 50 fps drawing
// 14 frames a second sends each of them to a call of 30, and each picture
// says what the program drew, once a whole second was seen.
TEST_F(FeedFixture, AProgramDrawnSlowerThanItsRateSendsEveryFrame) {
  feed.setTargets({target("in", 640, 360, 30)});
  for (int i = 0; i < 28; ++i) feed.onFrame(compositor, 50, 1000 + std::int64_t(i) * 71429);
  EXPECT_EQ(sentFor("in"), 28);
  EXPECT_EQ(sent.front().programFps, 0);
  EXPECT_EQ(sent.back().programFps, 14);
  // A call that ends and another that starts count afresh.
  feed.setTargets({});
  feed.onFrame(compositor, 50, 3'000'000);
  feed.setTargets({target("in", 640, 360, 30)});
  sent.clear();
  feed.onFrame(compositor, 50, 3'020'000);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].programFps, 0);
}

TEST_F(FeedFixture, MissesAreCountedBlackGoesEveryHalfSecondAndRemovalStops) {
  compositor.ready = false;
  feed.setTargets({target("a", 320, 180, 30), target("none", 320, 180, 30, true)});
  // Two seconds at 50 frames a second.
  for (int i = 0; i < 100; ++i) feed.onFrame(compositor, 50, std::int64_t(i) * 20000);
  EXPECT_EQ(sentFor("a"), 0);
  // Black at 0, 0.5, 1.0 and 1.5 s: luma 16.
  EXPECT_EQ(sentFor("none"), 4);
  EXPECT_EQ(sent.front().first, 16);
  EXPECT_EQ(sent.back().programFps, 0);  // a still black picture, not the program
  EXPECT_EQ(compositor.asked.count("call:none"), 0u);
  std::uint64_t frames = 0, misses = 0;
  feed.remove("a", frames, misses);
  EXPECT_EQ(frames, 100u);
  EXPECT_EQ(misses, 100u);
  compositor.ready = true;
  sent.clear();
  for (int i = 0; i < 10; ++i) feed.onFrame(compositor, 50, 3000000 + std::int64_t(i) * 20000);
  EXPECT_EQ(sentFor("a"), 0);
  // A target too small to encode is never captured.
  feed.setTargets({target("tiny", 8, 8, 30)});
  feed.onFrame(compositor, 30, 5000000);
  EXPECT_EQ(compositor.asked.count("call:tiny"), 0u);
}

TEST_F(FeedFixture, PictureTimesFollowTheAdjustedFrameGrid) {
  // 25 frames a second: a period of 40 ms; the clock jitters by ±3 ms.
  const std::int64_t base = 10'000'000;
  const int jitter[] = {0, 3000, -3000, 2500, -1000, 3000, -2500, 0, 1500, -3000};
  feed.setTargets({target("in", 64, 36, 25)});
  for (int i = 0; i < 10; ++i) feed.onFrame(compositor, 25, base + i * 40000 + jitter[i]);
  ASSERT_EQ(sent.size(), 10u);
  EXPECT_EQ(sent[0].timeUs, base);  // the grid starts on the clock
  for (std::size_t i = 1; i < sent.size(); ++i)
    EXPECT_NEAR(sent[i].timeUs - sent[i - 1].timeUs, 40000, 200) << i;

  // A late frame within four periods lands on the grid point it is
  // nearest; later than that the grid starts again from the clock.
  const std::int64_t last = sent.back().timeUs;
  sent.clear();
  feed.onFrame(compositor, 25, last + 2 * 40000);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].timeUs, last + 80000);
  feed.onFrame(compositor, 25, last + 80000 + 5 * 40000 + 7);
  EXPECT_EQ(sent[1].timeUs, last + 80000 + 5 * 40000 + 7);
  EXPECT_EQ(feed.gridUs(), double(sent[1].timeUs));

  // 3600 ms an hour faster: the period is 39,960 µs, and the time of a
  // frame that comes exactly 40 ms later is pulled 2 % towards the clock.
  feed.setTargets({target("in", 64, 36, 25)}, 3600);
  const std::int64_t start = 20'000'000;
  sent.clear();
  feed.onFrame(compositor, 25, start);
  feed.onFrame(compositor, 25, start + 40000);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].timeUs - sent[0].timeUs, 39961);

  // Without targets the grid is dropped; the next call starts it again.
  feed.setTargets({});
  feed.onFrame(compositor, 25, start + 80000);
  EXPECT_EQ(feed.gridUs(), -1.0);
}

}  // namespace
}  // namespace brv::call
