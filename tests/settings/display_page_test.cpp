// The Display page: display choices with one and two screens, the position
// kept on a display change, the size choice, and the fullscreen tabs.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include "settings_support.h"

namespace brv::test {
namespace {

using DisplayPage = SettingsWindowTest;

// Finds a combo on the current page by its first item and returns the first match, or null when
// there is none, so callers should check the result.
QComboBox* comboNamed(SettingsWindow& window, const QString& firstItem) {
  for (QComboBox* box : window.pages()->currentWidget()->findChildren<QComboBox*>())
    if (box->count() > 0 && box->itemText(0) == firstItem) return box;
  return nullptr;
}

QStringList items(QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

// Acts as a user's choice: setCurrentIndex() alone does not emit activated. A failed ASSERT leaves
// only this helper, and the calling test runs on.
void choose(QComboBox* box, const QString& text) {
  const int index = box->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  box->setCurrentIndex(index);
  Q_EMIT box->activated(index);
}

TEST_F(DisplayPage, DisplayChoicesWithOneAndTwoScreens) {
  struct Case {
    std::vector<ScreenInfo> screens;
    std::string display;
    QStringList items;
    QString description;
  };
  // With a single screen the main display can be used. With two it is listed only while it is the
  // stored choice, and labelled as not used. A stored number with no screen is kept at the end,
  // with an empty description.
  const std::vector<Case> cases = {
      {oneScreen(), "1", {"None", "1"}, "HDMI-1 (1920x1080, Primary)"},
      {twoScreens(), "2", {"None", "2"}, "DP-2 (1280x720)"},
      {twoScreens(),
       "1",
       {"None", "1 (main display: not used)", "2"},
       "HDMI-1 (1920x1080, main display: Fullscreen opens on another one)"},
      {twoScreens(), "3", {"None", "2", "3 (not connected)"}, ""},
  };
  for (const Case& c : cases) {
    screens = c.screens;
    store.settings.display.fullscreen[0].display = c.display;
    SettingsWindow& window = open("display");
    QComboBox* display = comboNamed(window, "None");
    ASSERT_TRUE(display);
    EXPECT_EQ(items(display), c.items) << c.display;
    EXPECT_EQ(window.findChild<QLabel*>("displayDescription")->text(), c.description);
    // Each case needs a window of its own, built from that case's screens and stored display.
    delete &window;
  }
}

TEST_F(DisplayPage, PositionFollowsANewDisplayAndSizesPlaceTheWindow) {
  screens = twoScreens();
  FullscreenOutput& stored = store.settings.display.fullscreen[0];
  stored.display = "1";
  stored.positionEnabled = true;
  stored.x = 100;
  stored.y = 50;
  SettingsWindow& window = open("display");
  FullscreenOutput& fs = window.working.display.fullscreen[0];
  QComboBox* display = comboNamed(window, "None");
  // The position keeps its offset within the display. Display 1 starts at x 0 and display 2 at
  // 1920, so x 100 becomes 2020; both start at y 0, so y stays 50.
  choose(display, "2");
  EXPECT_EQ(fs.x, 2020);
  EXPECT_EQ(fs.y, 50);
  // "None" has no origin to move to, so the position stays.
  choose(display, "None");
  EXPECT_EQ(fs.x, 2020);

  auto* size = window.findChild<QComboBox*>("fullscreenSize");
  fs.display = "2";
  fs.positionEnabled = false;
  // A size choice puts the window at the display's top left corner and turns the position on, even
  // where the size exceeds the 1280x720 screen.
  choose(size, "1920 x 1080");
  EXPECT_EQ(std::make_tuple(fs.x, fs.y, fs.w, fs.h, fs.positionEnabled),
            std::make_tuple(1920, 0, 1920, 1080, true));
  EXPECT_EQ(size->currentText(), "1920 x 1080");
  // Only the position flag goes off; the numbers stay, which lets "Custom" bring the earlier
  // window back.
  choose(size, "Whole display");
  EXPECT_FALSE(fs.positionEnabled);
  EXPECT_EQ(fs.w, 1920);
  choose(size, "Custom");
  EXPECT_TRUE(fs.positionEnabled);
  EXPECT_EQ(size->currentText(), "1920 x 1080");  // the earlier window is back
  // 1900 x 1000 matches no listed size, so the refresh has to show "Custom".
  fs.w = 1900;
  fs.h = 1000;
  window.refreshAll();
  EXPECT_EQ(size->currentText(), "Custom");
  // With no usable width "Custom" has nothing to restore and falls back to 1920 x 1080; the height
  // of 1000 is replaced too.
  fs.w = 0;
  choose(size, "Custom");
  EXPECT_EQ(fs.w, 1920);
  EXPECT_EQ(fs.h, 1080);
}

TEST_F(DisplayPage, FullscreenTabsShowTheirEntryAndLevelsClampBlackBelowWhite) {
  store.settings.display.fullscreen[2].name = "Stage";
  store.settings.display.fullscreen[2].whiteLevel = 235;
  SettingsWindow& window = open("display");
  auto* name = window.findChild<QLineEdit*>("fullscreenName");
  EXPECT_EQ(name->text(), "");
  QTabBar* tabs = window.pages()->currentWidget()->findChild<QTabBar*>();
  tabs->setCurrentIndex(2);
  EXPECT_EQ(name->text(), "Stage");
  auto* black = window.findChild<QWidget*>("blackLevel")->findChild<QDoubleSpinBox*>();
  auto* white = window.findChild<QWidget*>("whiteLevel")->findChild<QDoubleSpinBox*>();
  EXPECT_EQ(white->value(), 235);
  // Black must stay at least one below white: with white at 235, 240 is cut to 234. The level also
  // reaches the store at once, without OK.
  black->setValue(240);
  EXPECT_EQ(window.working.display.fullscreen[2].blackLevel, 234);
  EXPECT_EQ(store.settings.display.fullscreen[2].blackLevel, 234);
  EXPECT_EQ(black->value(), 234);
  // The same rule from the other side: white cannot go below black plus one, so 10 becomes 235.
  white->setValue(10);
  EXPECT_EQ(window.working.display.fullscreen[2].whiteLevel, 235);
  EXPECT_EQ(window.working.display.fullscreen[0].blackLevel, 0);
}

}  // namespace
}  // namespace brv::test
