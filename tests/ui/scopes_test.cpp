/*
 * Checks how captured frames become waveform, parade and vectorscope pictures, and how those
 * pictures are painted over a monitor. The ScopePictures tests feed synthetic images to the
 * picture functions and read single pixels at positions worked out by hand. The ScopeUpdates tests
 * drive the module's shared state instead, through a fake compositor and a hand-moved clock, so
 * that an update can succeed, fail or come too early. That state outlives a test, so the fixture
 * resets it before and after.
 */
#include <QPainter>
#include <gtest/gtest.h>

#include "engine/compositor.h"
#include "ui/monitors/output_size.h"
#include "ui/scopes/scope.h"
#include "ui/scopes/scope_pictures.h"

namespace brv {

namespace {

// The fill is opaque, so premultiplying changes nothing and each pixel holds exactly r, g, b, 255.
QImage flatPicture(int r, int g, int b, int w = 320, int h = 180) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  image.fill(QColor(r, g, b));
  return image;
}

// A compositor whose "scopes" capture is a flat colour once `ready`.
class ScopeCaptureCompositor : public Compositor {
 public:
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return false; }
  bool capture(const std::string& id, const ViewKind& view, int width, int height, CaptureFormat,
               Bytes& bytes, int*) override {
    // Counted before the `ready` check, so refused captures count too. A count that does not move
    // means update() never asked for a frame.
    ++calls;
    lastId = id;
    lastView = view;
    if (!ready) return false;
    const QImage picture = flatPicture(grey, grey, grey, width, height);
    // Four bytes per pixel leave no padding at the row ends, so the copy is exactly width * height
    // * 4 bytes: 230400 for 320 x 180.
    bytes.assign(picture.constBits(), picture.constBits() + picture.sizeInBytes());
    return true;
  }
  bool ready = false;
  int grey = 255;
  int calls = 0;
  std::string lastId;
  ViewKind lastView;
};

class ScopeUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    scope::reset();
    // The lambda reads the member on each call, so a test moves time on just by adding to `clock`.
    scope::setClock([this] { return clock; });
    setMonitorCompositor(&compositor);
  }
  void TearDown() override {
    // The compositor and the clock lambda both point into this fixture, which gtest destroys after
    // the test. Both must be unhooked here or the module would keep dangling references.
    setMonitorCompositor(nullptr);
    scope::setClock({});
    scope::reset();
  }
  std::int64_t clock = 5000;
  ScopeCaptureCompositor compositor;
};

}  // namespace

TEST(ScopePictures, WhiteLightsTheTopRowAtFullStrength) {
  EXPECT_EQ(scope::waveformGain(320, 180), 56);
  // An empty size must still give a finite gain, here 320 * 255 = 81600, rather than divide by
  // zero.
  EXPECT_EQ(scope::waveformGain(0, 0), 81600);
  const QImage luma = scope::levels(flatPicture(255, 255, 255), scope::kLuma);
  ASSERT_EQ(luma.size(), QSize(320, 256));
  // ASSERT stops at the first dark column instead of reporting up to 320 of them.
  for (int x = 0; x < 320; ++x) ASSERT_EQ(luma.pixel(x, 0), qRgba(255, 255, 255, 255)) << x;
  // Below the top nothing is counted: the translucent black background
  // (the graticule lines lighten theirs a little).
  EXPECT_EQ(qAlpha(luma.pixel(10, 100)), 235);
  EXPECT_EQ(qRed(luma.pixel(10, 100)), 0);
}

TEST(ScopePictures, BlackGoesToTheBottomRow) {
  const QImage luma = scope::levels(flatPicture(0, 0, 0), scope::kLuma);
  EXPECT_EQ(luma.pixel(160, 255), qRgba(255, 255, 255, 255));
  EXPECT_LT(qRed(luma.pixel(160, 0)), 100);  // only the graticule line
}

TEST(ScopePictures, RgbWaveformGivesEachColourItsRowAndThirtyElsewhere) {
  // Each colour on its own row, away from the graticule lines.
  const QImage rgb = scope::levels(flatPicture(200, 100, 50), scope::kRgb);
  // A value v lands on row 255 - v, so red 200 is on row 55, green 100 on 155 and blue 50 on 205.
  // On each of these rows the two other channels stay at their floor of 30.
  EXPECT_EQ(rgb.pixel(5, 255 - 200), qRgba(255, 30, 30, 255));
  EXPECT_EQ(rgb.pixel(5, 255 - 100), qRgba(30, 255, 30, 255));
  EXPECT_EQ(rgb.pixel(5, 255 - 50), qRgba(30, 30, 255, 255));
}

