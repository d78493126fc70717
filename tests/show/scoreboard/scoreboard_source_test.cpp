// The scoreboard source draws only when its picture changes: counted over
// engine frames in virtual time.
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "path_flipper.h"
#include "picture_files.h"
#include "scoreboard_prompter_fixture.h"
#include "show/scoreboard/score_look.h"
#include "show/scoreboard/scoreboard_source.h"
#include "sources/base/frame_pixels.h"

namespace brv {
namespace {

using scoreboard::defaultScoreParams;

class ScoreSourceTest : public test::ScoreTest {
 protected:
  void make(const scoreboard::ScoreParams& p) {
    addBoard("sb", p);
    source = std::make_unique<scoreboard::ScoreboardSource>(*Store::get().input("sb"));
    source->start();
    ASSERT_TRUE(test::waitFor([&] { return source->published() == 1; }));
  }
  void TearDown() override {
    source.reset();
    ScoreTest::TearDown();
  }
  // Runs engine frames at 30 per second, each decided by the render thread
  // before the next, and a picture it decided to draw drawn (held for the
  // next frame, or published) before the next: on a busy machine the next
  // frame's picture would otherwise replace one still being drawn. The
  // frames drawn meanwhile.
  std::int64_t frames(int count) {
    const std::int64_t before = source->published();
    for (int i = 0; i < count; ++i) {
      clock->advance(1000.0 / 30);
      const std::int64_t decided = source->decisions();
      const std::int64_t draws = source->drawDecisions();
      // Counted before the frame starts: the render thread may decide,
      // draw and publish before this thread looks again.
      const std::int64_t drawn = source->drawn();
      source->update(clock->elapsedMs(), *Store::get().input("sb"));
      EXPECT_TRUE(test::waitFor([&] {
        return source->decisions() > decided &&
               (source->drawDecisions() == draws || source->drawn() > drawn);
      }));
      test::processPending();
    }
    // One more decision at the same instant (which draws nothing new)
    // comes only after the last frame was published.
    const std::int64_t decided = source->decisions();
    source->update(clock->elapsedMs(), *Store::get().input("sb"));
    EXPECT_TRUE(test::waitFor([&] { return source->decisions() > decided; }));
    return source->published() - before;
  }
  // Hands the input's params to the source, then runs engine frames; the
  // frames drawn from the hand-over on.
  std::int64_t applyAndRun(int count) {
    const std::int64_t before = source->published();
    source->apply(*Store::get().input("sb"));
    frames(count);
    return source->published() - before;
  }

  std::unique_ptr<scoreboard::ScoreboardSource> source;
};

TEST_F(ScoreSourceTest, AStoppedClockDrawsNothingARunningOneOncePerSecond) {
  make(defaultScoreParams("Basketball"));
  EXPECT_EQ(frames(30), 0);
  run("ScoreboardClockStart");
  test::processPending();
  // The start was written into the params: one redraw, then three seconds
  // of clock with a new text about once a second.
  const std::int64_t drawn = applyAndRun(90);
  EXPECT_GE(drawn, 3);
  EXPECT_LE(drawn, 5);
}

// A team's logo file rewritten on disk is drawn anew within a second or
// two, although no setting changed; an unchanged file draws nothing.
TEST_F(ScoreSourceTest, ALogoRewrittenOnDiskIsDrawnAgain) {
  QTemporaryDir dir;
  const QString logo = dir.filePath("home.png");
  const auto paint = [&](Qt::GlobalColor colour, qint64 modifiedMs) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(logo, "PNG"));
    QFile file(logo);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(modifiedMs),
                                 QFileDevice::FileModificationTime));
  };
  paint(Qt::blue, 1'700'000'000'000);
  scoreboard::ScoreParams p = defaultScoreParams("Basketball");
  p.home.logo = logo.toStdString();
  make(p);
  EXPECT_EQ(frames(45), 0);
  paint(Qt::red, 1'700'000'060'000);
  const std::int64_t drawn = frames(60);  // 2 s
  EXPECT_GE(drawn, 1);
  EXPECT_LE(drawn, 2);
  EXPECT_EQ(frames(45), 0);
}

