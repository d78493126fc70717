// Drawing probes away from text: where each layout's panels begin and end
// at two frame sizes, the colours that carry meaning, and team logos.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "show/scoreboard/score_look.h"
#include "show/scoreboard/score_params.h"
#include "show/scoreboard/scoreboard_source.h"

namespace brv::scoreboard {
namespace {

// The scoreboard drawn with its saved clocks.
QImage drawn(const ScoreParams& p, int w = 1920, int h = 1080) { return renderScoreboard(p, w, h); }

bool opaqueAt(const QImage& image, double x, double y) {
  return qAlpha(image.pixel(int(x), int(y))) > 200;
}
bool clearAt(const QImage& image, double x, double y) {
  return qAlpha(image.pixel(int(x), int(y))) == 0;
}

QString writeLogo(const QTemporaryDir& dir, const char* name, int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = dir.filePath(name);
  image.save(path, "PNG");
  return path;
}

// Checks that a panel's right edge lies at `right` design units (within a
// few pixels) on a row `y` units down, at 1080 and 720 lines.
void expectRightEdge(const ScoreParams& p, double right, double y) {
  for (const int h : {1080, 720}) {
    const double s = h / 1080.0;
    const QImage image = drawn(p, h * 16 / 9, h);
    EXPECT_TRUE(opaqueAt(image, (right - 4) * s, y * s)) << h << " inside " << right;
    EXPECT_TRUE(clearAt(image, (right + 7) * s, y * s)) << h << " outside " << right;
  }
}

TEST(ScorePaint, BugWidths) {
  ScoreParams p = defaultScoreParams("Basketball");
  expectRightEdge(p, 64 + 612, 64 + 8);
  QTemporaryDir dir;
  p.home.logo = writeLogo(dir, "h.png", 100, 100, Qt::green).toStdString();
  p.away.logo = writeLogo(dir, "a.png", 100, 100, Qt::green).toStdString();
  expectRightEdge(p, 64 + 720, 64 + 8);
  // The home logo cell comes first; its light fill shows beside the logo.
  const QImage image = drawn(p);
  EXPECT_EQ(QColor(image.pixel(64 + 2, 64 + 27)), QColor("#F4F5F6"));
  EXPECT_GT(qGreen(image.pixel(64 + 27, 64 + 27)), 200);
  // Hidden logos, no clock: 54 x 2 + 128 + 58 less.
  p.showLogos = false;
  p.showClock = false;
  expectRightEdge(p, 64 + 612 - 128 - 58, 64 + 8);
}

TEST(ScorePaint, SetBugWidths) {
  ScoreParams v = defaultScoreParams("Volleyball");
  v.history = {{25, 20}, {20, 25}};
  expectRightEdge(v, 64 + 441, 64 + 10);
  v.showExtras = false;
  expectRightEdge(v, 64 + 361, 64 + 10);
  ScoreParams t = defaultScoreParams("Tennis");
  t.history = {{6, 4}};
  expectRightEdge(t, 64 + 447, 64 + 10);
}

TEST(ScorePaint, BarAndFullPanels) {
  ScoreParams p = defaultScoreParams("Basketball");
  p.layout = "Bar";
  QImage image = drawn(p);
  // W = 1104 about the centre; with the shot strip the bar is 116 high.
  EXPECT_TRUE(clearAt(image, 960 - 552 - 8, 960));
  EXPECT_TRUE(opaqueAt(image, 960 - 552 + 3, 960));
  EXPECT_GT(qRed(image.pixel(960 - 552 + 3, 960)), 150);  // the home name cell is red
  EXPECT_TRUE(opaqueAt(image, 960 + 552 - 3, 960));
  EXPECT_GT(qBlue(image.pixel(960 + 552 - 3, 960)), 150);
  EXPECT_TRUE(clearAt(image, 960 + 552 + 8, 960));
  EXPECT_TRUE(opaqueAt(image, 960, 1024 - 116 + 3));
  EXPECT_TRUE(clearAt(image, 960, 1024 - 116 - 34));  // no title tab above
  // H = 442: the home score box ends where the dark centre block starts.
  EXPECT_EQ(QColor(image.pixel(960 - 110 - 4, 1024 - 112)), QColor("#F3F4F6"));
  EXPECT_EQ(QColor(image.pixel(960 - 110 + 4, 1024 - 112)), QColor("#07090B"));
  p.shotClock = false;
  p.showExtras = false;
  image = drawn(p);
  EXPECT_TRUE(clearAt(image, 960, 1024 - 82 - 6));

  p = defaultScoreParams("Basketball");
  p.layout = "Full";
  image = drawn(p);
  EXPECT_TRUE(clearAt(image, 960, 540 - 370 - 4));
  EXPECT_EQ(QColor(image.pixel(960, 540 - 370 + 3)), QColor("#F5B400"));  // the accent strip
  EXPECT_TRUE(opaqueAt(image, 960, 540 + 370 - 4));
  EXPECT_TRUE(clearAt(image, 960, 540 + 370 + 10));
  EXPECT_TRUE(clearAt(image, 960 - 770 - 8, 540));
  // Volleyball: 840 high, not moved down.
  p.sport = "Volleyball";
  image = drawn(p);
  EXPECT_EQ(QColor(image.pixel(960, 540 - 420 + 3)), QColor("#F5B400"));
  EXPECT_TRUE(opaqueAt(image, 960, 540 + 420 - 4));
}

TEST(ScorePaint, ScaleOpacityAndColours) {
  ScoreParams p = defaultScoreParams("Basketball");
  p.showClock = false;
  p.showPeriod = false;
  p.scale = 10;  // drawn at 4x about the corner: teams only, 360 units
  expectRightEdge(p, 64 + 360 * 4, 64 + 30);
  p.scale = 0;  // 0.2x
  expectRightEdge(p, 64 + 360 * 0.2 + 2, 64 + 4);
  p = defaultScoreParams("Basketball");
  p.x = 100;
  expectRightEdge(p, 164 + 612, 64 + 8);

  ScoreLive live;
  ScoreParams solidParams;
  solidParams.opacity = 150;
  EXPECT_EQ(makeLook(solidParams, live).panel.alpha(), 255);
  ScoreParams clear;
  clear.opacity = -5;
  clear.accent = "lightgreen";
  const Look none = makeLook(clear, live);
  EXPECT_EQ(none.panel.alpha(), 0);
  EXPECT_EQ(none.panelRaised.alpha(), 153);
  EXPECT_EQ(none.accent, QColor("lightgreen"));
  EXPECT_EQ(none.onAccent, QColor("#101418"));
  EXPECT_EQ(toColour("not a colour", QColor("#F5B400")), QColor("#F5B400"));
  Team team;
  team.colour = "";
  EXPECT_EQ(teamColour(team, true), QColor("#C62828"));
  EXPECT_EQ(teamColour(team, false), QColor("#1565C0"));
  EXPECT_EQ(shotColour(4999), QColor("#FF6F3C"));
  EXPECT_EQ(shotColour(5000), QColor("#FFC400"));
  EXPECT_EQ(shotColour(0), QColor("#FF3B30"));
  team.shortName = "";
  EXPECT_EQ(teamLabel(team, true), "HOME");

  // "bar" in lower case draws the bug.
  p = defaultScoreParams("Basketball");
  p.layout = "bar";
  expectRightEdge(p, 64 + 612, 64 + 8);
}

// However many logo files callers name, the cache holds no more than 32 MB:
// the least recently used go, and the logo just named is drawn.
TEST(ScorePaint, TheLogoCacheHoldsNoMoreThanItsBound) {
  QTemporaryDir dir;
  for (int i = 0; i < 40; ++i) {  // 1 MB each once decoded
    const QString path =
        writeLogo(dir, qPrintable(QString("team%1.png").arg(i)), 512, 512, QColor(i, 0, 0));
    EXPECT_EQ(loadLogo(path.toStdString()).pixel(0, 0), QColor(i, 0, 0).rgb()) << i;
    EXPECT_LE(logoCacheBytes(), 32LL << 20) << i;
  }
  EXPECT_GT(logoCacheBytes(), 16LL << 20);
}

TEST(ScorePaint, LogosAreKeptSmallAndRereadWhenTouched) {
  QTemporaryDir dir;
  const QString path = writeLogo(dir, "wide.png", 2000, 1000, Qt::red);
  const QImage first = loadLogo(path.toStdString());
  EXPECT_EQ(first.size(), QSize(512, 256));
  EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
  writeLogo(dir, "wide.png", 1000, 1000, Qt::blue);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                               QFileDevice::FileModificationTime));
  file.close();
  EXPECT_EQ(loadLogo(path.toStdString()).size(), QSize(512, 512));