TEST(ScopePictures, ParadeKeepsEachColourInItsPanel) {
  // Every column value of a 320-wide picture, with distinct colour rows.
  QImage image(320, 180, QImage::Format_RGBA8888_Premultiplied);
  image.fill(QColor(200, 100, 50));
  const QImage parade = scope::levels(image, scope::kParade);
  // Each panel is 320 / 3 = 106 columns wide, which covers 318. Columns 318 and 319 belong to no
  // panel, so all three flags are false there and no colour may be lit.
  for (int c = 0; c < 320; ++c) {
    const bool red = c < 106, green = c >= 106 && c < 212, blue = c >= 212 && c < 318;
    EXPECT_EQ(qRed(parade.pixel(c, 255 - 200)) == 255, red) << c;
    EXPECT_EQ(qGreen(parade.pixel(c, 255 - 100)) == 255, green) << c;
    EXPECT_EQ(qBlue(parade.pixel(c, 255 - 50)) == 255, blue) << c;
  }
}

TEST(ScopePictures, GreyFallsIntoTheVectorscopesCentreBin) {
  QImage image(320, 180, QImage::Format_RGBA8888_Premultiplied);
  // The ramp runs through all 256 greys, with 0 to 63 appearing twice. None of them carries
  // colour, so every pixel must fall into the one centre bin whatever its brightness.
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) image.setPixelColor(x, y, QColor(x % 256, x % 256, x % 256));
  const QImage v = scope::vectorscope(image);
  ASSERT_EQ(v.size(), QSize(256, 256));
  // The centre bin lies under the graticule's cross, which lightens it.
  const QRgb centre = v.pixel(128, 127);
  EXPECT_EQ(qGreen(centre), 255);
  EXPECT_GE(qRed(centre), (171 * 255) / 512);
  EXPECT_EQ(qAlpha(v.pixel(129, 126)), 235);
  EXPECT_EQ(qAlpha(v.pixel(30, 200)), 235);
  // Saturated colours stay inside the table: blue to the right edge, red up.
  EXPECT_EQ(qGreen(scope::vectorscope(flatPicture(0, 0, 255)).pixel(255, 127 - ((-12 * 255) >> 8))),
            255);
  // Likewise -29 * 255 = -7395 shifts to -29, so red sits in column 99 of the top row.
  EXPECT_EQ(qGreen(scope::vectorscope(flatPicture(255, 0, 0)).pixel(128 + ((-29 * 255) >> 8), 0)),
            255);
}

TEST(ScopePictures, ModeNamesChooseThePicture) {
  const QImage red = flatPicture(200, 0, 0);
  struct Case {
    const char* mode;
    QSize size;
    QRgb redRow;  // pixel (0, 55): the red row of an RGB waveform
  };
  // An empty or unknown mode falls back to the luma waveform. The last width is the vectorscope,
  // the gap and the waveform side by side: 256 + 8 + 320 = 584.
  const Case cases[] = {
      {"Waveform Y", {320, 256}, 0},
      {"", {320, 256}, 0},
      {"Something else", {320, 256}, 0},
      {"Waveform RGB + Preview", {320, 256}, qRgba(255, 30, 30, 255)},
      {"Parade RGB", {320, 256}, qRgba(255, 30, 30, 255)},
      {"Vectorscope + Preview", {256, 256}, 0},
      {"Vectorscope + Waveform Y", {584, 256}, 0},
  };
  for (const Case& c : cases) {
    const QImage picture = scope::pictureFor(c.mode, red);
    EXPECT_EQ(picture.size(), c.size) << c.mode;
    // Zero marks a case without a red row to check; only its size is compared.
    if (c.redRow) {
      EXPECT_EQ(picture.pixel(0, 255 - 200), c.redRow) << c.mode;
    }
  }
  // Luma of this red is 42: its row is lit in the luma modes.
  EXPECT_EQ(qRed(scope::pictureFor("", red).pixel(3, 255 - 42)), 255);
  // The combined picture leaves its 8-pixel gap transparent.
  EXPECT_EQ(qAlpha(scope::pictureFor("Vectorscope + Waveform Y", red).pixel(260, 100)), 0);
}

