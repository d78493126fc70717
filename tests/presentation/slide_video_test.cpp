// A slide video plays inside its slide: a deck with an embedded clip (made
// by ffmpeg in the test) drawn by the built-in renderer, the clip taken out
// into the cache and its pictures copied into the slide's picture.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include "app/paths.h"
#include "app/store.h"
#include "deck_fixture.h"
#include "sources/base/frame_pixels.h"
#include "sources/presentation/presentation_source.h"
#include "sources/presentation/slide_video.h"
#include "sources/presentation/tool_runner.h"
#include "state/input_origin.h"
#include "state/input_state.h"
#include "test_support.h"

namespace brv::presentation {
namespace {

TEST(SlideVideo, RectanglesAreEvenAndClipped) {
  const QRect canvas(0, 0, 1920, 1080);
  EXPECT_EQ(videoRect(0.1, 0.1, 0.5, 0.5, canvas, canvas), QRect(192, 108, 960, 540));
  EXPECT_EQ(videoRect(0.0, 0.0, 0.3333, 0.3333, QRect(1, 0, 1919, 1080), canvas).width() % 2, 0);
  EXPECT_EQ(videoRect(0.9, 0.9, 0.5, 0.5, canvas, canvas), QRect(1728, 972, 192, 108));
  EXPECT_TRUE(videoRect(1.0, 0.5, 0.5, 0.5, canvas, canvas).isEmpty());
}

TEST(SlideVideo, AnEmbeddedClipPlaysInsideItsSlide) {
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.filePath("data"));
  qputenv("BRV_SOFFICE", "");
  forgetSofficePath();
  const QString clip = dir.filePath("clip.mp4");
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=c=0x00FF00:s=320x180:d=3:r=25",
                          "-c:v", "mpeg4", "-q:v", "2", "-y", clip});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000));
  ASSERT_EQ(ffmpeg.exitCode(), 0);

  const std::string pic =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"v\"/><p:cNvPicPr/><p:nvPr><a:videoFile r:link=\"rId2\"/>"
      "</p:nvPr></p:nvPicPr><p:spPr><a:xfrm><a:off x=\"3048000\" y=\"1714500\"/><a:ext cx=\"6096000\" cy=\"3429000\"/>"
      "</a:xfrm></p:spPr></p:pic>";
  test::DeckRecipe recipe;
  recipe.slides = {test::slideXml(test::rectShape(2, 0, 0, 12192000, 6858000, "FF0000") + pic)};
  recipe.slideRels[0] = test::rels({{"rId2", "video", "../media/clip.mp4"}});
  recipe.extra["ppt/media/clip.mp4"] = test::readFile(clip).toStdString();
  const QString deck = dir.filePath("deck.pptx");
  ASSERT_TRUE(test::writeDeck(deck, recipe));

  InputState in;
  in.key = "deck";
  in.type = "PowerPoint";
  in.source.path = deck.toStdString();
  PresentationSource source(in);
  std::optional<bool> hasAudio;
  int noDurationReports = 0;
  source.onInfo = [&](const SourceInfo& i) {
    if (i.hasAudio) hasAudio = i.hasAudio;
    if (i.duration && *i.duration == 0) ++noDurationReports;
  };
  ASSERT_TRUE(source.audioRing.load());  // a PowerPoint deck carries its videos' sound
  source.start();
  double t = 1000;
  ASSERT_TRUE(test::waitFor([&] {
    source.update(t += 40, in);
    return source.itemCount() == 1;
  }, 60000));
  EXPECT_EQ(hasAudio, std::optional<bool>(true));
  const auto pixel = [&](int x, int y) {
    const auto frame = source.feed->current();
    return frame ? samplePixel(*frame, x, y).value_or(std::array<int, 4>{}) : std::array<int, 4>{};
  };
  // The slide around the video stays red; the video's middle turns green.
  ASSERT_TRUE(test::waitFor([&] {
    source.update(t += 40, in);
    const auto p = pixel(960, 540);
    return p[1] > 200 && p[0] < 60;
  }, 30000)) << pixel(960, 540)[0] << "," << pixel(960, 540)[1];
  EXPECT_GT(pixel(100, 100)[0], 200);
  EXPECT_GT(source.duration(), 2000);
  // Choosing a slide stops the video and reports no duration. The deck has
  // one slide, so the same slide's video starts again at once: its new
  // player may know its length by the time it is asked, so the report is
  // what is judged, not the duration read after it.
  const int reportsBefore = noDurationReports;
  source.selectIndex(0);
  source.update(t += 40, in);
  EXPECT_GT(noDurationReports, reportsBefore);
}

