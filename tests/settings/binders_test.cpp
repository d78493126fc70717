// The binders: a control writes its field of the working copy and refreshes
// every control; a refresh never writes back.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <memory>

#include "settings_support.h"
#include "ui/settings/page_helpers.h"

namespace brv::test {
namespace {

using Binders = SettingsWindowTest;

TEST_F(Binders, ComboShowsAStoredValueThatIsNoItemAndKeepsIt) {
  SettingsWindow& window = open();
  window.working.display.theme = "Sepia";
  // The stored theme is neither of the two items, so the refresh has to insert it at the front
  // rather than select a wrong item or overwrite the setting.
  QComboBox* box = window.cmb({"Blue", "Charcoal8"},
                              [](AppSettings& s) -> std::string& { return s.display.theme; }, 100);
  window.refreshAll();
  EXPECT_EQ(box->itemText(0), "Sepia");
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_EQ(window.working.display.theme, "Sepia");
  // With "Sepia" inserted at 0, "Charcoal8" has moved from index 1 to index 2.
  box->setCurrentIndex(2);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so the signal
  // is sent by hand.
  Q_EMIT box->activated(2);
  EXPECT_EQ(window.working.display.theme, "Charcoal8");
  EXPECT_EQ(box->count(), 3);  // the inserted item stays
  delete box;
}

TEST_F(Binders, DataComboRereadsItsChoicesAndMarksAMissingValue) {
  SettingsWindow& window = open();
  // Shared with the lambda below, which copies the list at each call; a device added later is
  // therefore seen by the next read.
  auto devices = std::make_shared<Choices>(Choices{{"a", "Device A"}});
  window.working.audioOutputs.master.device = "gone";
  std::vector<std::pair<std::string, std::string>> changes;
  FreshCombo* box = window.cmbData(
      [devices] { return *devices; },
      [](AppSettings& s) -> std::string& { return s.audioOutputs.master.device; }, 200,
      [&changes](const std::string& a, const std::string& b) { changes.emplace_back(a, b); },
      " (not connected)");
  window.refreshAll();
  // One real device plus an entry made up for the stored value "gone", which carries the suffix
  // given above.
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->currentText(), "gone (not connected)");
  devices->push_back({"b", "Device B"});
  box->beforePopup();  // what opening the list runs first
  EXPECT_EQ(box->count(), 3);
  // Index 1 is "b", so here the entry for the missing value stands after the real choices, unlike
  // in the plain combo, which inserts it at 0.
  box->setCurrentIndex(1);
  Q_EMIT box->activated(1);
  EXPECT_EQ(window.working.audioOutputs.master.device, "b");
  // The callback gets the old value first and the new one second, and runs once per choice, not on
  // the refreshes before it.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], std::make_pair(std::string("gone"), std::string("b")));
  delete box;
}

TEST_F(Binders, LineWritesEachKeystrokeAndRefreshLeavesAFocusedEditAlone) {
  SettingsWindow& window = open();
  window.show();
  QLineEdit* edit = window.line([](AppSettings& s) -> std::string& { return s.web.username; },
                                100, true, "user");
  // The edit needs a visible parent window before it can take the keyboard focus.
  edit->setParent(window.bodyWidget);
  edit->show();
  window.refreshAll();
  EXPECT_EQ(edit->text(), "admin");
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  edit->setFocus();
  QTest::keyClicks(edit, "x");
  EXPECT_EQ(window.working.web.username, "adminx");
  // Changed behind the control's back while the user is typing; a refresh must not replace the
  // text under the cursor.
  window.working.web.username = "other";
  window.refreshAll();
  // Whether the window gets the focus depends on the platform, so this is checked only where it
  // did.
  if (edit->hasFocus()) {
    EXPECT_EQ(edit->text(), "adminx");
  }
  edit->clearFocus();
  window.refreshAll();
  EXPECT_EQ(edit->text(), "other");
}

TEST_F(Binders, RefreshingNeverWritesBack) {
  SettingsWindow& window = open();
  int writes = 0;
  // The getter returns a reference used for reading and for writing, so the counter counts both
  // kinds of access.
  QCheckBox* box = window.chk("x", [&writes](AppSettings& s) -> bool& {
    ++writes;
    return s.audio.soloPfl;
  });
  window.refreshAll();
  // Taken after the first refresh, so that only the accesses of the second one are counted below.
  const int reads = writes;
  // The value must really change: only then does the refresh flip the box and emit the signal that
  // could write back.
  window.working.audio.soloPfl = true;
  window.refreshAll();
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(writes, reads + 1);  // one read by the refresher, no write-back
  EXPECT_FALSE(store.settings.audio.soloPfl);
  delete box;
}

TEST_F(Binders, ToggleLabelsAndColours) {
  SettingsWindow& window = open();
  // An empty label makes the button read "On" or "Off"; a fixed one, as in the next button, leaves
  // only the colour to show the state.
  QPushButton* plain = window.tog([](AppSettings& s) -> bool& { return s.outputs.audioNdi; },
                                  "NDI", QString(), 34);
  QPushButton* fixed = window.tog([](AppSettings& s) -> bool& { return s.outputs.audioOmt; },
                                  "OMT", "Legacy", 58);
  window.refreshAll();
  EXPECT_EQ(plain->text(), "Off");
  EXPECT_EQ(fixed->text(), "Legacy");
  plain->click();
  fixed->click();
  EXPECT_TRUE(window.working.outputs.audioNdi);
  EXPECT_EQ(plain->text(), "On");
  EXPECT_TRUE(plain->styleSheet().contains("#0B7A0B"));
  EXPECT_EQ(fixed->text(), "Legacy");
  EXPECT_TRUE(fixed->styleSheet().contains("#0B7A0B"));
  delete plain;
  delete fixed;
}

TEST_F(Binders, IndexTabsMoveEveryControlToTheChosenEntry) {
  SettingsWindow& window = open("external");
  auto* tabs = window.pages()->currentWidget()->findChild<QTabBar*>();
  ASSERT_TRUE(tabs);
  // Entry 2 is set while the tabs stand on entry 0, so the box must stay unchecked until the tab
  // changes.
  window.working.external.outputs[2].udp = true;
  QCheckBox* udp = nullptr;
  for (QCheckBox* box : onPage<QCheckBox>(window))
    if (box->text().contains("UDP")) udp = box;
  ASSERT_TRUE(udp);
  window.refreshAll();
  EXPECT_FALSE(udp->isChecked());
  tabs->setCurrentIndex(2);
  // No refreshAll() comes before this: changing the tab refreshes the controls by itself.
  EXPECT_TRUE(udp->isChecked());
  udp->setChecked(false);
  // The write lands in entry 2, so the binder looks up the chosen entry at each access instead of
  // keeping the first one.
  EXPECT_FALSE(window.working.external.outputs[2].udp);
}

TEST_F(Binders, ScreenGeometryForReadsOnlyNumbersOfExistingScreens) {
  const auto screens = twoScreens();
  // Screens count from 1, so "2" is the second in the list. "0", "3", trailing letters and a
  // number too large for an int all give a null rectangle.
  EXPECT_EQ(screenGeometryFor(screens, "2"), QRect(1920, 0, 1280, 720));
  for (const char* text : {"0", "3", "None", "", "1x", "99999999999"})
    EXPECT_TRUE(screenGeometryFor(screens, text).isNull()) << text;
}

}  // namespace
}  // namespace brv::test
