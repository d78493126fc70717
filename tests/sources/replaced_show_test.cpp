// A show opened over one that shares its input keys: the frame plans after
// the open carry the new input's own source (a feed of its own, with the
// new picture), never the frames of the input that went, with the real
// still sources.
#include <gtest/gtest.h>

#include "engine/frame_fixture.h"
#include "sources/base/builtin_rule.h"
#include "sources_test_support.h"

namespace brv {
namespace {

class ReplacedShow : public test::EngineFrameTest {
 protected:
  ReplacedShow() {
    for (const char* type : {"Colour", "Blank"})
      engine->sourceTypes().add({type, std::nullopt, &buildBuiltInSource});
  }
  // The picture of `key` in the last posted frame plan.
  const SourceSnap* planned(const std::string& key) {
    if (!compositor->last || !compositor->last->state) return nullptr;
    const auto& sources = compositor->last->state->sources;
    const auto at = sources.find(key);
    return at == sources.end() ? nullptr : &at->second;
  }
};

TEST_F(ReplacedShow, TheOpenedInputsPictureIsPlannedNeverTheOldOnes) {
  InputState& red = test::addInput("k2", "Red", "Colour");
  red.source.colour = "#FF0000";
  production().active = "k2";
  start();
  tickAfter(40);
  const SourceSnap* before = planned("k2");
  ASSERT_NE(before, nullptr);
  ASSERT_TRUE(before->frame);
  EXPECT_EQ(samplePixel(*before->frame, 1, 1), (std::array<int, 4>{255, 0, 0, 255}));
  const std::uint64_t oldFeed = before->feedSerial;

  // The open: a production whose input under the same key is a Blank.
  store().update(
      [](ProductionState& p) {
        ProductionState opened;
        InputState blank;
        blank.key = "k2";
        blank.number = 1;
        blank.type = "Blank";
        blank.title = "Blank";
        opened.inputs.push_back(blank);
        opened.active = "k2";
        p = opened;
      },
      false);
  test::processPending();
  for (int frame = 0; frame < 3; ++frame) {
    tickAfter(40);
    const SourceSnap* after = planned("k2");
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->feedSerial, oldFeed) << "frame " << frame;
    ASSERT_TRUE(after->frame);
    EXPECT_EQ((*samplePixel(*after->frame, 1, 1))[3], 0)
        << "frame " << frame << " is not the Blank's";
  }
}

}  // namespace
}  // namespace brv
