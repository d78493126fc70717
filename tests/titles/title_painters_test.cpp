// The built-in painters, probed at points away from their texts.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "titles/builtin_painters.h"
#include "titles/title_state_ops.h"

namespace brv::titles {
namespace {

struct Probe {
  int x, y;
  QRgb colour;  // 0: fully transparent
};

QImage drawTemplate(const std::string& id, int w, int h, double progress) {
  return renderTitleImage(titleStateForTemplate(id), w, h, 0, progress, 0);
}

void expectProbes(const QImage& image, const std::vector<Probe>& probes, const std::string& what) {
  for (const Probe& p : probes) {
    const QRgb got = image.pixel(p.x, p.y);
    if (p.colour == 0)
      EXPECT_EQ(qAlpha(got), 0) << what << " at " << p.x << "," << p.y;
    else
      EXPECT_EQ(got, p.colour) << what << " at " << p.x << "," << p.y << ": " << std::hex << got;
  }
}

constexpr QRgb kBlue = 0xFF1F4FA8, kNavy = 0xFF0B2C6B, kLight = 0xFFE8E8E8;

TEST(TitlePainters, ClassicLowerThirdScalesWithTheWidth) {
  // 1280 x 720: s = 2/3, first bar 733.3 wide from x = 93.3, y0 = 520.
  expectProbes(drawTemplate("classic-Blue", 1280, 720, 1),
               {{95, 525, kBlue}, {824, 525, kBlue}, {91, 525, 0}, {829, 525, 0}, {600, 575, kLight},
                {1180, 615, kNavy}, {1190, 615, 0}, {640, 515, 0}},
               "classic 1280x720");
  // 1920 x 1080 at the points the outside check reads.
  expectProbes(drawTemplate("classic-Blue", 1920, 1080, 1),
               {{1200, 790, kBlue}, {900, 885, kLight}, {1700, 925, kNavy}}, "classic 1920x1080");
  // Portrait: lengths follow the width (s = 0.5625), positions the full height.
  expectProbes(drawTemplate("classic-Blue", 1080, 1920, 1),
               {{600, 1756, kBlue}, {600, 1746, 0}, {690, 1756, kBlue}, {705, 1756, 0}}, "portrait");
}

TEST(TitlePainters, LowerThirdsFadeWithTheEasedProgress) {
  const QImage none = drawTemplate("classic-Blue", 640, 360, 0);
  EXPECT_EQ(qAlpha(none.pixel(300, 262)), 0);
  const QImage half = drawTemplate("classic-Blue", 640, 360, 0.5);
  EXPECT_NEAR(qAlpha(half.pixel(300, 262)), 128, 2);
  // WipeOut: the bar grows with the eased progress over a gradient fixed to
  // the canvas; its texts fade.
  struct Case {
    double progress;
    std::vector<Probe> probes;
  };
  const QRgb red = 0xFFC62828;
  for (const Case& c : {Case{0, {{10, 805, 0}}}, Case{0.5, {{600, 805, red}, {700, 805, 0}}},
                        Case{1, {{700, 805, red}, {1350, 805, 0}}}})
    expectProbes(drawTemplate("wipeout-Red", 1920, 1080, c.progress), c.probes,
                 "wipeout at " + std::to_string(c.progress));
}

TEST(TitlePainters, StingerBandsSweepInAndOut) {
  const QRgb primary = 0xFF1F4FA8, secondary = 0xFF0B2C6B;
  struct Case {
    double progress;
    std::vector<Probe> probes;
  };
  for (const Case& c : {Case{0.25, {{1300, 90, secondary}, {1400, 90, 0}, {850, 990, primary}, {880, 990, 0}}},
                        Case{0.5, {{1910, 90, secondary}, {1910, 990, primary}, {5, 990, primary}}},
                        Case{1, {{960, 540, 0}, {1910, 90, 0}}}})
    expectProbes(drawTemplate("stinger-liney-Blue", 1920, 1080, c.progress), c.probes,
                 "stinger at " + std::to_string(c.progress));
}

TEST(TitlePainters, TickersThemesAndColumns) {
  EXPECT_EQ(themeColours("Teal").first, QColor("#1F4FA8"));
  EXPECT_EQ(themeColours("blue").second, QColor("#0B2C6B"));
  EXPECT_EQ(themeColours("Sunset").second, QColor("#5B2B8C"));
  // The label box of a ticker, and none for the black theme.
  expectProbes(drawTemplate("ticker-1", 1920, 1080, 1), {{190, 965, 0xFFC62828}, {400, 965, 0xFF7A1010}},
               "ticker-1");
  expectProbes(drawTemplate("ticker-scrollin", 1920, 1080, 1), {{190, 965, 0xFF000000}}, "ticker-scrollin");

  // A 9:16 column 607.5 wide from x = 656.25 on a 1920 x 1080 canvas.
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  DrawCtx ctx;
  ctx.painter = &painter;
  ctx.width = 1920;
  ctx.height = 1080;
  double innerWidth = 0;
  verticalColumn([&innerWidth](DrawCtx& c) {
    innerWidth = c.width;
    c.painter->fillRect(QRectF(0, 0, c.width, c.height), Qt::red);
  })(ctx);
  painter.end();
  EXPECT_DOUBLE_EQ(innerWidth, 607.5);
  EXPECT_DOUBLE_EQ(ctx.width, 1920);
  expectProbes(image, {{650, 500, 0}, {660, 500, 0xFFFF0000}, {1260, 500, 0xFFFF0000}, {1268, 500, 0}},
               "column");
}

}  // namespace
}  // namespace brv::titles
