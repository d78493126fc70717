// The Colour Correction page and its wheel and slide on a real store.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>

#include "../ui/ui_kit_support.h"
#include "input_settings_support.h"
#include "picture_tabs_support.h"
#include "state/input_state.h"
#include "ui/inputsettings/colour_wheel.h"
#include "ui/kit/theme.h"

namespace brv::test {
namespace {

// Delivers a left press, or another button's, at a point in the widget's own coordinates.
// sendEvent runs the handler before it returns, so a report the press causes is already recorded
// when the next line runs.
void pressAt(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent event(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, {});
  QApplication::sendEvent(w, &event);
}

TEST(ColourWheelControls, WheelKeepsTheMeanAndSlidesReportThreeDecimals) {
  std::vector<std::array<double, 3>> reports;
  // The constructor's number is how far a channel swings from the mean at the rim: 0.5 for lift,
  // 1.0 for gamma.
  ColourWheel lift(0.5), gamma(1.0);
  for (ColourWheel* w : {&lift, &gamma}) {
    w->setFixedSize(130, 130);
    w->onChange = [&](const std::array<double, 3>& v) { reports.push_back(v); };
  }
  // On a 130 pixel wheel, 54 pixels from the centre at (65, 65) gives full swing. Red points right
  // and the channels lie 120 degrees apart, so red gets 0.5 and the others 0.5 * cos(120) = -0.25.
  // Straight up on gamma gives cos(90) = 0 for red and plus or minus 0.866 for green and blue; the
  // three still sum to the mean of 0.
  pressAt(&lift, QPointF(65 + 54, 65));
  pressAt(&gamma, QPointF(65, 65 - 54));
  pressAt(&lift, QPointF(65 + 500, 65));  // outside: the rim
  pressAt(&lift, QPointF(66, 66));        // the dead zone: the mean
  // Neither this right press nor showValues below may report, so the seven steps leave five
  // reports.
  pressAt(&lift, QPointF(65 + 54, 65), Qt::RightButton);
  lift.showValues({1.2, 1.0, 0.8});
  // A double click reports the mean in all three channels: (1.2 + 1.0 + 0.8) / 3 = 1. It lands
  // near the corner, away from the centre's dead zone.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                  Qt::LeftButton, {});
  QApplication::sendEvent(&lift, &dbl);
  const std::vector<std::array<double, 3>> expected = {
      {0.5, -0.25, -0.25}, {0, 0.866, -0.866}, {0.5, -0.25, -0.25}, {0, 0, 0}, {1, 1, 1}};
  // Stops the test on a wrong count, since the loop below indexes reports by the expected size.
  ASSERT_EQ(reports.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(reports[i][c], expected[i][c], 1e-12) << i;

  std::vector<double> values;
  // Positions 0 to 1000 span -0.5 to 0.5, so 333 gives -0.5 + 0.333 = -0.167.
  VSlide slide(QColor(), -0.5, 0.5, 1);
  slide.onChange = [&](double v) { values.push_back(v); };
  for (int p : {500, 1000, 333}) slide.setValue(p);
  // Showing a value moves the slide without calling onChange: 0.25 lands on 750, and 2 is clamped
  // to the top. The three reports come from setValue alone.
  slide.showValue(0.25);
  EXPECT_EQ(slide.value(), 750);
  slide.showValue(2);
  EXPECT_EQ(slide.value(), 1000);
  EXPECT_EQ(values, (std::vector<double>{0, 0.5, -0.167}));
}

using ColourCorrectionPage = InputSettingsFixture;

TEST_F(ColourCorrectionPage, ValueBoxesShowTheirLongestValue) {
  // In the application's own style: its padding and its arrow column.
  theme::applyTheme("Charcoal8", "", "");
  InputSettingsWindow* w = open("a", "Colour Correction");
  QWidget* page = w->pages()->currentWidget();
  settle();
  const QList<QDoubleSpinBox*> boxes = page->findChildren<QDoubleSpinBox*>();
  ASSERT_GE(boxes.size(), 12);
  for (QDoubleSpinBox* box : boxes) {
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    const QFontMetrics metrics(edit->font());
    // Either end of the range can be the longer text, as the minimum may carry a minus sign.
    // textFromValue leaves out prefix and suffix, so they are joined on before measuring.
    for (const double v : {box->minimum(), box->maximum()}) {
      const QString text = box->prefix() + box->textFromValue(v) + box->suffix();
      EXPECT_GE(edit->contentsRect().width(), metrics.horizontalAdvance(text) + 2)
          << text.toStdString() << " in " << box->width() << " px";
    }
  }
  // The style sheet belongs to the whole application and would otherwise carry over into later
  // tests.
  qApp->setStyleSheet(QString());
}

TEST_F(ColourCorrectionPage, AutoCorrectMatchSwitchAndResets) {
  InputSettingsWindow* w = open("a", "Colour Correction");
  QWidget* page = w->pages()->currentWidget();
  // Red samples at 26 and 204 of 255, the others mid grey.
  SmallPicture picture = solidPicture(0, 128, 128);
  // Four bytes a pixel with red first: columns 0 to 79 get 26, columns 80 to 159 get 204.
  for (int i = 0; i < 160 * 90; ++i) picture.rgba[i * 4] = (i % 160) < 80 ? 26 : 204;
  // Starts switched off, so that finding it on afterwards shows the button did it.
  store.updateInput("a", [](InputState& s) { s.colourCorrection.on = false; }, true);
  settle();
  {
    FakePictureRead read(picture);
    pushButton(page, "Basic Auto Correct")->click();
    settle();
  }
  // This refers to the store's own record, which is why the black read below is compared with a
  // copy.
  const ColourCorrection& c = store.input("a")->colourCorrection;
  EXPECT_TRUE(c.on);
  EXPECT_DOUBLE_EQ(c.lift[0], -0.146);
  EXPECT_DOUBLE_EQ(c.gain[0], 1.287);
  // No video (a black read): nothing changes, the toast says why.
  const ColourCorrection before = c;
  {
    FakePictureRead read(solidPicture(0, 0, 0));
    pushButton(page, "Basic Auto Correct")->click();
    settle();
  }
  EXPECT_EQ(store.input("a")->colourCorrection, before);
  EXPECT_TRUE(toastTexts().contains("No video to analyse"));
  clearToasts();

  // Gain's own Reset; the chart match switch and Remove.
  int resets = 0;
  // The count rises only for buttons whose tooltip is Reset, and the third is Gain's, so this
  // depends on the order in which the page creates them. Red gain is still 1.287 here, so the
  // reset has something to undo.
  for (QPushButton* b : page->findChildren<QPushButton*>())
    if (b->toolTip() == "Reset" && ++resets == 3) b->click();
  settle();
  EXPECT_EQ(store.input("a")->colourCorrection.gain, (std::array<double, 3>{1, 1, 1}));
  store.updateInput("a", [](InputState& s) {
    // With the whole correction off, the first Chart Match click has to turn on both it and the
    // match; the second turns off the match alone.
    s.colourCorrection.on = false;
    s.colourCorrection.match.matrix = std::vector<double>(9, 0.0);
    s.colourCorrection.match.chart = "cc24";
    s.colourCorrection.match.deltaEBefore = 5.26;
    s.colourCorrection.match.deltaEAfter = 1.04;
    s.colourCorrection.match.date = "2026-01-02 10:00";
  }, true);
  settle();
  EXPECT_EQ(page->findChild<QLabel*>("chartMatchStatus")->text(),
            "cc24, matched to the chart · ΔE2000 5.3 → 1.0 · 2026-01-02 10:00");
  QPushButton* chartMatch = pushButton(page, "Chart Match");
  ASSERT_TRUE(chartMatch->isVisibleTo(page));
  chartMatch->click();
  settle();
  EXPECT_TRUE(store.input("a")->colourCorrection.on && store.input("a")->colourCorrection.match.enabled);
  chartMatch->click();
  settle();
  EXPECT_TRUE(store.input("a")->colourCorrection.on);
  EXPECT_FALSE(store.input("a")->colourCorrection.match.enabled);
  pushButton(page, "Remove")->click();
  settle();
  EXPECT_EQ(store.input("a")->colourCorrection.match, ChartMatch());
  EXPECT_FALSE(chartMatch->isVisibleTo(page));
  EXPECT_TRUE(page->findChild<QLabel*>("chartMatchStatus")->text().isEmpty());

  // Display flips between the wheels and the bars.
  pushButton(page, "Display: Colour Wheels")->click();
  // The button's label names the current display, so after the flip it is looked up again under
  // its new text.
  settle();
  EXPECT_EQ(store.input("a")->colourCorrection.display, "ColourBars");
  EXPECT_NE(pushButton(page, "Display: Colour Bars"), nullptr);
}

TEST_F(ColourCorrectionPage, PresetFilesOpenLenientlyAndSave) {
  InputSettingsWindow* w = open("a", "Colour Correction");
  QWidget* page = w->pages()->currentWidget();
  store.updateInput("a", [](InputState& s) {
    // Both values differ from the defaults, to tell apart what opening a preset keeps (display)
    // from what it resets when the file leaves it out (hue, back to 0).
    s.colourCorrection.display = "ColourBars";
    s.colourCorrection.hue = 40;
  }, true);
  settle();
  const auto openFile = [&](const QByteArray& text) {
    writeFile(dir.filePath("p.json"), text);
    // The answers must be in place before the click, which opens the menu and then the file
    // dialog. OK is used only if a warning follows, so the count is 2 for a file that parses and 3
    // for one that doesn't.
    ModalAnswers answers({pick("Open"), fileAnswer(dir.filePath("p.json")), press("OK")});
    pushButton(page, "Presets ▾")->click();
    settle();
    return answers.count();
  };
  // A bad gain keeps its default, one lift value sets red only; display stays.
  EXPECT_EQ(openFile(R"({"gain":"abc","lift":[0.2],"saturation":0.5})"), 2);
  ColourCorrection expected;
  expected.display = "ColourBars";
  expected.saturation = 0.5;
  expected.lift = {0.2, 0, 0};
  const ColourCorrection& got = store.input("a")->colourCorrection;
  EXPECT_EQ(got.gain, expected.gain);
  EXPECT_DOUBLE_EQ(got.saturation, 0.5);
  EXPECT_EQ(got.display, "ColourBars");
  EXPECT_EQ(got.hue, 0);
  // A copy, because got follows the store and could not show a change made by the next open.
  const ColourCorrection kept = got;
  EXPECT_EQ(openFile("not json"), 3);  // the warning; nothing changes
  EXPECT_EQ(store.input("a")->colourCorrection, kept);

  // Save writes the record; Reset returns to the defaults.
  {
    ModalAnswers answers({pick("Save"), fileAnswer(dir.filePath("s.json"))});
    pushButton(page, "Presets ▾")->click();
  }
  QFile saved(dir.filePath("s.json"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // Read back over a default record, so a field missing from the file would show as a difference
  // wherever kept departs from the defaults.
  ColourCorrection reread;
  from_json(json::parse(saved.readAll().toStdString()), reread);
  EXPECT_EQ(reread, kept);
  {
    ModalAnswers answers({pick("Reset")});
    pushButton(page, "Presets ▾")->click();
  }
  settle();
  // Unlike opening a file, Reset also puts the display back.
  EXPECT_EQ(store.input("a")->colourCorrection, ColourCorrection());
}

}  // namespace
}  // namespace brv::test