// A video linked beside a remote caller's deck is the file its player opens
// and judges: swapped for a link to a clip outside the remote callers'
// folders after the deck was read, it never plays what the link leads to.
// The operator's deck plays it, which shows the swap reaches the player.
TEST(SlideVideo, ALinkedClipOfARemoteCallersDeckSwappedForALinkNeverPlaysWhatItLeadsTo) {
  QTemporaryDir dir, outside;
  Paths::setDataDirOverride(dir.filePath("data"));
  qputenv("BRV_SOFFICE", "");
  forgetSofficePath();
  WebSettings& web = Store::get().settings.web;
  const WebSettings kept = web;
  const auto restore = qScopeGuard([&] { web = kept; });
  const QString decks = dir.filePath("decks");
  QDir().mkpath(decks);
  web.remoteFolders = {decks.toStdString()};
  web.remoteMediaFolders.clear();
  const auto clip = [](const QString& colour, const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-f", "lavfi", "-i", "color=c=" + colour + ":s=320x180:d=3:r=25",
                  "-c:v", "mpeg4", "-q:v", "2", "-y", path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
  };
  const QString green = dir.filePath("green.mp4"), linked = decks + "/clip.mp4";
  ASSERT_TRUE(clip("0x00FF00", green));
  ASSERT_TRUE(clip("0x0000FF", outside.filePath("clip.mp4")));
  const std::string pic =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"v\"/><p:cNvPicPr/><p:nvPr><a:videoFile "
      "r:link=\"rId2\"/></p:nvPr></p:nvPicPr><p:spPr><a:xfrm><a:off x=\"3048000\" "
      "y=\"1714500\"/><a:ext cx=\"6096000\" cy=\"3429000\"/></a:xfrm></p:spPr></p:pic>";
  const std::string red = test::rectShape(2, 0, 0, 12192000, 6858000, "FF0000");
  test::DeckRecipe recipe;
  recipe.slides = {test::slideXml(red), test::slideXml(red + pic)};
  recipe.slideRels[1] = test::rels({{"rId2", "video", "clip.mp4", "External"}});
  const QString deck = decks + "/deck.pptx";
  ASSERT_TRUE(test::writeDeck(deck, recipe));

  qint64 blueAfterMs = 0;
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "a remote caller's deck" : "the operator's deck");
    QFile::remove(linked);
    ASSERT_TRUE(QFile::copy(green, linked));
    InputState in;
    in.key = "deck";
    in.type = "PowerPoint";
    in.source.path = deck.toStdString();
    in.source.params = nlohmann::json{{"slideEffect", "Cut"}};
    if (remote) setInputOrigin(in.source, CallOrigin::Tcp);
    PresentationSource source(in);
    source.start();
    double t = 1000;
    ASSERT_TRUE(test::waitFor(
        [&] {
          source.update(t += 40, in);
          return source.itemCount() == 2;
        },
        60000));
    // The deck was read with the clip beside it; now the name leads outside.
    ASSERT_TRUE(QFile::remove(linked));
    ASSERT_TRUE(QFile::link(outside.filePath("clip.mp4"), linked));
    source.selectIndex(1);
    const auto blue = [&] {
      const auto frame = source.feed->current();
      const auto p = frame ? samplePixel(*frame, 960, 540).value_or(std::array<int, 4>{})
                           : std::array<int, 4>{};
      return p[2] > 200 && p[0] < 60;
    };
    QElapsedTimer clock;
    clock.start();
    if (!remote) {
      ASSERT_TRUE(test::waitFor(
          [&] {
            source.update(t += 40, in);
            return blue();
          },
          30000));
      blueAfterMs = clock.elapsed();
      continue;
    }
    // Three times as long as the operator's took to show it, and at least
    // three seconds.
    while (clock.elapsed() < std::max<qint64>(3000, 3 * blueAfterMs)) {
      source.update(t += 40, in);
      ASSERT_FALSE(blue());
      QThread::msleep(20);
    }
  }
}

}  // namespace
}  // namespace brv::presentation
