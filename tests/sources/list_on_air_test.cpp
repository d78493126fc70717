// A List input edited while it plays, through the engine's source keeping
// and the real list source on clips made with ffmpeg: appending an item and
// inserting items in front keep the source, the item that plays and its
// position, and the list reports the item's new index.
#include <gtest/gtest.h>

#include <QThread>

#include "engine/frame_fixture.h"
#include "media_test_support.h"
#include "sources/base/builtin_rule.h"
#include "sources/media/list_media_source.h"
#include "sources/sources_module.h"
#include "sources_test_support.h"

namespace brv {
namespace {

// The colour a clip's picture shows at its centre: "red", "yellow", "blue"
// or "other", read from RGB or from 8-bit YUV samples.
std::string shownColour(Source& source) {
  const std::shared_ptr<const VideoFrame> frame = source.feed->current();
  if (!frame) return "none";
  const auto s = samplePixel(*frame, frame->width / 2, frame->height / 2);
  if (!s) return "none";
  int r = (*s)[0], g = (*s)[1], b = (*s)[2];
  const PixFmt f = frame->format;
  if (f != PixFmt::Rgba && f != PixFmt::RgbaPremultiplied && f != PixFmt::Bgra &&
      f != PixFmt::BgraPremultiplied) {
    const double y = 1.164 * ((*s)[0] - 16), cb = (*s)[1] - 128, cr = (*s)[2] - 128;
    r = static_cast<int>(y + 1.596 * cr);
    g = static_cast<int>(y - 0.392 * cb - 0.813 * cr);
    b = static_cast<int>(y + 2.017 * cb);
  }
  if (r > 180 && g > 180 && b < 90) return "yellow";
  if (r > 180 && g < 90 && b < 90) return "red";
  if (b > 180 && r < 90 && g < 90) return "blue";
  return "other";
}

std::string colourClip(const char* colour, const char* seconds) {
  return test::mediaFixture(
      QStringLiteral("%1.mkv").arg(colour),
      {"-f", "lavfi", "-i", QStringLiteral("color=c=%1:s=64x36:r=25:d=%2").arg(colour, seconds),
       "-c:v", "mpeg4", "-q:v", "2"});
}

class ListOnAir : public test::EngineFrameTest {
 protected:
  ListOnAir() {
    // The real list source in place of the fixture's counting one.
    engine->sourceTypes().add({"List", std::nullopt, &buildBuiltInSource});
    sources::registerMediaSources();
  }
  // The media makers go with the test: a later test of this process finds
  // the kinds unattached, as a fresh process does.
  ~ListOnAir() override {
    setBuiltInMaker(SourceChoice::Kind::Media, nullptr);
    setBuiltInMaker(SourceChoice::Kind::ListMedia, nullptr);
  }

  ListMediaSource* list() {
    return dynamic_cast<ListMediaSource*>(engine->sources().ownSource("list"));
  }
  // Runs engine frames (and the queued reports) until `done`.
  bool frameUntil(const std::function<bool()>& done) {
    return test::waitFor(
        [&] {
          tickAfter(20);
          QThread::msleep(5);
          return done();
        },
        30000);
  }
  void editItems(const std::function<void(std::vector<ListItem>&)>& edit) {
    store().update([&](ProductionState& p) { edit(p.inputs[0].list->items); }, true);
    test::processPending();
  }
  static ListItem item(const std::string& path) { return ListItem{path, true, std::nullopt}; }
};

TEST_F(ListOnAir, EditsKeepThePlayingItemAndItsPosition) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string red = colourClip("red", "1.5"), yellow = colourClip("yellow", "20"),
                    blue = colourClip("blue", "2"), green = colourClip("green", "2");
  ASSERT_FALSE(red.empty() || yellow.empty() || blue.empty() || green.empty());

  InputState& in = test::addInput("list", "List", "List");
  in.list = ListState{};
  in.list->items = {item(red), item(yellow), item(blue)};
  in.selectedIndex = 1;
  in.state = "Running";
  start();
  test::processPending();
  ListMediaSource* source = list();
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(frameUntil([&] {
    return source->position() >= 600 && shownColour(*source) == "yellow";
  })) << "position "
      << source->position() << ", showing " << shownColour(*source);
  const std::int64_t generation = source->generation();

  // Appended at the end: the same source goes on with the same clip.
  double before = source->position();
  editItems([&](std::vector<ListItem>& items) { items.push_back(item(green)); });
  ASSERT_TRUE(frameUntil([&] { return source->position() > before + 200; }));
  EXPECT_EQ(list(), source) << "an edit rebuilt the source";
  EXPECT_EQ(source->generation(), generation) << "the clip was opened again";
  EXPECT_EQ(source->index(), 1);
  EXPECT_EQ(shownColour(*source), "yellow");

  // Two inserted in front: still the yellow clip, now reported as item 3.
  before = source->position();
  editItems([&](std::vector<ListItem>& items) {
    items.insert(items.begin(), {item(green), item(blue)});
  });
  ASSERT_TRUE(frameUntil([&] {
    return source->position() > before + 200 && input("list").selectedIndex == 3;
  })) << "selected "
      << input("list").selectedIndex;
  EXPECT_EQ(list(), source);
  EXPECT_EQ(source->generation(), generation);
  EXPECT_EQ(source->index(), 3);
  EXPECT_EQ(shownColour(*source), "yellow");
  EXPECT_GT(source->position(), before) << "the clip started again";

  // Removing the playing item does move on: the first enabled item from the
  // selected index opens.
  editItems([&](std::vector<ListItem>& items) { items.erase(items.begin() + 3); });
  ASSERT_TRUE(frameUntil([&] { return shownColour(*source) == "blue"; }))
      << "showing " << shownColour(*source);
  EXPECT_EQ(list(), source);
  EXPECT_GT(source->generation(), generation);
}

}  // namespace
}  // namespace brv