  // Nothing that is not a small regular image file gives a logo, or blocks.
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  QFile big(dir.filePath("big.png"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.resize(40LL * 1024 * 1024);
  big.close();
  for (const QString& bad : {QString("/dev/zero"), fifo, big.fileName(), dir.path(),
                             dir.filePath("missing.png"), QString()})
    EXPECT_TRUE(loadLogo(bad.toStdString()).isNull()) << bad.toStdString();
  ScoreParams p = defaultScoreParams("Basketball");
  p.home.logo = fifo.toStdString();
  p.away.logo = "/dev/zero";
  expectRightEdge(p, 64 + 612, 64 + 8);
}

TEST(ScorePaint, HostileRecordsStillDraw) {
  ScoreParams p = defaultScoreParams("Basketball");
  p.home.name = std::string(100 * 1024, 'W');
  p.title = std::string(100 * 1024, 'T');
  p.timeouts = 1000000000;
  p.home.timeouts = 1000000000;
  p.history.assign(5000, SetResult{1, 2});
  p.scale = std::nan("");
  p.clockMs = 1e300;
  for (const char* layout : {"Bug", "Bar", "Full"}) {
    p.layout = layout;
    for (const char* sport : {"Basketball", "Tennis", "Volleyball"}) {
      p.sport = sport;
      EXPECT_FALSE(drawn(p, 640, 360).isNull());
    }
  }
}

}  // namespace
}  // namespace brv::scoreboard
