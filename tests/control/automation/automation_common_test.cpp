/*
 * Checks the helpers the automation tools share: level conversion, input labels and references,
 * the function list, and the widgets with their click hooks. Widgets are painted into images and
 * judged by single pixels, so the sizes set in the tests decide which coordinates are read. The
 * badge tests write the state of the shared AutoDirector directly and rely on startAutomation to
 * load fresh settings first.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "automation_fixture.h"
#include "control/automation/ui/automation_widgets.h"
#include "control/automation/ui/click_hooks.h"
#include "engine/catalog/function_catalog.h"
#include "ui/kit/button.h"
#include "app/registries/dialog_registry.h"
#include "test_support.h"

namespace brv::test {
namespace {

using namespace brv::automation;

TEST(AutomationCommon, LevelConversionsAndTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The floor is -120 dB: 1e-6 lies exactly on it, 1e-7 would be -140 and is raised to it, and NaN
  // lands there too.
  const std::pair<double, double> toDbCases[] = {
      {0, -120}, {1e-6, -120}, {1e-7, -120}, {nan, -120}, {1, 0}, {0.5, 20 * std::log10(0.5)}};
  for (const auto& [in, want] : toDbCases) EXPECT_DOUBLE_EQ(toDb(in), want) << in;
  // Exactly 0, not the 1e-6 the formula would give, so the floor means true silence.
  EXPECT_EQ(fromDb(-120), 0);
  EXPECT_EQ(fromDb(-500), 0);
  EXPECT_EQ(fromDb(0), 1);
  EXPECT_NEAR(fromDb(-6), 0.501187, 1e-6);
  // -119.5 already reads as minus infinity although it is above the floor; -119.4 is the first
  // value here shown as a number.
  EXPECT_EQ(fmtDb(-119.5, 1), "-inf dB");
  EXPECT_EQ(fmtDb(-119.4, 1), "-119.4 dB");
  EXPECT_EQ(fmtDb(-6, 0), "-6 dB");
}

TEST(AutomationCommon, InputLabelsPickersAndPortableReferences) {
  MeterAudio audio;
  startAutomation(audio);
  addInput("k1", "Cam");
  // Same title as k1 except for case, which makes both titles ambiguous for portableRef below.
  addInput("k2", "cam");
  addInput("k3", "Host");
  EXPECT_EQ(inputLabel(""), "(none)");
  EXPECT_EQ(inputLabel("gone"), "(missing)");
  EXPECT_EQ(inputLabel("k3"), "3 Host");
  EXPECT_FALSE(inputExists(""));
  EXPECT_TRUE(inputExists("k1"));

  QComboBox combo;
  int changes = 0;
  // Counts selection signals: refilling the list must not look like a choice by the user, so the
  // count is still 0 after four fills.
  QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
  // Three inputs plus an extra entry that keeps the missing key, so the setting is not lost by
  // showing it. The null text means no "none" entry.
  fillInputCombo(&combo, "gone", QString());
  EXPECT_EQ(combo.count(), 4);
  EXPECT_EQ(combo.currentText(), "gone (no such input)");
  EXPECT_EQ(comboKey(&combo), "gone");
  // With no key and no "none" entry, the first input is selected.
  fillInputCombo(&combo, "", QString());
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(comboKey(&combo), "k1");
  fillInputCombo(&combo, "k3", "None");
  EXPECT_EQ(combo.currentText(), "3 Host");
  fillInputCombo(&combo, "", "None");
  EXPECT_EQ(comboKey(&combo), "");
  EXPECT_EQ(changes, 0);

  // A number picks the input at that position. The result is its title if that is unique without
  // case, else its key: "3" becomes "Host", but "1" stays "k1" because "Cam" and "cam" collide.
  // Unknown text comes back unchanged.
  const std::pair<const char*, const char*> refs[] = {
      {"1", "k1"}, {"k2", "k2"}, {"3", "Host"}, {"host", "Host"}, {"Nobody", "Nobody"}, {"", ""}};
  for (const auto& [ref, want] : refs) EXPECT_EQ(portableRef(ref), want) << ref;

  const std::string before = inputsSignature();
  Store::get().production.inputs[2].title = "Guest";
  EXPECT_NE(inputsSignature(), before);
}

TEST(AutomationCommon, FunctionNamesAreUniqueAndSortedWithoutCase) {
  FunctionDef a;
  a.name = "zzAutomationProbe";
  a.owner = "test";
  a.handler = [](Engine&, const CallArgs&) {};
  FunctionDef b = a;
  b.name = "AAutomationProbe";
  registerFunctions("Test", {a, b});
  const QStringList names = allFunctionNames();
  EXPECT_EQ(names.count("zzAutomationProbe"), 1);
  EXPECT_LT(names.indexOf("AAutomationProbe"), names.indexOf("zzAutomationProbe"));
  // Below 1 means less or equal, so names that differ only in case may stand next to each other.
  for (int i = 1; i < names.size(); ++i)
    EXPECT_LT(names[i - 1].compare(names[i], Qt::CaseInsensitive), 1) << names[i].toStdString();
}

// Works on a hidden widget, but needs its size set beforehand. The magenta ground makes pixels the
// widget leaves unpainted stand out.
QImage renderWidget(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::magenta);
  widget.render(&image);
  return image;
}

TEST(AutomationWidgets, LevelBarPaintsZonesTicksMarkerAndReduction) {
  LevelBar bar;
  bar.resize(122, 14);  // F spans x 0..120, S = 120 px for 60 dB
  // One dB is 2 px and -60 sits at x = 1, so a level is at x = 1 + 2 * (dB + 60): -40 gives 41,
  // -12 gives 97, -30 gives 61.
  bar.setValue(-60);    // at the floor: frame, ticks and marker only
  QImage image = renderWidget(bar);
  EXPECT_EQ(image.pixelColor(5, 7), QColor(0, 0, 0));
  EXPECT_EQ(image.pixelColor(0, 7), QColor("#3E4854"));
  EXPECT_EQ(image.pixelColor(41, 7).name(), QColor("#FFD24A").name());  // marker at -40
  EXPECT_NE(image.pixelColor(97, 7), QColor(0, 0, 0));                 // tick at -12

  bar.setValue(0);
  image = renderWidget(bar);
  // The four probes lie at about -55, -15, -4 and 0 dB, one in each colour zone.
  EXPECT_EQ(image.pixelColor(10, 7), QColor("#2F6B2F"));
  EXPECT_EQ(image.pixelColor(90, 7), QColor("#3B7F3B"));
  EXPECT_EQ(image.pixelColor(112, 7), QColor("#E6C619"));
  EXPECT_EQ(image.pixelColor(120, 7), QColor("#E02020"));
  // Stays on for the -30 check below, which therefore expects the brighter green.
  bar.setHighlight(true);
  image = renderWidget(bar);
  EXPECT_EQ(image.pixelColor(10, 7), QColor("#1DB51D"));

  bar.setValue(-30);  // fill ends at x = 61
  image = renderWidget(bar);
  EXPECT_EQ(image.pixelColor(60, 7), QColor("#1DB51D"));
  EXPECT_EQ(image.pixelColor(70, 7), QColor(0, 0, 0));
  // A change this small is dropped, so the stored value remains -30 and not -30.04.
  bar.setValue(-30.04);  // within 0.05 dB: kept
  EXPECT_EQ(bar.value, -30);

  LevelBar reduction;
  reduction.resize(122, 14);
  reduction.setReduction(-30);
  // -15 of a -30 range fills the right half, from about x = 61 on: 115 is coloured, 50 is not.
  reduction.setValue(-15);  // half the bar from the right
  image = renderWidget(reduction);
  EXPECT_EQ(image.pixelColor(115, 7), QColor("#8A5A2A"));
  EXPECT_EQ(image.pixelColor(50, 7), QColor(0, 0, 0));
  reduction.setValue(0);
  image = renderWidget(reduction);
  EXPECT_EQ(image.pixelColor(115, 7), QColor(0, 0, 0));
}

// Top and bottom rows of the badge in column 12, or -1 without one.
std::pair<int, int> badgeRows(const QImage& image) {
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    if (image.pixelColor(12, y) != QColor(Qt::black)) {
      if (top < 0) top = y;
      bottom = y;
    }
  return {top, bottom};
}

// Measures three rows below the top edge. Subtracting 7 turns the last coloured column into a
// width for a badge that starts at x = 8.
int badgeWidth(const QImage& image) {
  int right = -1;
  const int y = badgeRows(image).first + 3;
  for (int x = 0; x < image.width(); ++x)
    if (image.pixelColor(x, y) != QColor(Qt::black)) right = x;
  return right - 7;
}

QImage paintBadge(int w, int h, bool output) {
  QImage image(w, h, QImage::Format_ARGB32);
  // The badge is translucent; on black a channel shows as its value times alpha / 255, so green
  // 120 at alpha 220 reads about 103.
  image.fill(Qt::black);
  QPainter painter(&image);
  paintAdBadge(painter, QRect(0, 0, w, h), output);
  return image;
}

TEST(AutomationWidgets, BadgeShowsOnTheOutputOnlyWhileOnWithItsFontAndColour) {
  MeterAudio audio;
  startAutomation(audio);
  AutoDirector& ad = AutoDirector::instance();
  EXPECT_EQ(badgeRows(paintBadge(640, 360, true)).first, -1);
  // Set directly, and no tick follows, so the statuses assigned by hand stay as they are.
  ad.config.active = true;
  ad.status = "Listening";
  EXPECT_EQ(badgeRows(paintBadge(640, 360, false)).first, -1);

  const QImage green = paintBadge(640, 360, true);
  const QColor fill = green.pixelColor(12, 12);
  EXPECT_EQ(fill.red(), 0);
  EXPECT_NEAR(fill.green(), 120 * 220 / 255, 2);
  EXPECT_EQ(badgeRows(green).first, 8);

  // Image height and expected font size in pixels: 16 is the cap for large pictures, 9 the floor
  // for small ones.
  const std::pair<int, int> sizes[] = {{1080, 16}, {360, 16}, {216, 10}, {179, 9}, {100, 9}};
  for (const auto& [h, px] : sizes) {
    QFont font;
    font.setPixelSize(px);
    font.setWeight(QFont::Bold);
    const auto [top, bottom] = badgeRows(paintBadge(h * 16 / 9, h, true));
    // The badge is as tall as the bold font plus 4 px, so its height reveals the font size used.
    EXPECT_EQ(bottom - top + 1, QFontMetrics(font).height() + 4) << h;
  }

  ad.status = "Manual override: the Output shows an input Auto Director does not manage";
  const QImage amber = paintBadge(640, 360, true);
  EXPECT_NEAR(amber.pixelColor(12, 12).red(), 180 * 220 / 255, 2);
  // The longer status text has to widen the badge.
  EXPECT_GT(badgeWidth(amber), badgeWidth(green));
}

TEST(AutomationWidgets, BigToggleFollowsTheStateAndHooksFindOnlyVisibleWidgets) {
  // Declared before the window because the toggle's lambdas refer to it; the window and its toggle
  // are destroyed first.
  bool on = false;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  Btn* toggle = bigToggle(
      "Ducking", [&] { return on; }, [&] { on = !on; }, &window, "t.toggle");
  layout->addWidget(toggle);
  auto* list = new QListWidget;
  list->setObjectName("t.list");
  list->addItems({"a", "b", "c"});
  layout->addWidget(list);
  EXPECT_EQ(toggle->text(), "DUCKING  OFF");
  EXPECT_EQ(toggle->toolTip(), "Turn Ducking on or off");

  registerClickHooks({"t.toggle"});
  // Registers more rows than the list has, so "#5" below reaches a known hook and must fail on the
  // row count instead.
  registerSelectHooks("t.list", 8);
  DialogRegistry::open("click:t.toggle");  // hidden: nothing happens
  EXPECT_FALSE(on);
  window.show();
  DialogRegistry::open("click:t.toggle");
  EXPECT_TRUE(on);
  EXPECT_EQ(toggle->text(), "DUCKING  ON");
  EXPECT_TRUE(toggle->isOn());
  on = false;  // changed elsewhere
  // Nothing tells the toggle about this change; it has to read the state again by itself, so the
  // label follows with a delay.
  EXPECT_TRUE(waitFor([&] { return toggle->text() == "DUCKING  OFF"; }));

  DialogRegistry::open("select:t.list#2");
  EXPECT_EQ(list->currentRow(), 2);
  DialogRegistry::open("select:t.list#5");  // too few rows
  EXPECT_EQ(list->currentRow(), 2);
}

}  // namespace
}  // namespace brv::test
