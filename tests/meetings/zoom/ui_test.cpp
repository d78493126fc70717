// The Zoom windows and menus: what the Setup dialog refuses and stores, the
// Manager's participant rows, the registrations and the input tab.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_settings_tabs.h"
#include "meetings/zoom/ui/zoom_windows.h"
#include "meetings/zoom/zoom_module.h"
#include "top_windows.h"
#include "ui/kit/window.h"
#include "zoom_fixture.h"

namespace brv::zoom::test {
namespace {

// Works the Setup dialog, the Manager and the registered menus and input tab through their
// widgets, then reads the outcome from labels or from the store. Windows are found by title and
// buttons by caption, so a changed text has to be changed here too. A test adds its inputs first
// and, where it needs a meeting, starts the service and waits for the plug-in's participants to
// arrive. TearDown closes the windows and lets pending events run while the service is still up,
// and only then hands over to the base fixture.
class ZoomUi : public ZoomFixture {
 protected:
  void TearDown() override {
    // Closing one window can delete another in the list. The QPointer then reads null and the loop
    // skips it.
    for (const QPointer<QWidget>& w : brv::test::topLevelWindows())
      if (w) w->close();
    brv::test::processPending();
    ZoomFixture::TearDown();
  }
  // Null when no visible window has the title. Closed windows are passed over, so a dialog opened
  // again under the same title is not mixed up with the earlier one.
  static Window* window(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* win = qobject_cast<Window*>(w);
          win && win->windowTitle() == title && win->isVisible())
        return win;
    return nullptr;
  }
  // The caption must match in full; null when no button has it.
  static QPushButton* button(QWidget* in, const QString& text) {
    for (QPushButton* b : in->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
};

TEST_F(ZoomUi, SetupDialogValidatesPastesAndStores) {
  // With an empty key the dialog still opens, but Save has no input to store into and says so.
  openSetup("");
  Window* setup = window("Zoom Setup");
  ASSERT_TRUE(setup);
  auto* message = setup->findChild<QLabel*>("zoomSetupMessage");
  button(setup, "Save For Later")->click();
  EXPECT_EQ(message->text(), "Add a Zoom input first.");
  setup->close();
  brv::test::processPending();

  addZoomInput("z1");
  openSetup("z1");
  setup = window("Zoom Setup");
  ASSERT_TRUE(setup);
  // Looked up again, since the earlier label belongs to the first dialog.
  message = setup->findChild<QLabel*>("zoomSetupMessage");
  // This text holds a passcode but no meeting ID, which is not enough to count as an invite.
  QApplication::clipboard()->setText("Password: only");
  button(setup, "Paste Invite Link")->click();
  EXPECT_EQ(message->text(), "No Zoom invite link on the clipboard.");
  QApplication::clipboard()->setText("https://zoom.us/j/98765432101?pwd=abc");
  button(setup, "Paste Invite Link")->click();
  QLineEdit* id = nullptr;
  for (QLineEdit* e : setup->findChildren<QLineEdit*>())
    if (e->placeholderText() == "Meeting ID") id = e;
  ASSERT_TRUE(id);
  EXPECT_EQ(id->text(), "98765432101");
  // The pasted passcode is masked, as the state masks it.
  for (QLineEdit* e : setup->findChildren<QLineEdit*>())
    if (e->placeholderText() == "Passcode") {
      EXPECT_EQ(e->text(), "abc");
      EXPECT_EQ(e->echoMode(), QLineEdit::Password);
      EXPECT_NE(e->displayText(), "abc");
    }
  // Without the dash these are eight digits, one short of the lowest length allowed.
  id->setText("1234-5678");
  button(setup, "Save For Later")->click();
  EXPECT_EQ(message->text(), "The Meeting ID is 9 to 11 digits.");
  // The spaces are dropped before the ten digits are stored. The passcode pasted earlier has
  // outlived the refused Save and is stored with them.
  id->setText("987 654 3210");
  button(setup, "Save For Later")->click();
  EXPECT_EQ(setupOf("z1").id, "9876543210");
  EXPECT_EQ(setupOf("z1").password, "abc");
}

// Choices of another build show as stored in the input tab and the Setup
// dialog, and Save keeps them.
TEST_F(ZoomUi, StoredChoicesTheListsLackShowAsStoredAndSaveKeepsThem) {
  addZoomInput(
      "z1",
      {{"data", "Gallery"}, {"resolution", "4K"}, {"audio", "Loud"}, {"language", "Klingon"}});
  changeSetup("z1", [](MeetingSetup& s) {
    s.capture = "Broadcast";
    s.videoSource = "Output 9";
  });
  registerUi();
  QWidget* tab = nullptr;
  for (const InputSettingsTab& t : InputSettingsTabRegistry::list())
    if (t.name == "Zoom" && t.applies(*Store::get().input("z1"))) tab = t.build("z1");
  ASSERT_TRUE(tab);
  QStringList shown;
  for (QComboBox* c : tab->findChildren<QComboBox*>()) shown << c->currentText();
  // The order is that of the boxes in the tab: participant, data, resolution, audio, language. The
  // first was not set on the input and shows its default.
  EXPECT_EQ(shown, (QStringList{"First Participant", "Gallery", "4K", "Loud", "Klingon"}));
  // The tab was built without a parent, so the test has to delete it.
  delete tab;

  openSetup("z1");
  Window* setup = window("Zoom Setup");
  ASSERT_TRUE(setup);
  shown.clear();
  for (QComboBox* c : setup->findChildren<QComboBox*>()) shown << c->currentText();
  EXPECT_TRUE(shown.contains("Broadcast") && shown.contains("Output 9"))
      << shown.join(" | ").toStdString();
  // Nothing was touched in the dialog, so Save writes back just what the boxes show. A box that
  // fell back to its first entry would overwrite the stored choice.
  button(setup, "Save For Later")->click();
  EXPECT_EQ(setupOf("z1").capture, "Broadcast");
  EXPECT_EQ(setupOf("z1").videoSource, "Output 9");
}

TEST_F(ZoomUi, ManagerListsTheMeetingAndRegistrationsAttach) {
  addZoomInput("z1", {{"resolution", "90P"}});
  start();
  registerUi();
  connectMeeting();
  // The participant arrives from the plug-in some time after the connect, so the test waits for
  // the name and does not read it at once.
  ASSERT_TRUE(waitFor([] { return participantOf("z1").name == "Alice"; }));
  ASSERT_TRUE(DialogRegistry::open("zoomManager"));
  Window* manager = window("Zoom Manager");
  ASSERT_TRUE(manager);
  auto* tree = manager->findChild<QTreeWidget*>();
  ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() == 2; }));
  // Alice is the second of the two rows.
  QTreeWidgetItem* alice = tree->topLevelItem(1);
  EXPECT_EQ(alice->text(0), "Alice");
  EXPECT_EQ(alice->text(1), "On");
  EXPECT_EQ(alice->text(4), "1");
  EXPECT_TRUE(button(manager, "Leave Meeting"));
  EXPECT_EQ(DialogRegistry::windows()["zoomManager"](), manager);
  openManager();  // a second open raises the one there is
  int managers = 0;
  // Each comparison adds 0 or 1. Hidden windows are counted too, so a second Manager that was made
  // but not shown would also fail the test.
  for (QWidget* w : QApplication::topLevelWidgets()) managers += w->windowTitle() == "Zoom Manager";
  EXPECT_EQ(managers, 1);

