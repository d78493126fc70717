// The frame log's ring, its torn-entry protection under concurrent readers,
// its JSON text, and the drop statistics.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <thread>

#include "compositor_fakes.h"
#include "engine/sources/frame_feed.h"
#include "render/compositor/compositor.h"
#include "render/compositor/drop_stats.h"
#include "render/compositor/frame_log.h"

namespace brv {
namespace {

using render::FrameLog;
using render::FrameRecord;

// Every field follows from the index, so a torn copy shows.
FrameRecord recordOf(std::int64_t i) {
  // The log numbers the entries itself, so index stays unset here. The divisors are chosen such
  // that an entry and the one replacing it 2048 writes later differ in every field: render shifts
  // by 48, flags by 2.
  FrameRecord r;
  r.t = 1'000'000 + i * 1000;
  r.n = i * 3;
  r.render = static_cast<float>(i % 1000);
  r.hooks = static_cast<float>(i % 997);
  r.budget = static_cast<float>(i % 991);
  r.planAge = static_cast<float>(i % 983);
  r.pictureWait = static_cast<float>(i % 977);
  r.dropped = static_cast<std::uint16_t>(i % 65536);
  r.flags = static_cast<std::uint16_t>(i % 31);
  r.passes = static_cast<std::uint32_t>(i % 13);
  r.draws = static_cast<std::uint32_t>(i % 17);
  r.pixels = static_cast<std::uint64_t>(i) * 2073600;
  r.uploaded = static_cast<std::uint64_t>(i) * 7;
  r.readBack = static_cast<std::uint64_t>(i) * 11;
  return r;
}

// Rebuilds the record from the index the log gave it, so it holds only for a log fed with
// recordOf(0), recordOf(1) and so on without a gap. The floats compare exactly because they are
// whole numbers below 1000. An entry that addOther changed would fail.
bool consistent(const FrameRecord& r) {
  const std::int64_t i = r.index;
  const FrameRecord e = recordOf(i);
  return r.t == e.t && r.n == e.n && r.render == e.render && r.hooks == e.hooks &&
         r.budget == e.budget && r.planAge == e.planAge && r.pictureWait == e.pictureWait &&
         r.dropped == e.dropped && r.flags == e.flags && r.other == 0 && r.passes == e.passes &&
         r.draws == e.draws && r.pixels == e.pixels && r.uploaded == e.uploaded &&
         r.readBack == e.readBack;
}

TEST(FrameLog, WrapsAfter2048Entries) {
  FrameLog log;
  FrameRecord r;
  EXPECT_EQ(log.read(0, r), -1);  // never written
  for (int i = 0; i < 2050; ++i) log.write(recordOf(i));
  EXPECT_EQ(log.count(), 2050);
  EXPECT_EQ(log.read(0, r), -1);  // overwritten by 2048
  EXPECT_EQ(log.read(1, r), -1);
  ASSERT_EQ(log.read(2048, r), 1);
  EXPECT_EQ(r.index, 2048);
  ASSERT_EQ(log.read(2, r), 1);
  EXPECT_TRUE(consistent(r));
  // A snapshot walks 2032 entries at most, oldest first.
  const auto all = log.snapshot(0);
  // The ring still holds 2 to 2049, yet the snapshot starts at 18: the 16 oldest entries, next to
  // be overwritten, are left out although read(2) succeeds.
  ASSERT_EQ(all.size(), 2032u);
  EXPECT_EQ(all.front().index, 2050 - 2032);
  EXPECT_EQ(all.back().index, 2049);
}

TEST(FrameLog, OtherIsAddedToTheNewestEntryOnly) {
  FrameLog log;
  log.addOther(5);  // nothing written yet: nothing to add to
  log.write(recordOf(0));
  log.write(recordOf(1));
  log.addOther(1.5f);
  // A negative amount is ignored: 1.5 + 0.5 gives the 2.0 expected below, where adding -3 would
  // give -1.
  log.addOther(-3);
  log.addOther(0.5f);
  const auto all = log.snapshot(0);
  EXPECT_EQ(all[0].other, 0.0f);
  EXPECT_EQ(all[1].other, 2.0f);
}

TEST(FrameLog, ConcurrentReadersNeverAcceptATornEntry) {
  FrameLog log;
  std::atomic<bool> done{false};
  std::atomic<long> accepted{0}, torn{0};
  // Snapshots with entries each reader took while the writer was writing:
  // the writer goes on until every reader has taken some, however late a loaded
  // machine schedules the readers.
  constexpr int kReaders = 3;
  constexpr long kSnapshotsEach = 50;
  // One counter for each reader, because a single fast reader could reach a common total while
  // another never ran.
  std::array<std::atomic<long>, kReaders> snapshots{};
  std::vector<std::thread> readers;
  for (int k = 0; k < kReaders; ++k)
    readers.emplace_back([&, k] {
      while (!done.load()) {
        const auto entries = log.snapshot(0);
        for (const FrameRecord& r : entries) {
          ++accepted;
          if (!consistent(r)) ++torn;
        }
        // An empty snapshot proves nothing, as the writer may not have started, so it does not
        // count towards the 50.
        if (!entries.empty()) ++snapshots[k];
      }
    });
  const auto allRead = [&] {
    return std::all_of(snapshots.begin(), snapshots.end(),
                       [](const std::atomic<long>& n) { return n.load() >= kSnapshotsEach; });
  };
  // At least 300,000 writes take the ring round about 146 times. The index i has to start at 0 and
  // rise by one to match the number the log assigns.
  for (std::int64_t i = 0; i < 300'000 || !allRead(); ++i) log.write(recordOf(i));
  done = true;
  for (auto& t : readers) t.join();
  // Without an accepted entry, a torn count of 0 would mean nothing.
  EXPECT_GT(accepted.load(), 0);
  EXPECT_EQ(torn.load(), 0);
}

TEST(FrameLog, PlanAgeIsMinusOneWithoutAPostTime) {
  test::RecordingGpu gpu;
  setGpu(&gpu);
  {
    auto clock = std::make_unique<test::VirtualClock>();
    // The compositor takes ownership of the clock, so this pointer is good only inside the block,
    // which also ends the compositor before the Gpu is unset.
    test::VirtualClock* c = clock.get();
    render::Compositor comp(std::move(clock));
    ASSERT_TRUE(comp.init(nullptr));
    c->t = 0;  // the plan is posted at steady time 0: no post time
    comp.post(FramePlan{});
    c->t = 5'000'000;
    comp.post(FramePlan{});
    const auto log = comp.frameLog().snapshot(-1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].planAge, -1.0f);
    EXPECT_EQ(log[1].planAge, 0.0f);
  }
  setGpu(nullptr);
}

TEST(FrameLog, JsonTextHasTheReadersForm) {
  FrameLog log;
  EXPECT_EQ(render::renderLogJson(log, 1, 10'000'000'000), "[]");
  for (int i = 0; i < 3; ++i) {
    FrameRecord r;
    // Times are in nanoseconds: with now at 10 s the records are 1000, 960 and 920 ms old. The
    // first lies exactly on the edge of the one-second window and is still included.
    r.t = 9'000'000'000 + i * 40'000'000LL;
    r.n = i + 1;
    r.render = 1.25f;
    r.budget = 40;
    r.flags = 16;
    r.passes = 3;
    r.draws = 5;
    r.pixels = 4147200;
    r.readBack = 3110400;
    log.write(r);
  }
  const QString text = render::renderLogJson(log, 1, 10'000'000'000);
  // Compared as text, since the order of fields and their decimals belong to the form. The first
  // record has no predecessor, hence its interval of -1.
  EXPECT_TRUE(text.startsWith(
      "[{\"t\":-1000.00,\"n\":1,\"render\":1.250,\"hooks\":0.000,\"other\":0.000,"
      "\"interval\":-1.000,\"budget\":40.000,\"planAge\":-1.00,\"pictureWait\":-1.00,"
      "\"dropped\":0,\"flags\":16,\"passes\":3,\"draws\":5,\"pixels\":4147200,\"cleared\":0,"
      "\"uploaded\":0,\"readBack\":3110400}"))
      << text.toStdString();
  const QJsonArray a = QJsonDocument::fromJson(text.toUtf8()).array();
  ASSERT_EQ(a.size(), 3);
  EXPECT_DOUBLE_EQ(a[1].toObject()["interval"].toDouble(), 40.0);
  // Half a second covers the last record only (at -920 ms: none).
  EXPECT_EQ(render::renderLogJson(log, 0.5, 10'000'000'000), "[]");
}

// ---- drop statistics ----

struct DropCase {
  const char* name;
  std::vector<std::int64_t> counters;  // feed counter seen at each frame
  double sourceFps;
  bool virtualInput;
  std::int64_t dropped;
  // Can be less than dropped: a jump of 3 drops two frames, of which one is savable.
  std::int64_t savable;
};

class Drops : public ::testing::TestWithParam<DropCase> {};

TEST_P(Drops, CountsWhatTheRendererSkipped) {
  const DropCase& c = GetParam();
  // One feed serves all frames of a case; a new one for each frame would restart the baseline and
  // nothing would be counted.
  auto feed = std::make_shared<FrameFeed>();
  render::DropStats stats;
  for (std::int64_t counter : c.counters) {
    FrameState state;
    state.fps = 30;
    InputState in;
    in.key = "cam";
    if (c.virtualInput) in.virtualOf = "other";
    state.inputs.push_back(in);
    state.index["cam"] = 0;
    SourceSnap snap;
    snap.feed = feed;
    // The first counter only sets the baseline. After that a frame adds the counter's rise less
    // one: 10 to 13 adds 2, and a repeated 12 adds 0 rather than -1.
    snap.generation = static_cast<std::uint64_t>(counter);
    snap.fps = c.sourceFps;
    state.sources["cam"] = snap;
    stats.countDrops(&state, {}, {}, 30);
  }
  EXPECT_EQ(stats.rendererDropped("cam"), c.dropped);
  EXPECT_EQ(stats.frameQueueSavable("cam"), c.savable);
  stats.resetRendererDropped();
  EXPECT_EQ(stats.rendererDropped("cam"), 0);
}

// The margin is 3 %: at 30 x 1.03 = 30.9 drops still count, at 30.91 they no longer do.
INSTANTIATE_TEST_SUITE_P(
    Table, Drops,
    ::testing::Values(DropCase{"JumpOf3AddsTwo", {10, 13}, 30, false, 2, 1},
                      DropCase{"FasterThanTheProduction", {10, 13}, 30.91, false, 0, 0},
                      DropCase{"JustWithinTheMargin", {10, 13}, 30.9, false, 2, 1},
                      DropCase{"VirtualInput", {10, 13}, 30, true, 0, 0},
                      DropCase{"JumpOf2ThenARepeat", {10, 12, 12}, 30, false, 1, 1},
                      DropCase{"SteadyOneByOne", {10, 11, 12, 13}, 30, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DropsReplacedFeed, TheFirstFrameOfANewFeedAddsNothing) {
  render::DropStats stats;
  auto count = [&](const std::shared_ptr<FrameFeed>& feed, std::uint64_t counter) {
    FrameState state;
    SourceSnap snap;
    snap.feed = feed;
    snap.generation = counter;
    snap.fps = 30;
    state.sources["cam"] = snap;
    return stats.countDrops(&state, {}, {}, 30);
  };
  const auto a = std::make_shared<FrameFeed>();
  const auto b = std::make_shared<FrameFeed>();
  EXPECT_EQ(count(a, 10), 0);
  // Measured against the 10 of the old feed, this counter would add 39 drops.
  EXPECT_EQ(count(b, 50), 0);  // replaced feed: a new baseline
  EXPECT_EQ(count(b, 53), 2);
  EXPECT_EQ(stats.rendererDropped("cam"), 2);
}

}  // namespace
}  // namespace brv
