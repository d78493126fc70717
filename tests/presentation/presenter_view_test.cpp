// The presenter view following a ten-page deck, and the virtual set's
// presets and camera shots.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/store.h"
#include "deck_fixture.h"
#include "engine/engine.h"
#include "sources/presentation/presentation_source.h"
#include "sources/presentation/presenter_view_source.h"
#include "sources/presentation/virtual_set.h"
#include "state/input_state.h"
#include "test_support.h"

namespace brv::presentation {
namespace {

TEST(PresenterView, FollowsTheDecksSlideWithItsNumberAndProgress) {
  Store::get().production = ProductionState();
  QTemporaryDir dir;
  const QString pdf = dir.filePath("ten.pdf");
  std::vector<QColor> colours;
  for (int i = 0; i < 10; ++i) colours.push_back(QColor::fromHsv(i * 36, 255, 255));
  ASSERT_TRUE(test::writePdf(pdf, colours));
  InputState deckIn;
  deckIn.key = "deck";
  deckIn.title = "Talk";
  deckIn.type = "PDF";
  deckIn.source.path = pdf.toStdString();
  deckIn.selectedIndex = -3;
  Store::get().production.inputs.push_back(deckIn);
  PresentationSource deck(deckIn);
  deck.start();
  ASSERT_TRUE(test::waitFor([&] {
    deck.update(1000, deckIn);
    return deck.itemCount() == 10;
  }, 30000));
  EXPECT_EQ(deck.currentSlide(), 7);

  InputState viewIn;
  viewIn.key = "view";
  viewIn.type = "PresenterView";
  viewIn.source.params = nlohmann::json{{"deck", "deck"}, {"notesSize", 500}, {"clock", false}};
  PresenterViewSource view(viewIn, Engine::get().sources());
  EXPECT_EQ(view.notesSize(), 140);
  view.findSource = [&](const std::string& key) -> Source* { return key == "deck" ? &deck : nullptr; };
  int published = 0;
  view.update(0, viewIn);
  const QImage& picture = view.picture();
  ASSERT_FALSE(picture.isNull());
  // Slide index 7 (shown as 8 / 10): the progress bar is 8 tenths wide.
  EXPECT_EQ(picture.pixelColor(1530, 77), QColor("#FFD54A"));
  EXPECT_EQ(picture.pixelColor(1545, 77), QColor(Qt::black));
  // The "Now" pane shows slide 8's colour, the "Next" pane slide 9's.
  const QColor now = picture.pixelColor(480, 403), next = picture.pixelColor(330, 889);
  EXPECT_NEAR(now.hue(), colours[7].hue(), 4);
  EXPECT_NEAR(next.hue(), colours[8].hue(), 4);
  // Nothing changed, the clock is off: no new picture.
  const qint64 key = picture.cacheKey();
  view.update(40, viewIn);
  EXPECT_EQ(view.picture().cacheKey(), key);
  (void)published;

  // The last slide: "Next" shows the end in its dark box.
  deck.selectIndex(9);
  deck.update(2000, deckIn);
  view.update(80, viewIn);
  EXPECT_EQ(view.picture().pixelColor(40, 730), QColor("#15191E"));

  viewIn.source.params = nlohmann::json{{"deck", "gone"}, {"notesSize", 5}};
  view.apply(viewIn);
  EXPECT_EQ(view.notesSize(), 16);
  view.update(120, viewIn);
  EXPECT_EQ(view.picture().pixelColor(960, 79), QColor(Qt::black));  // no progress bar
}

TEST(VirtualSet, PresetsShotsStarsAndRing) {
  const QImage space = paintVirtualSet("Space", 0, 1920, 1080);
  int white = 0;
  for (int y = 0; y < 648; ++y)
    for (int x = 0; x < 1920; ++x)
      if (space.pixelColor(x, y) == QColor(Qt::white)) ++white;
  EXPECT_EQ(white, 160 * 4);
  EXPECT_EQ(space.pixelColor(0, 0), QColor(Qt::white));

  const QImage arena = paintVirtualSet("Arena", 0, 1920, 1080);
  const QImage loft = paintVirtualSet("Loft", 0, 1920, 1080);
  const int ringX = static_cast<int>(0.68 * 1920), ringY = static_cast<int>(0.82 * 1080);
  EXPECT_GT(qGray(arena.pixel(ringX, ringY)), qGray(arena.pixel(ringX - 20, ringY)) + 5);
  // The desk for the studios, none for the loft or a name in other case.
  const QColor desk = paintVirtualSet("Studio 1", 0, 1920, 1080).pixelColor(960, 900);
  EXPECT_EQ(desk, QColor("#2E8BC0"));
  EXPECT_NE(loft.pixelColor(960, 900), QColor("#A67C52"));
  EXPECT_NE(paintVirtualSet("studio 1", 0, 1920, 1080).pixelColor(960, 900), desk);
  EXPECT_NE(paintVirtualSet("Studio 1", 2, 1920, 1080), paintVirtualSet("Studio 1", 0, 1920, 1080));

  Store::get().production = ProductionState();
  InputState in;
  in.key = "vs";
  in.type = "VirtualSet";
  Store::get().production.inputs.push_back(in);
  VirtualSetSource source(in);
  source.start();
  EXPECT_EQ(source.name(), "Studio 1");
  EXPECT_EQ(source.itemCount(), 4);
  const auto first = source.feed->current();
  source.apply(in);
  EXPECT_EQ(source.feed->current(), first);  // the same preset draws nothing new
  in.source.virtualSet = "Space";
  source.apply(in);
  EXPECT_NE(source.feed->current(), first);
  EXPECT_EQ(source.name(), "Space");
}

}  // namespace
}  // namespace brv::presentation