  // The context menu of a Zoom input offers the meeting's participants.
  const InputState& input = *Store::get().input("z1");
  QStringList shown;
  // An entry without a visible function is left out of this list.
  for (const InputMenuEntry& e : InputMenuRegistry::list())
    if (e.visible && e.visible(input)) shown << e.label;
  EXPECT_TRUE(shown.contains("Disconnect"));
  EXPECT_FALSE(shown.contains("Connect"));
  QMenu menu;
  for (const InputMenuEntry& e : InputMenuRegistry::list())
    if (e.label == "Participant Source") e.submenu(menu, "z1");
  QStringList items;
  for (QAction* a : menu.actions())
    if (!a->isSeparator()) items << a->text();
  EXPECT_EQ(items, (QStringList{"First Participant", "Alice"}));

  // The input tab.
  QWidget* tab = nullptr;
  for (const InputSettingsTab& t : InputSettingsTabRegistry::list())
    if (t.name == "Zoom" && t.applies(input)) tab = t.build("z1");
  ASSERT_TRUE(tab);
  auto boxes = tab->findChildren<QComboBox*>();
  ASSERT_EQ(boxes.size(), 5);
  // "First Participant" and Alice make two entries. Indexes 0, 2 and 4 are the participant,
  // resolution and language boxes, so a box put in between shifts them.
  EXPECT_EQ(boxes[0]->count(), 2);
  EXPECT_EQ(boxes[2]->currentText(), "90P");
  EXPECT_EQ(boxes[4]->itemText(1), "English");
  delete tab;
}

}  // namespace
}  // namespace brv::zoom::test
