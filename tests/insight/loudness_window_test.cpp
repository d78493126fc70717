// The loudness windows: their texts, the true-peak fall and hold, the bar
// meter's colours, and the meter window's controls acting on the stored
// settings and the service.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>
#include <limits>

#include "app/store.h"
#include "insight/loudness/loudness_config.h"
#include "insight/loudness/loudness_service.h"
#include "insight/loudness/self_test.h"
#include "insight/loudness/ui/loudness_graphs.h"
#include "insight/loudness/ui/loudness_windows.h"
#include "test_support.h"

namespace brv::insight {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The texts under test use the real minus sign U+2212 and the en dash U+2013, which look much like
// an ASCII hyphen. Comparing with these constants makes a mix-up fail.
const QString kMinus(QChar(0x2212)), kDash(QChar(0x2013));

TEST(LoudnessWindowTexts, CaseValuesTolerancesTimesAndDifferences) {
  // Braces fill the case in member order. The two 0.1 values are overwritten in the loop below
  // through tolMinus and tolPlus.
  loud::SelfTestCase c{"x", -23, -kInf, 0.1, 0.1, false, "LUFS"};
  EXPECT_EQ(fmtCaseValue(c, -23), "-23.000 LUFS");
  EXPECT_EQ(fmtCaseValue(c, -kInf), "-inf");
  // Equal sides fold into one ± text, a zero lower side leaves just the plus part, and unequal
  // sides are both written out. One decimal is usual, but 0.01 needs two or it would read as 0.0.
  struct Row {
    double minus, plus;
    const char* text;
  } rows[] = {{0.1, 0.1, "\u00B10.1"}, {0, 0.1, "+0.1"}, {1, 1, "\u00B11.0"},
              {0.4, 0.2, "-0.4 / +0.2"}, {0.01, 0.01, "\u00B10.01"}};
  for (const Row& r : rows) {
    c.tolMinus = r.minus, c.tolPlus = r.plus;
    EXPECT_EQ(fmtTolerance(c), QString::fromUtf8(r.text));
  }
  EXPECT_EQ(measuredText(0), "00:00:00");
  // A negative time is clamped to zero. Fractions are cut, not rounded: 3725.9 s is 1 h, 2 min and
  // 5.9 s and shows 05. Hours run on past 24, so 360000 s gives 100.
  EXPECT_EQ(measuredText(-5), "00:00:00");
  EXPECT_EQ(measuredText(3725.9), "01:02:05");
  EXPECT_EQ(measuredText(360000), "100:00:00");
  // The sign follows the rounded value: -22.96 is 0.04 over the target, rounds to zero and gets no
  // plus. Silence has no difference to show and gives the dash.
  EXPECT_EQ(vsTargetText(-22.96, -23), "0.0");
  EXPECT_EQ(vsTargetText(-22.9, -23), "+0.1");
  EXPECT_EQ(vsTargetText(-23.2, -23), kMinus + "0.2");
  EXPECT_EQ(vsTargetText(-kInf, -23), kDash);
}

// The three variables carry the state from call to call, so each step depends on those before it.
// The reading of -1 at 1000 starts the hold; 2500 is exactly 1500 later and still holds, 2501 is
// past it. Meanwhile the shown level drops by 2 per call, whatever time lies between the calls:
// -1, -3, -5.
TEST(LoudnessBarsTest, TruePeakFallsTwoDbAStepAndHoldsForOneAndAHalfSeconds) {
  double shown = -kInf, hold = -kInf;
  std::int64_t holdTime = 0;
  truePeakStep(-1, 1000, shown, hold, holdTime);
  EXPECT_EQ(shown, -1);
  EXPECT_EQ(hold, -1);
  truePeakStep(-20, 1100, shown, hold, holdTime);
  EXPECT_EQ(shown, -3);
  EXPECT_EQ(hold, -1);
  truePeakStep(-20, 2500, shown, hold, holdTime);
  EXPECT_EQ(shown, -5);
  EXPECT_EQ(hold, -1);  // 1.5 s not yet over
  truePeakStep(-20, 2501, shown, hold, holdTime);
  EXPECT_EQ(hold, -20);  // jumps to the reading, does not fall
  truePeakStep(-4, 2600, shown, hold, holdTime);
  EXPECT_EQ(shown, -4);  // a rise shows at once
  EXPECT_EQ(hold, -4);
}

TEST(LoudnessBarsTest, ScaleAndSegmentColours) {
  LoudnessConfig c;
  LoudnessScale nine(c);
  // The bounds lie 18 below and 9 above -23. With "+18" both distances double, to 36 and 18,
  // giving -59 and -5.
  EXPECT_EQ(nine.lo, -41);
  EXPECT_EQ(nine.hi, -14);
  EXPECT_EQ(nine.step, 3);
  c.scale = "+18";
  LoudnessScale wide(c);
  EXPECT_EQ(wide.lo, -59);
  EXPECT_EQ(wide.hi, -5);

  LoudnessBars bars;
  // The pixel positions below follow from this size: the bottom row is 399, the bars stand on row
  // 378 and are 364 rows high.
  bars.resize(280, 400);
  bars.readings.integrated = -22.5;  // inside the band: blue, then green
  bars.readings.momentary = -20;     // above it: red on top
  bars.readings.shortTerm = -50;     // below the scale: nothing
  bars.shownL = -0.5;                // above the -1 limit: red on top
  bars.holdL = -0.5;
  // grab() renders the widget without showing it, so the test needs no visible window.
  const QImage image = bars.grab().toImage();
  const int B = 399;
  const auto y = [&](double v) {
    return (B - 21) - static_cast<int>(std::lround(nine.fraction(v) * (B - 35)));
  };
  // The true-peak bars have their own fixed scale from -40 to +3, 43 dB in all. For -20 that is 20
  // / 43 * 364, rounded to 169, so the row is 378 - 169 = 209.
  const auto yTP = [&](double v) {
    return (B - 21) - static_cast<int>(std::lround(std::clamp((v + 40) / 43, 0.0, 1.0) * (B - 35)));
  };
  const auto at = [&](int x, int yy) { return image.pixelColor(x, yy).name(); };
  // The columns 118, 45, 82 and 185 lie inside the integrated, momentary, short-term and left
  // true-peak bars. Black is the unlit part of a bar.
  EXPECT_EQ(at(118, y(-35)), "#1f6fb0");
  EXPECT_EQ(at(118, y(-23.5)), "#23a043");
  EXPECT_EQ(at(118, y(-21)), "#000000");  // above the integrated level
  EXPECT_EQ(at(45, y(-21)), "#d63a3a");
  EXPECT_EQ(at(45, y(-35)), "#1f6fb0");
  EXPECT_EQ(at(82, y(-35)), "#000000");
  EXPECT_EQ(at(185, yTP(-20)), "#23a043");
  EXPECT_EQ(at(185, yTP(-4)), "#d9b021");
  EXPECT_EQ(at(185, yTP(-0.75)), "#d63a3a");
}

TEST(LoudnessHistoryTest, ShortTermCurveEndsAtNowAndBreaksOnSilence) {
  LoudnessHistory history;
  history.resize(650, 300);
  // One minute over 600 columns is ten columns a second, which matches 300 points for 30 s: each
  // point gets a column of its own.
  history.config.historyMin = 1;
  history.grab();  // an empty history draws the grid only
  // The second value of a point is the short-term level and drops to -80 for the middle hundred.
  // The first stays at -23, so amber in the gap would mean that the wrong series was drawn.
  for (int i = 0; i < 300; ++i)
    history.points.push_back({-23.0f, i >= 100 && i < 200 ? -80.0f : -23.0f});
  const QImage image = history.grab().toImage();
  const LoudnessScale scale(history.config);
  const double bottom = 300 - 18, H = 300 - 8 - 18;
  const int yy = static_cast<int>(bottom - H * scale.fraction(-23));
  // Looks two rows up and down because the line has a width and soft edges, and accepts a range of
  // colours for the same reason.
  const auto amber = [&](int x) {
    for (int dy = -2; dy <= 2; ++dy) {
      const QColor c = image.pixelColor(x, yy + dy);
      if (c.red() > 200 && c.green() > 150 && c.blue() < 120) return true;
    }
    return false;
  };
  // The plot spans columns 40 to 640. The 300 points fill 340 to 640: the oldest hundred up to
  // 440, silence up to 540, then the newest. The checks sit in the middle of these stretches, and
  // the first one 3 columns inside the right edge.
  const int right = 650 - 10 - 3, W = 650 - 50;
  EXPECT_TRUE(amber(right));
  EXPECT_TRUE(amber(right - 50));   // the newest 10 s, one point per column
  EXPECT_FALSE(amber(40 + 450));    // the silent stretch: a gap
  EXPECT_TRUE(amber(40 + 350));     // the oldest 10 s
  EXPECT_FALSE(amber(40 + 250));    // older than the stored 30 s: nothing
  EXPECT_EQ(W, 600);
}

class LoudnessMeterWindowTest : public testing::Test {
 protected:
  // The settings, the service and the window outlive a single test, so each test starts from
  // default settings and leaves neither a window nor a paused service behind.
  void SetUp() override { Store::get().settings = AppSettings(); }
  void TearDown() override {
    if (QWidget* w = loudnessMeterWindow()) delete w;
    LoudnessService::get().paused = false;
  }
  template <class T>
  T* child(const char* name) {
    return loudnessMeterWindow()->findChild<T*>(QString::fromLatin1(name));
  }
};

TEST_F(LoudnessMeterWindowTest, OneWindowWithEmptyTilesAndControlsThatStoreAtOnce) {
  openLoudnessMeter();
  QWidget* first = loudnessMeterWindow();
  ASSERT_TRUE(first);
  openLoudnessMeter();
  EXPECT_EQ(loudnessMeterWindow(), first);
  QStringList values;
  // The weight and the parent's name pick out the value labels, leaving captions and other labels
  // aside. Before any measurement eight tiles show the dash and the elapsed time shows zero.
  for (QLabel* l : first->findChildren<QLabel*>())
    if (l->styleSheet().contains("font-weight:700") && l->parentWidget()->objectName() == "ldTile")
      values << l->text();
  EXPECT_EQ(values.count(kDash), 8) << values.join(",").toStdString();
  EXPECT_TRUE(values.contains("00:00:00"));

  auto* target = child<QDoubleSpinBox>("loudnessTarget");
  auto* preset = child<QComboBox>("loudnessPreset");
  // setValue() emits valueChanged just as typing does, so the new target is stored at once and the
  // preset turns to Custom.
  target->setValue(-18);
  EXPECT_EQ(loudnessConfig().preset, "Custom");
  EXPECT_EQ(loudnessConfig().target, -18);
  EXPECT_EQ(preset->currentData().toString(), "Custom");
  const int ebu = preset->findData("EBU R128");
  preset->setCurrentIndex(ebu);
  // Qt emits activated for a user's choice but not for setCurrentIndex(), so the test sends it
  // itself.
  Q_EMIT preset->activated(ebu);
  EXPECT_EQ(target->value(), -23);
  EXPECT_EQ(child<QDoubleSpinBox>("loudnessLimit")->value(), -1);
  EXPECT_EQ(loudnessConfig().preset, "EBU R128");  // the boxes' handlers did not run

  auto* summary = child<QLabel>("loudnessSummary");
  EXPECT_FALSE(summary->text().endsWith(" \u00B7 PAUSED"));
  QPushButton* pause = nullptr;
  // The button is found by its text while that still reads "Pause"; the pointer stays good after
  // the text changes.
  for (QPushButton* b : first->findChildren<QPushButton*>())
    if (b->text() == "Pause") pause = b;
  ASSERT_TRUE(pause);
  pause->click();
  EXPECT_TRUE(LoudnessService::get().paused);
  EXPECT_EQ(pause->text(), "Resume");
  EXPECT_TRUE(summary->text().endsWith(QString::fromUtf8(" \u00B7 PAUSED"))) << summary->text().toStdString();
  pause->click();
  EXPECT_EQ(pause->text(), "Pause");

  auto* source = child<QComboBox>("loudnessSource");
  const int busB = source->findData("BusB");
  source->setCurrentIndex(busB);
  Q_EMIT source->activated(busB);
  EXPECT_EQ(LoudnessService::get().source(), "BusB");
  EXPECT_EQ(loudnessConfig().source, "BusB");
  EXPECT_TRUE(summary->text().startsWith("Bus B"));
  // TearDown resets the pause flag but not the source, so the test puts it back for those that
  // follow.
  LoudnessService::get().setSource("Master");
}

TEST_F(LoudnessMeterWindowTest, SelfTestWindowOpensOnceAndFillsItsTable) {
  openLoudnessSelfTest();
  QWidget* window = loudnessSelfTestWindow();
  ASSERT_TRUE(window);
  openLoudnessSelfTest();
  EXPECT_EQ(loudnessSelfTestWindow(), window);
  auto* table = window->findChild<QTableWidget*>("loudnessSelfTestTable");
  auto* status = window->findChild<QLabel*>("loudnessSelfTestStatus");
  // No events have been processed since the window opened, so the first result cannot have reached
  // it yet.
  EXPECT_EQ(status->text(), "Running...");
  ASSERT_TRUE(test::waitFor([&] { return table->rowCount() == 23; }, 600000));
  EXPECT_EQ(status->text(), "23 of 23 cases passed");
  EXPECT_EQ(table->item(0, 3)->text(), QString::fromUtf8("\u00B10.1"));
  EXPECT_EQ(table->item(0, 4)->text(), "PASS");
  // Closing during a run leaves the late result nothing to touch.
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == "Run Again") b->click();
  // The window goes while the second run may still be working. Joining and then processing pending
  // events brings any late delivery into this test, where a use of the deleted window would show.
  delete window;
  loud::joinSelfTests();
  test::processPending();
  EXPECT_FALSE(loudnessSelfTestWindow());
}

}  // namespace
}  // namespace brv::insight
