/*
 * Checks where the monitors panel puts its two meters and how the menus of the monitor headers
 * behave. Placement follows the settings in the global Store, so a test changes a setting, calls
 * refresh() and reads the geometry or visibility. The header buttons open modal menus, whose
 * answers are queued before the click.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "app/module_ext.h"
#include "engine/engine.h"
#include "main_window_support.h"
#include "ui/kit/theme.h"
#include "ui/meters/master_meter.h"
#include "ui/monitors/monitor_header.h"
#include "ui/monitors/monitors_panel.h"
#include "ui/transport/transport_bar.h"
#include "ui_kit_support.h"

namespace brv {

namespace {

using PanelMeterFixture = test::MainWindowFixture;

// The header buttons are told apart by tooltip, so the text must match exactly; with no match the
// result is null.
QPushButton* buttonWithTip(QWidget& root, const QString& tip) {
  for (QPushButton* b : root.findChildren<QPushButton*>())
    if (b->toolTip() == tip) return b;
  return nullptr;
}

}  // namespace

TEST_F(PanelMeterFixture, MetersStandBesideTheTransitionPanelOrTheMonitors) {
  MonitorsPanel panel(Engine::get(), nullptr);
  panel.resize(1400, 500);
  test::showUnseen(panel);
  panel.layoutMonitors();
  // Centre placement: the master meter right of the transition panel, 11
  // pixels wide; no centre meter and no badge.
  const QRect centre = panel.transitionPanel->geometry();
  // QRect::right() is the last pixel inside the rectangle, so + 6 leaves a gap of 5 pixels.
  EXPECT_EQ(panel.masterMeter->geometry().left(), centre.right() + 6);
  EXPECT_EQ(panel.masterMeter->width(), 11);
  EXPECT_FALSE(panel.masterMeter->letter());
  EXPECT_FALSE(panel.centreMeter->isVisible());
  EXPECT_TRUE(panel.centreMeter->letter());

  Store::get().updateSettings([](AppSettings& s) { s.options.transitionDisplay.position = "Bottom Left"; });
  panel.refresh();
  EXPECT_TRUE(panel.masterMeter->letter());
  ASSERT_TRUE(panel.centreMeter->isVisible());
  const QRect preview = panel.previewColumn->geometry();
  // A QRect made from two points includes both: + 7 to + 17 is 11 pixels, the width of the master
  // meter.
  EXPECT_EQ(panel.centreMeter->geometry(),
            QRect(QPoint(preview.right() + 7, preview.top() + 19),
                  QPoint(preview.right() + 17, preview.bottom() - 26)));
  EXPECT_EQ(panel.masterMeter->geometry().left(), panel.outputColumn->geometry().right() + 6);

  // "Off" hides the centre meter; so does switching the master meter off.
  MasterMeter::setCentreSource("Off");
  panel.refresh();
  EXPECT_FALSE(panel.centreMeter->isVisible());
  // Back to a source that shows the centre meter, so the next check can only be met by the master
  // meter's own switch.
  MasterMeter::setCentreSource("Solo");
  Store::get().updateSettings([](AppSettings& s) { s.audio.showMasterMeter = false; });
  panel.refresh();
  EXPECT_FALSE(panel.centreMeter->isVisible());
  EXPECT_FALSE(panel.masterMeter->isVisible());
}

TEST_F(PanelMeterFixture, HeaderMenusStoreTheChoiceWithoutMarkingChanges) {
  MonitorsPanel panel(Engine::get(), nullptr);
  test::showUnseen(panel);
  ASSERT_NE(panel.previewTransport, nullptr);
  EXPECT_TRUE(panel.outputTransport->isOutput);
  EXPECT_FALSE(panel.previewTransport->isOutput);
  // The answers are used in the order of the clicks below.
  test::ModalAnswers answers(
      {test::pick("Vectorscope + Waveform Y + Preview"), test::pick("GRID 8 16:9")});
  buttonWithTip(*panel.previewHeader, "Waveform Monitor")->click();
  buttonWithTip(*panel.previewHeader, "Safe Area")->click();
  EXPECT_EQ(answers.count(), 2);
  EXPECT_EQ(Store::get().production.ui.waveform, "Vectorscope + Waveform Y + Preview");
  EXPECT_EQ(Store::get().production.ui.safeArea, "GRID 8 16:9");
  // The choices are kept with the production but are a matter of view, so they must not mark it as
  // unsaved.
  EXPECT_FALSE(Store::get().production.unsaved);
}

// The application's style sheet draws a menu's separators without their
// text: the section titles of the header menus are drawn all the same, in
// dark text on the menu's light ground.
TEST_F(PanelMeterFixture, HeaderMenusDrawTheirSectionTitles) {
  // Applies to the whole application, so it is taken off again below, before the tests that
  // follow.
  qApp->setStyleSheet(theme::styleSheet());
  MonitorsPanel panel(Engine::get(), nullptr);
  test::showUnseen(panel);
  QStringList drawn;
  // Reads the title from the rendered picture, not from the widget tree, because a label can exist
  // with its text and still not be seen.
  const auto readTitle = [&drawn](QWidget& modal) {
    auto* menu = qobject_cast<QMenu*>(&modal);
    ASSERT_NE(menu, nullptr);
    const QImage picture = menu->grab().toImage();
    for (QLabel* label : menu->findChildren<QLabel*>()) {
      if (!label->isVisible()) continue;
      // The label's rectangle in the menu's coordinates, which are used as pixel positions in the
      // picture.
      const QRect at(label->mapTo(menu, QPoint(0, 0)), label->size());
      // Counts the dark pixels, those with a grey value below 80. More than 20 are asked for, so a
      // few stray ones don't pass as text.
      int ink = 0;
      for (int y = at.top(); y <= at.bottom(); ++y)
        for (int x = at.left(); x <= at.right(); ++x)
          if (qGray(picture.pixel(x, y)) < 80) ++ink;
      if (ink > 20) drawn << label->text();
    }
    // Ends the menu without a choice, so that click() returns.
    menu->close();
  };
  test::ModalAnswers answers({readTitle, readTitle});
  buttonWithTip(*panel.previewHeader, "Waveform Monitor")->click();
  buttonWithTip(*panel.previewHeader, "Safe Area")->click();
  qApp->setStyleSheet(QString());
  EXPECT_EQ(answers.count(), 2);
  EXPECT_EQ(drawn, (QStringList{"Waveform Monitor", "Safe Area"}));
}

}  // namespace brv