TEST(ScopePictures, PreviewModesDrawInTheLowerFortyPercent) {
  const QRect monitor(10, 20, 640, 360);
  // 40 percent of 360 is 144, so the area starts 360 - 144 = 216 below the monitor's top.
  EXPECT_EQ(scope::scopeArea(monitor, "Waveform Y + Preview"), QRect(10, 20 + 216, 640, 144));
  EXPECT_EQ(scope::scopeArea(monitor, "Waveform Y"), monitor);
  // A tall rectangle letterboxes the picture, the odd pixel below.
  EXPECT_EQ(scope::scopeTarget(QRect(0, 0, 320, 1001), QSize(320, 256)), QRect(0, 372, 320, 256));

  const QImage picture = scope::levels(flatPicture(255, 255, 255), scope::kLuma);
  QImage canvas(660, 400, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::blue);
  {
    QPainter p(&canvas);
    scope::drawPicture(p, monitor, "Waveform Y + Preview", picture);
  }
  EXPECT_EQ(canvas.pixel(330, 100), QColor(Qt::blue).rgb());  // the picture stays visible above
  // The area is 640 x 144, so height limits the scale to 144 / 256 and the picture becomes 180 x
  // 144, centred.
  const QRect target = scope::scopeTarget(scope::scopeArea(monitor, "Waveform Y + Preview"),
                                          picture.size());
  EXPECT_GT(qRed(canvas.pixel(target.center().x(), target.top())), 120);  // the white row
  // 144 * 95 / 256 = 53 rows down corresponds to about row 95 of the picture, where white left no
  // counts and the background is nearly opaque black.
  EXPECT_LT(qRed(canvas.pixel(target.center().x(), target.top() + target.height() * 95 / 256)), 20);
  // Without "+ Preview" the whole monitor turns black first; a null picture
  // draws nothing at all.
  {
    QPainter p(&canvas);
    scope::drawPicture(p, QRect(0, 0, 660, 400), "Parade RGB", QImage());
  }
  EXPECT_EQ(canvas.pixel(330, 100), QColor(Qt::blue).rgb());
  {
    QPainter p(&canvas);
    scope::drawPicture(p, QRect(0, 0, 660, 400), "Parade RGB", picture);
  }
  // At 400 high the picture is 500 wide and starts at x = 80, so this pixel lies in the bar beside
  // it and shows the black fill.
  EXPECT_EQ(canvas.pixel(2, 2), qRgb(0, 0, 0));
}

TEST_F(ScopeUpdates, AcceptsUpdatesAHundredMillisecondsApart) {
  compositor.ready = true;
  scope::update("Waveform Y");
  EXPECT_EQ(compositor.calls, 1);
  EXPECT_EQ(compositor.lastId, "scopes");
  EXPECT_EQ(compositor.lastView.kind, ViewKind::kPreview);
  EXPECT_EQ(scope::currentPicture().size(), QSize(320, 256));
  // At 5099 the update is dropped whole: no capture is made, and the old picture stays although
  // the mode has changed. At 5100, exactly 100 later, it is accepted.
  clock += 99;
  scope::update("Vectorscope");
  EXPECT_EQ(compositor.calls, 1);
  EXPECT_EQ(scope::currentPicture().size(), QSize(320, 256));
  clock += 1;
  scope::update("Vectorscope");
  EXPECT_EQ(compositor.calls, 2);
  EXPECT_EQ(scope::currentPicture().size(), QSize(256, 256));
}

TEST_F(ScopeUpdates, NoFrameYetDrawsNothingAndKeepsThePicture) {
  scope::update("Waveform Y");
  EXPECT_TRUE(scope::currentPicture().isNull());
  QImage canvas(64, 36, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::red);
  {
    QPainter p(&canvas);
    scope::draw(p, canvas.rect(), "Waveform Y");
  }
  EXPECT_EQ(canvas.pixel(30, 18), QColor(Qt::red).rgb());
  compositor.ready = true;
  // A full interval passes before each further update, so the result depends on the capture and
  // not on the time limit.
  clock += 100;
  scope::update("Waveform Y");
  compositor.ready = false;
  clock += 100;
  // A vectorscope would be 256 wide. The width of 320 checked next shows that the failed capture
  // left the waveform in place.
  scope::update("Vectorscope");
  EXPECT_EQ(scope::currentPicture().size(), QSize(320, 256));
}

}  // namespace brv
