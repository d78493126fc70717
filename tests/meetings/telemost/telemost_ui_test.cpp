/*
 * Checks the menus, windows and input pages of the Telemost UI without joining a meeting, so the
 * results are stored parameters and widget states. UiFixture resets the Store, adds a Telemost
 * input t1 and a camera input cam, and starts both modules. The tests then store a setup or
 * parameters, build a menu or widget, trigger it as a user would, and read the outcome back
 * through paramsOf or setupOf.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <nlohmann/json.hpp>

#include "app/registries/input_menu_registry.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "state/function_call.h"
#include "meetings/telemost/facade.h"
#include "meetings/telemost/hosts.h"
#include "meetings/telemost/telemost_module.h"
#include <QComboBox>
#include <QLabel>

#include "meetings/telemost/ui/input_tab.h"
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "meetings/telemost/ui/manager.h"
#include "meetings/telemost/ui/setup_dialog.h"
#include "meetings/telemost/ui/telemost_ui.h"

namespace brv::telemost {
namespace {

// Searches depth first. An action that opens a submenu is compared by its own text before the
// search enters it, so a submenu's title wins over an entry inside it with the same text.
QAction* actionNamed(QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* inner = actionNamed(*a->menu(), text)) return inner;
  }
  return nullptr;
}

struct UiFixture {
  // The order counts: the reset comes before the settings and inputs it would otherwise wipe, and
  // the registry is emptied before the modules start, so that entriesFor() sees only what this
  // start registered.
  UiFixture() {
    brv::test::resetProduction();
    Store::get().settings.ext["telemost"] = {{"linkHost", "telemost.brv.test"}, {"linkHosts", {"telemost.brv.test"}}};
    brv::test::addInput("t1", "Telemost", "Telemost");
    brv::test::addInput("cam", "Camera", "Colour");
    InputMenuRegistry::list().clear();
    modules.start({{"telemost", &telemost::init, &telemost::shutdown}, {"telemost_ui", &initUi, &shutdownUi}},
                  context);
  }
  ~UiFixture() { modules.stop(); }
  void run(const std::string& fn) { engine.functions().execute(makeCall(fn)); }
  // An entry without a visible callback counts as shown. The key must belong to an existing input,
  // because the pointer is dereferenced.
  std::vector<QString> entriesFor(const std::string& key) {
    std::vector<QString> out;
    for (const InputMenuEntry& e : InputMenuRegistry::list())
      if (!e.visible || e.visible(*Store::get().input(key))) out.push_back(e.label);
    return out;
  }
  // context refers to engine and modules are started with context, so the three have to be
  // declared in this order; the destructor stops the modules while the other two still exist.
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
};

TEST(TelemostUi, CardMenuFollowsTheMeetingState) {
  UiFixture f;
  // The list is compared in order, so a new or moved entry has to be entered here too. With no
  // session running, the card offers Connect.
  EXPECT_EQ(f.entriesFor("t1"), (std::vector<QString>{QString::fromUtf8("Telemost Setup…"), "Telemost Manager", "Connect", "Meeting Settings", "Participant Source", "Video Type",
                                                      "Participant Resolution", "Audio Source"}));
  EXPECT_TRUE(f.entriesFor("cam").empty());
}

TEST(TelemostUi, MeetingSettingsChangeOneFieldOfTheSharedSetup) {
  UiFixture f;
  MeetingSetup stored;
  stored.videoSource = "Output 9";  // not in the list: nothing checked
  stored.direct = true;
  saveSetup(stored, false);
  QMenu menu;
  meetingSettingsMenu(&menu, "t1");
  ASSERT_NE(actionNamed(menu, QString::fromUtf8("Your Name: Brivane…")), nullptr);
  for (const char* out : {"Output 1", "Output 2", "None"})
    EXPECT_FALSE(actionNamed(menu, out)->isChecked()) << out;
  // stored left the audio source and the resolution alone, so these two are the defaults of a
  // MeetingSetup.
  EXPECT_TRUE(actionNamed(menu, "Master")->isChecked());
  EXPECT_TRUE(actionNamed(menu, "720P")->isChecked());
  // A name changed after the menu opened survives a later choice.
  changeSetup("t1", [](MeetingSetup& s) { s.name = "Studio"; });
  // The menu was built under the old name; writing back a whole setup remembered from then would
  // undo Studio.
  actionNamed(menu, "Bus D")->trigger();
  EXPECT_EQ(setupOf("t1").audioSource, "Bus D");
  EXPECT_EQ(setupOf("t1").name, "Studio");
  // The toggles write the opposite of what was shown.
  changeSetup("t1", [](MeetingSetup& s) { s.direct = false; });
  // The menu was built with direct on, so the click writes false. The stored value is false by
  // now, and flipping that instead would give true and fail the check.
  actionNamed(menu, "Media Past a VPN")->trigger();
  EXPECT_FALSE(setupOf("t1").direct);
  actionNamed(menu, "Black Screen When There Is No Picture")->trigger();
  EXPECT_TRUE(setupOf("t1").blackCards);
}

TEST(TelemostUi, InputChoicesMenus) {
  UiFixture f;
  setParam("t1", "participant", "Anna");
  // Not one of the sizes offered, so no entry of the resolution menu may be checked until one is
  // chosen.
  setParam("t1", "resolution", "999P");
  QMenu people, types, sizes;
  participantMenu(&people, "t1");
  // A chosen participant who is absent gets an entry of its own, so the choice stays visible.
  QAction* missing = actionNamed(people, "Anna (not in the meeting)");
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(missing->isChecked());
  EXPECT_FALSE(actionNamed(people, "First Participant")->isChecked());
  actionNamed(people, "First Participant")->trigger();
  // First Participant is stored as an empty name, not as its label.
  EXPECT_EQ(paramsOf("t1")["participant"], "");
  videoTypeMenu(&types, "t1");
  EXPECT_TRUE(actionNamed(types, "Camera (Video)")->isChecked());
  actionNamed(types, "Auto (Share while sharing, else Camera)")->trigger();
  // What is stored is the short word, not the text of the entry.
  EXPECT_EQ(paramsOf("t1")["data"], "Auto");
  resolutionMenu(&sizes, "t1");
  for (QAction* a : sizes.actions()) EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
  actionNamed(sizes, "360P")->trigger();
  EXPECT_EQ(paramsOf("t1")["resolution"], "360P");
}

TEST(TelemostUi, ManagerOpensOnceAndAddsParticipants) {
  UiFixture f;
  EXPECT_EQ(qualityWord("EXCELLENT").toStdString(), "Excellent");
  EXPECT_EQ(qualityWord("POOR").toStdString(), "Poor");
  // The words are matched with their case; an unknown one gives an empty text.
  EXPECT_TRUE(qualityWord("poor").isEmpty());
  f.run("TelemostManagerShowHide");
  QWidget* first = managerWindow();
  ASSERT_NE(first, nullptr);
  f.run("TelemostManagerShowHide");
  EXPECT_EQ(managerWindow(), first);  // raised, not a second one
  first->close();
  // The window need not be gone when close() returns. The result of the wait is ignored because
  // the next check reports a timeout.
  brv::test::waitFor([] { return managerWindow() == nullptr; }, 2000);
  EXPECT_EQ(managerWindow(), nullptr);
  MeetingSetup stored;
  stored.name = "Cam";
  saveSetup(stored, false);
  addParticipantInput("Anna");
  // t1 and the new input make two: the camera is not counted. The new one is last.
  ASSERT_EQ(inputKeys().size(), 2u);
  const auto added = paramsOf(inputKeys().back());
  EXPECT_EQ(added["participant"], "Anna");
  // The new input takes over the stored setup, not the defaults.
  EXPECT_EQ(added["meeting"]["name"], "Cam");
  EXPECT_EQ(Store::get().input(inputKeys().back())->title, "Anna");
}

TEST(TelemostUi, InputTabShowsTheStoredChoices) {
  UiFixture f;
  setParam("t1", "participant", "Anna");
  setParam("t1", "data", "Share");
  std::unique_ptr<QWidget> tab(inputTab("t1"));
  // The boxes are told apart by position: 0 is the participant, 1 the video type, 2 the
  // resolution. A box added before them shifts the indices below.
  const auto boxes = tab->findChildren<QComboBox*>();
  ASSERT_EQ(boxes.size(), 4);
  EXPECT_EQ(boxes[0]->currentText().toStdString(), "Anna (not in the meeting)");
  // First Participant and the absent Anna.
  EXPECT_EQ(boxes[0]->count(), 2);
  EXPECT_EQ(boxes[1]->currentText().toStdString(), "Share");
  EXPECT_EQ(boxes[2]->currentText().toStdString(), "720P");  // the setup's resolution
  // Emitted by hand because setting the index from code does not send activated, which Qt keeps
  // for the user's choices. Index 1 is 360P.
  Q_EMIT boxes[2]->activated(1);
  EXPECT_EQ(paramsOf("t1")["resolution"], "360P");
  Q_EMIT boxes[0]->activated(0);
  EXPECT_EQ(paramsOf("t1")["participant"], "");
  bool found = false;
  for (QLabel* l : tab->findChildren<QLabel*>()) found |= l->text() == "Not connected";
  EXPECT_TRUE(found);
}

QPushButton* buttonNamed(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(TelemostUi, SetupDialogChecksAndStores) {
  UiFixture f;
  MeetingSetup stored;
  stored.kbps = 4000;
  stored.videoSource = "Output 7";
  saveSetup(stored, false);
  openSetup("t1");
  QWidget* w = setupWindow();
  ASSERT_NE(w, nullptr);
  openSetup("cam");
  EXPECT_EQ(setupWindow(), w);  // raised, not a second one
  // By position again: the first edit is the link, the second the name.
  const auto edits = w->findChildren<QLineEdit*>();
  ASSERT_GE(edits.size(), 2);
  edits[0]->setText("nothing useful");
  // A text without a link must keep the dialog open and show a message; w is used again below.
  buttonNamed(w, "Save For Later")->click();
  bool message = false;
  for (QLabel* l : w->findChildren<QLabel*>()) message |= l->text().startsWith("Paste the meeting link: https://");
  EXPECT_TRUE(message);
  edits[0]->setText("Join: https://telemost.brv.test/j/12345678901234?a=b now");
  // Spaces alone count as no name, so the default Brivane is stored.
  edits[1]->setText("   ");
  buttonNamed(w, "Save For Later")->click();
  brv::test::waitFor([] { return setupWindow() == nullptr; }, 2000);
  EXPECT_EQ(setupWindow(), nullptr);
  const MeetingSetup saved = setupOf("t1");
  // The link is cut out of the text around it and loses its query.
  EXPECT_EQ(saved.link, "https://telemost.brv.test/j/12345678901234");
  EXPECT_EQ(saved.name, "Brivane");
  EXPECT_EQ(saved.videoSource, "Output 7");  // an unknown choice is kept as stored
  EXPECT_EQ(saved.kbps, 4000);
  EXPECT_EQ(status().state.toStdString(), "idle");  // stored, not joined
}

TEST(TelemostUi, AddInputPageTakesLinksFromInvitations) {
  UiFixture f;
  QString error;
  EXPECT_TRUE(makeInputs(error, "no link here").empty());
  EXPECT_EQ(error.toStdString(), "This is not a Telemost meeting link (https://telemost.brv.test/j/…).");
  error.clear();
  const auto made = makeInputs(error, "Join us: https://telemost.brv.test/j/12345678901234?x=1 today");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(made[0].type, "Telemost");
  EXPECT_EQ(made[0].title, "Telemost");
  ASSERT_TRUE(made[0].source.params);
  EXPECT_EQ((*made[0].source.params)["meeting"]["link"], "https://telemost.brv.test/j/12345678901234");
  // The input carries the whole setup of eight fields, not just the link.
  EXPECT_EQ((*made[0].source.params)["meeting"].size(), 8u);
  // A bare meeting number works too: its spaces are dropped and the digits go behind the link
  // host.
  EXPECT_EQ(findLink("12 345 678").toStdString(), "https://telemost.brv.test/j/12345678");
}

}  // namespace
}  // namespace brv::telemost
