// The frame state reads only the inputs reached for writing since the frame
// before and keeps its key and source tables while the inputs keep their
// keys, order and sources; a write by any path still reaches the next frame.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalog/function_engine.h"
#include "frame_fixture.h"
#include "state/function_call.h"

namespace brv {
namespace {

using test::addInput;

class PlanRevisionsTest : public test::EngineFrameTest {
 public:
  // What the cases of a table reach.
  using EngineFrameTest::engine;
  using EngineFrameTest::fake;
  using EngineFrameTest::production;
  using EngineFrameTest::store;

 protected:
  void SetUp() override {
    addInput("cam", "Camera", "Camera");
    addInput("clip", "Clip", "Video");
    addInput("logo", "Logo", "Colour");
    addInput("copy", "Clip copy", "Video").virtualOf = "clip";
    addInput("blank", "Nothing", "Blank");
    production().preview = "logo";
    production().active = "cam";
    start();
    test::processPending();
    // The first frames settle what the sources report.
    frame();
    frame();
  }

  void frame() { engine->frameLoop().frame(engine->now()); }
  std::shared_ptr<const FrameState> state() const { return compositor->last->state; }
};

TEST_F(PlanRevisionsTest, AStillFrameReadsNoInputAndKeepsItsTables) {
  const std::shared_ptr<const FrameState> first = state();
  frame();
  const std::shared_ptr<const FrameState> second = state();
  ASSERT_NE(first, second);
  EXPECT_EQ(engine->planner().comparedInputs(), 0u);
  ASSERT_EQ(second->inputs.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(second->inputs.shared(i), first->inputs.shared(i)) << i;
  EXPECT_EQ(second->index.shared(), first->index.shared());
  EXPECT_EQ(second->sources.sharedTable(), first->sources.sharedTable());
  // Each frame has its own pictures under the shared table.
  EXPECT_EQ(second->sources.size(), 4u);  // every input but the blank
  EXPECT_EQ(second->sources.at("copy").feed, fake("clip")->feed);
  EXPECT_EQ(second->sources.count("blank"), 0u);

  // An input added: the tables are made again, with it.
  addInput("late", "Late", "Colour");
  store().touch();
  test::processPending();
  frame();
  const std::shared_ptr<const FrameState> third = state();
  EXPECT_NE(third->index.shared(), second->index.shared());
  EXPECT_NE(third->sources.sharedTable(), second->sources.sharedTable());
  EXPECT_EQ(third->index.at("late"), 5u);
  EXPECT_EQ(third->sources.at("late").feed, fake("late")->feed);
  EXPECT_EQ(third->inputs.shared(2), second->inputs.shared(2));

  // Two inputs swapped: same keys, another order.
  std::swap(production().inputs[0], production().inputs[2]);
  frame();
  const std::shared_ptr<const FrameState> fourth = state();
  EXPECT_EQ(fourth->index.at("logo"), 0u);
  EXPECT_EQ(fourth->index.at("cam"), 2u);
  EXPECT_EQ(fourth->inputs.shared(0), third->inputs.shared(2));
  EXPECT_EQ(fourth->sources.at("cam").feed, fake("cam")->feed);

  // A source that goes away with its input still standing.
  engine->sources().disposeSource("logo", false);
  frame();
  EXPECT_EQ(state()->sources.count("logo"), 0u);
  EXPECT_EQ(state()->sources.size(), 4u);
}

// A write through each kind of path the program has reaches the next
// frame's state, and a frame after it reads nothing again.
TEST_F(PlanRevisionsTest, AWriteByAnyPathReachesTheNextFrame) {
  struct Case {
    const char* name;
    std::function<void(PlanRevisionsTest&)> write;
    std::function<bool(const FrameState&)> seen;
  };
  const Case cases[] = {
      {"a named function",
       [](PlanRevisionsTest& t) {
         t.engine->functions().execute(makeCall("SetInputName", "logo", "Sky"));
       },
       [](const FrameState& s) { return s.find("logo")->title == "Sky"; }},
      {"updateInput",
       [](PlanRevisionsTest& t) {
         t.store().updateInput(
             "logo", [](InputState& in) { in.mirror = true; }, false);
       },
       [](const FrameState& s) { return s.find("logo")->mirror; }},
      {"by index, without a notice",
       [](PlanRevisionsTest& t) { t.production().inputs[2].sharpen = true; },
       [](const FrameState& s) { return s.find("logo")->sharpen; }},
      {"through Store::input",
       [](PlanRevisionsTest& t) { t.store().input("logo")->colourAdjust.saturation = 30; },
       [](const FrameState& s) { return s.find("logo")->colourAdjust.saturation == 30; }},
      {"a loop over every input",
       [](PlanRevisionsTest& t) {
         for (InputState& in : t.production().inputs) in.collapsed = true;
       },
       [](const FrameState& s) { return s.find("blank")->collapsed && s.find("cam")->collapsed; }},
      {"the production put back from a copy",
       [](PlanRevisionsTest& t) {
         ProductionState back = t.production();
         back.inputs[2].title = "Put back";
         t.production() = back;
       },
       [](const FrameState& s) { return s.find("logo")->title == "Put back"; }},
      {"the play position the frame loop reads from the source",
       [](PlanRevisionsTest& t) {
         t.fake("clip")->positionMs = 5000;
         t.fake("clip")->durationMs = 60000;
       },
       [](const FrameState& s) {
         return s.find("clip")->position == 5000 && s.find("clip")->duration == 60000;
       }},
      {"the virtual copy that mirrors its origin",
       [](PlanRevisionsTest& t) { t.fake("clip")->positionMs = 7000; },
       [](const FrameState& s) { return s.find("copy")->position == 7000; }},
      {"a picture rate the source reports",
       [](PlanRevisionsTest& t) {
         SourceInfo info;
         info.fps = 50;
         t.fake("cam")->onInfo(info);
         test::processPending();
       },
       [](const FrameState& s) { return s.find("cam")->fps == 50; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame();
    ASSERT_FALSE(c.seen(*state()));
    c.write(*this);
    frame();
    EXPECT_TRUE(c.seen(*state()));
    frame();
    EXPECT_EQ(engine->planner().comparedInputs(), 0u);
    EXPECT_TRUE(c.seen(*state()));
  }
}

// Read as a map in key order, keys of the shared table and keys added
// later alike; a picture found stays where it is while keys are added.
TEST(SourceSnapsTest, ReadsAsAMapInKeyOrder) {
  auto table = std::make_shared<std::map<std::string, std::size_t>>(
      std::map<std::string, std::size_t>{{"b", 1}, {"d", 0}});
  std::vector<SourceSnap> snaps(2);
  snaps[0].generation = 4;  // d
  snaps[1].generation = 2;  // b
  SourceSnaps sources(table, std::move(snaps));
  SourceSnap& b = sources["b"];
  sources["c"].generation = 3;
  sources["a"] = sources["b"];
  sources["a"].generation = 1;
  EXPECT_TRUE(sources.emplace("e", SourceSnap{nullptr, 5, false, nullptr, 0, 0}).second);
  EXPECT_FALSE(sources.emplace("d", SourceSnap{}).second);
  b.paused = true;

  std::string keys;
  std::uint64_t generations = 0;
  for (const auto& [key, snap] : sources) {
    keys += key;
    generations = generations * 10 + snap.generation;
  }
  EXPECT_EQ(keys, "abcde");
  EXPECT_EQ(generations, 12345u);
  EXPECT_EQ(sources.size(), 5u);
  EXPECT_TRUE(sources.at("b").paused);
  EXPECT_EQ(sources.find("c")->second.generation, 3u);
  EXPECT_EQ(sources.find("z"), sources.end());
  EXPECT_THROW((void)sources.at("z"), std::out_of_range);
  for (auto& [key, snap] : sources) ++snap.generation;
  EXPECT_EQ(sources.at("d").generation, 5u);

  // A copy has pictures of its own under the same table.
  SourceSnaps copy = sources;
  copy["d"].generation = 9;
  EXPECT_EQ(sources.at("d").generation, 5u);
  EXPECT_EQ(copy.sharedTable(), sources.sharedTable());
}

}  // namespace
}  // namespace brv
