// A slide video plays inside its slide: a deck with an embedded clip (made
// by ffmpeg in the test) drawn by the built-in renderer, the clip taken out
// into the cache and its pictures copied into the slide's picture.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "app/paths.h"
#include "deck_fixture.h"
#include "sources/base/frame_pixels.h"
#include "sources/presentation/presentation_source.h"
#include "sources/presentation/slide_video.h"
#include "sources/presentation/tool_runner.h"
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
  source.onInfo = [&](const SourceInfo& i) {
    if (i.hasAudio) hasAudio = i.hasAudio;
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
  // Another slide index stops the video and reports no duration.
  source.selectIndex(0);
  source.update(t += 40, in);
  EXPECT_EQ(source.duration(), 0);
}

}  // namespace
}  // namespace brv::presentation