// A remote caller's board draws a team logo only from the file opened and
// judged inside the remote callers' folders: a logo named there that is a
// link to a picture outside is not drawn (the operator's board draws it),
// and while a local program swaps the name between a picture inside and
// that link, each paint shows the one inside or none.
TEST_F(ScoreSourceTest, ARemoteCallersLogoSwappedForALinkNeverDrawsWhatTheLinkLeadsTo) {
  QTemporaryDir dir, outside;
  WebSettings& web = Store::get().settings.web;
  const WebSettings kept = web;
  const auto restore = qScopeGuard([&] { web = kept; });
  web.remoteFolders = {dir.path().toStdString()};
  web.remoteMediaFolders.clear();
  const auto png = [](Qt::GlobalColor colour) { return test::pngBytes(colour, QSize(64, 64)); };
  ASSERT_TRUE(test::writeFile(outside.filePath("logo.png"), png(Qt::blue)));
  const QString linked = dir.filePath("linked.png");
  ASSERT_TRUE(QFile::link(outside.filePath("logo.png"), linked));
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "a remote caller's board" : "the operator's board");
    scoreboard::ScoreParams p = defaultScoreParams("Basketball");
    p.home.logo = linked.toStdString();
    json params = p;
    if (remote) params["origin"] = "tcp";
    Store::get().production.inputs.clear();
    addTyped("sb", "Scoreboard", params);
    source = std::make_unique<scoreboard::ScoreboardSource>(*Store::get().input("sb"));
    source->start();
    ASSERT_TRUE(test::waitFor([&] { return source->published() == 1; }));
    const auto frame = source->feed->current();
    ASSERT_TRUE(frame);
    int blue = 0;
    for (int y = 0; y < frame->height; y += 2)
      for (int x = 0; x < frame->width; x += 2) {
        const auto px = samplePixel(*frame, x, y);
        blue += px && (*px)[2] > 200 && (*px)[0] < 60 && (*px)[1] < 60;
      }
    if (remote)
      EXPECT_EQ(blue, 0);
    else
      EXPECT_GT(blue, 100);
    source.reset();
  }

  const std::string flipped = dir.filePath("flip.png").toStdString();
  const QStringList folders{dir.path()};
  int inside = 0, leaked = 0;
  {
    test::PathFlipper flip(test::PathFlipper::Kind::File, dir.filePath("flip.png"), png(Qt::red),
                           outside.filePath("logo.png"));
    for (int i = 0; flip.more(i, 300, 100, inside > 0); ++i) {
      const QImage logo = scoreboard::loadLogo(flipped, folders);
      if (logo.isNull()) continue;
      const QColor seen = logo.pixelColor(32, 32);
      inside += seen.red() > 200 && seen.blue() < 60;
      leaked += seen.blue() > 200 && seen.red() < 60;
    }
  }
  EXPECT_EQ(leaked, 0) << inside << " loads of the logo inside";
  EXPECT_GT(inside, 0);
}

TEST_F(ScoreSourceTest, ScoreChangesAnimateFor1100Ms) {
  make(defaultScoreParams("Basketball"));
  run("ScoreboardHomeAdd", "2");
  const std::int64_t drawn = applyAndRun(45);  // 1.5 s
  EXPECT_GE(drawn, 32);
  EXPECT_LE(drawn, 35);
  EXPECT_EQ(frames(15), 0);

  run("ScoreboardSetLayout", "Full");  // a look change: one redraw
  EXPECT_EQ(applyAndRun(10), 1);
}

TEST_F(ScoreSourceTest, WithoutAnimationAScoreDrawsOnce) {
  scoreboard::ScoreParams p = defaultScoreParams("Basketball");
  p.anim = "None";
  p.home.score = 3;  // present at creation: no flash either way
  make(p);
  EXPECT_EQ(frames(10), 0);
  run("ScoreboardAwayAdd");
  EXPECT_EQ(applyAndRun(40), 1);
}

TEST_F(ScoreSourceTest, AScoreAtCreationDoesNotFlash) {
  scoreboard::ScoreParams p = defaultScoreParams("Basketball");
  p.home.score = 3;
  p.away.score = 1;
  make(p);
  EXPECT_EQ(frames(10), 0);
}

TEST_F(ScoreSourceTest, BadParamsDrawTheDefaultBoard) {
  addTyped("sb", "Scoreboard", json::array({1}));
  source = std::make_unique<scoreboard::ScoreboardSource>(*Store::get().input("sb"));
  source->start();
  ASSERT_TRUE(test::waitFor([&] { return source->published() == 1; }));
  const auto frame = source->feed->current();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 1920);
}

}  // namespace
}  // namespace brv
