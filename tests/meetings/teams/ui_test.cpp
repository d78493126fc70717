// The Teams windows and menus on the running module: the card menu and the
// Manager following the meeting's state, the Manager's rows and participant
// menu, the card submenus, the Setup dialog's checks, the Add Input page's
// answers and the input settings tab. The meeting's state is set on the
// service directly; nothing here joins a real meeting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <nlohmann/json.hpp>

#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/inputs/input_list.h"
#include "engine/module.h"
#include "meetings/kit/ui/form_parts.h"
#include "meetings/teams/hosts.h"
#include "meetings/teams/meeting_service.h"
#include "meetings/teams/teams_module.h"
#include "meetings/teams/teams_service.h"
#include "meetings/teams/ui/input_menus.h"
#include "meetings/teams/ui/input_page.h"
#include "meetings/teams/ui/input_tab.h"
#include "meetings/teams/ui/teams_ui.h"
#include "state/function_call.h"
#include "state/input_state.h"
#include "test_support.h"
#include "top_windows.h"
#include "ui/kit/modal.h"

namespace brv::teams {

// Puts a state straight into the service and then calls changed(), so a test can show any state
// without a network. It holds a reference and must not outlive the service.
struct MeetingServiceProbe {
  MeetingService& m;
  void show(const QString& state, bool muted = false, bool direct = false) {
    m.status_.state = state;
    m.status_.mutedSelf = muted;
    m.status_.direct = direct;
    m.status_.error.clear();
    m.status_.meeting = QStringLiteral("9391");
    // Derived from the state, so the two cannot disagree: "joining", "waiting", "reconnecting" and
    // "connected" are active, "idle" and "failed" are not.
    m.active_ = state != QLatin1String("idle") && state != QLatin1String("failed");
    m.changed();
  }
  void people(std::vector<Participant> p) {
    m.participants_ = std::move(p);
    m.changed();
  }
};

namespace {

using json = nlohmann::json;
// The normal form of the link, with its host in lower case. Tests enter it in capitals and inside
// other text, and expect exactly this back.
const char* kLink = "https://teams.live.brv.test/meet/9391?p=pw";

// Searches depth first and returns the first exact match, the ellipsis included. A submenu's own
// title is compared before its contents, so a title equal to an inner entry would hide that entry.
QAction* actionNamed(QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* inner = actionNamed(*a->menu(), text)) return inner;
  }
  return nullptr;
}

QPushButton* buttonNamed(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Looks at all descendants, hidden ones too: a match proves that the text is set, not that it can
// be seen.
bool hasLabel(QWidget* w, const QString& text) {
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->text() == text) return true;
  return false;
}

class TeamsUi : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the reset comes before the test settings, which it could otherwise undo,
    // and the registries are emptied before the modules start and fill them. Tests that expect
    // exactly one page or tab rely on that.
    brv::test::resetProduction();
    // A meeting joined here asks a closed port for its token.
    Store::get().settings.ext["teams"] = {{"consumerMeeting", "teams.live.brv.test"},
                                          {"enterpriseMeeting", "teams.brv.test"},
                                          {"consumerToken", "127.0.0.1:9"},
                                          {"enterpriseToken", "127.0.0.1:9"},
                                          {"serviceDomain", "teams.brv.test"}};
    InputMenuRegistry::list().clear();
    InputPageRegistry::list().clear();
    InputSettingsTabRegistry::list().clear();
    modules.start({{"teams", &teams::init, &teams::shutdown}, {"teams_ui", &teams::initUi, &teams::shutdownUi}}, context);
  }
  void TearDown() override {
    // The answerers capture locals of the test body, which are gone by now, so the answerer is
    // dropped before closing windows or stopping modules could call it.
    setModalAnswerer({});
    closeWindows();
    modules.stop();
    readHosts(json::object());
  }
  static void closeWindows() {
    // Closing one window may delete another in the list, hence the guarded pointers and the check
    // before each use.
    for (const QPointer<QWidget>& w : brv::test::topLevelWindows())
      if (w && w->isVisible()) w->close();
    // Windows that delete themselves on closing wait for the event loop; this deletes them now,
    // before the modules stop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  MeetingServiceProbe probe() { return {*meetingService()}; }
  std::vector<QString> entriesFor(const std::string& key) {
    std::vector<QString> out;
    // An entry without a visibility function counts as shown. The input is dereferenced, so the
    // key must exist.
    for (const InputMenuEntry& e : InputMenuRegistry::list())
      if (!e.visible || e.visible(*Store::get().input(key))) out.push_back(e.label);
    return out;
  }
  std::string lastKey() { return inputKeys().back(); }
  Engine& engine = Engine::get();
  // Built from the engine reference above, so it has to stay declared after it.
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
};

TEST_F(TeamsUi, CardMenuAndManagerFollowTheMeetingState) {
  brv::test::addInput("t1", "Teams", "Teams");
  brv::test::addInput("c1", "Camera", "Colour");
  EXPECT_TRUE(entriesFor("c1").empty());
  EXPECT_EQ(entriesFor("t1"),
            (std::vector<QString>{QString::fromUtf8("Teams Setup…"), "Teams Manager", "Connect", "Meeting Settings",
                                  "Participant Source", "Video Type", "Participant Resolution", "Audio Source"}));
  engine.functions().execute(makeCall("TeamsManagerShowHide"));
  QWidget* w = managerWindow();
  ASSERT_NE(w, nullptr);
  engine.functions().execute(makeCall("TeamsManagerShowHide"));  // raises, never hides
  EXPECT_EQ(managerWindow(), w);
  EXPECT_TRUE(w->isVisible());
  QPushButton* join = buttonNamed(w, "Connect");
  QPushButton* mute = buttonNamed(w, "Mute Self");
  ASSERT_TRUE(join && mute);
  QLabel* line = nullptr;
  // The status line is found by its exact style sheet. Changing its colour or size in the Manager
  // makes this lookup fail, not just look different.
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->styleSheet() == "color:#D8DADD;font-size:14px;") line = l;
  ASSERT_NE(line, nullptr);
  struct Case {
    const char* state;
    bool muted, direct;
    std::vector<QString> entries;  // of "Connect", "Disconnect", "Mute Self", "Unmute Self"
    const char* join;
    const char* mute;
    const char* tail;  // of the status line
  } cases[] = {
      {"idle", false, false, {"Connect"}, "Connect", "Mute Self", ""},
      {"joining", false, true, {"Disconnect"}, "Leave Meeting", "Mute Self", ""},
      {"waiting", false, false, {"Disconnect"}, "Leave Meeting", "Mute Self", ""},
      {"reconnecting", false, false, {"Disconnect"}, "Leave Meeting", "Mute Self", ""},
      {"connected", false, true, {"Disconnect", "Mute Self"}, "Leave Meeting", "Mute Self",
       "  \u00B7  media past the VPN"},
      {"connected", true, false, {"Disconnect", "Unmute Self"}, "Leave Meeting", "Unmute Self", ""},
      {"failed", false, false, {"Connect"}, "Connect", "Mute Self", ""},
  };
  // The menu entries are worked out when asked for and are checked at once, while the window
  // follows later and is polled. The "joining" case sets direct yet expects no tail: the words
  // about the VPN appear only when connected.
  for (const Case& c : cases) {
    probe().show(QString::fromUtf8(c.state), c.muted, c.direct);
    std::vector<QString> shown;
    for (const QString& e : entriesFor("t1"))
      if (e == "Connect" || e == "Disconnect" || e == "Mute Self" || e == "Unmute Self") shown.push_back(e);
    EXPECT_EQ(shown, c.entries) << c.state;
    // The label holds rich text, so the state's text is escaped. For "connected" with direct set,
    // the bold text is followed by "meeting 9391" and then "media past the VPN", with a dot
    // between the parts.
    const QString want = "<b>" + status().text.toHtmlEscaped() + "</b>  \u00B7  meeting 9391" + QString::fromUtf8(c.tail);
    EXPECT_TRUE(brv::test::waitFor([&] { return join->text() == c.join && line->text() == want; }))
        << c.state << " " << join->text().toStdString() << " | " << line->text().toStdString();
    EXPECT_EQ(mute->text(), c.mute) << c.state;
  }
  // Pressed while in a meeting it leaves; while idle it joins (here
  // without a link, which the service reports).
  probe().show("waiting");
  join->click();
  EXPECT_EQ(status().state, "idle");
  join->click();
  EXPECT_EQ(status().state, "failed");
  EXPECT_EQ(status().error, "The meeting link is not set (Teams Setup)");
  // Muting works outside a meeting as well: the state is "failed" here, and the flag was last
  // cleared by the show() call above.
  mute->click();
  EXPECT_TRUE(status().mutedSelf);
}

TEST_F(TeamsUi, ManagerRowsAndParticipantMenu) {
  addParticipantInput("Zed");  // with no Teams input: only the participant
  const std::string zed = lastKey();
  // With no Teams input to take a setup from, the new input gets no "meeting" entry. The
  // participant added near the end of this test does get one, from the stored setup.
  EXPECT_EQ(paramsOf(zed), json({{"participant", "Zed"}}));
  brv::test::addInput("t1", "One", "Teams");
  brv::test::addInput("c1", "Camera", "Colour");
  brv::test::addInput("t2", "Two", "Teams");
  MeetingSetup stored;
  stored.name = "Desk";
  stored.videoSource = stored.audioSource = "None";
  saveSetup(stored, false);
  // Both inputs show Ann, so her row has to list two numbers in one cell, such as "2, 4", while
  // Bob's stays empty.
  setParam("t1", "participant", "Ann");
  setParam("t2", "participant", "Ann");
  probe().show("connected");
  // The four flags are camera on, muted, sharing and speaking. Ann's true, false, true, true read
  // "On", "On", "Sharing", "Speaking"; Bob's false, true, false, false read "Off", "Muted" and two
  // empty cells.
  probe().people({{"8:a", "Ann", true, false, true, true}, {"8:b", "Bob", false, true, false, false}});
  brv::test::processPending();  // the service binds the inputs to the participants
  openManager();
  auto* tree = managerWindow()->findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  const int n1 = Store::get().input("t1")->number, n2 = Store::get().input("t2")->number;
  ASSERT_TRUE(brv::test::waitFor([&] {
    return tree->topLevelItemCount() == 2 && tree->topLevelItem(0)->text(5) == QStringLiteral("%1, %2").arg(n1).arg(n2);
  }, 20000));
  const QStringList ann{"Ann", "On", "On", "Sharing", "Speaking", QStringLiteral("%1, %2").arg(n1).arg(n2)};
  const QStringList bob{"Bob", "Off", "Muted", "", "", ""};
  // Speaking colours the whole row green, not just its own cell, so each column is compared in
  // both rows.
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(tree->topLevelItem(0)->text(c), ann[c]) << c;
    EXPECT_EQ(tree->topLevelItem(1)->text(c), bob[c]) << c;
    EXPECT_EQ(tree->topLevelItem(0)->foreground(c).color(), QColor("#39C46A")) << c;
    EXPECT_NE(tree->topLevelItem(1)->foreground(c).color(), QColor("#39C46A")) << c;
  }
  // Without a change nothing is rebuilt.
  tree->topLevelItem(1)->setData(0, Qt::UserRole, 42);
  // The condition is never true, so this only lets the event loop run for 800 ms. The 42 put on
  // Bob's row would be lost if the rows were made anew in that time.
  brv::test::waitFor([] { return false; }, 800);
  EXPECT_EQ(tree->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 42);
  // Only Ann's last flag differs from before: her speaking text and the green must both go.
  probe().people({{"8:a", "Ann", true, false, true, false}, {"8:b", "Bob", false, true, false, false}});
  ASSERT_TRUE(brv::test::waitFor([&] { return tree->topLevelItem(0)->text(4).isEmpty(); }));
  EXPECT_NE(tree->topLevelItem(0)->foreground(0).color(), QColor("#39C46A"));

  int menus = 0;
  QString path;
  // Stands in for the user, as an open menu would otherwise block the test. It reads the path by
  // reference, so the path has to be set before each right click.
  setModalAnswerer([&](QWidget& m) {
    if (auto* menu = qobject_cast<QMenu*>(&m)) ++menus, chooseMenuPath(*menu, path);
  });
  // Emits the tree's signal without a mouse event. The point is in viewport coordinates, the same
  // that visualItemRect() returns.
  const auto rightClick = [&](const QPoint& at) { Q_EMIT tree->customContextMenuRequested(at); };
  // The bar separates menu levels, and the entry is the number followed by the title, for example
  // "4 Two" inside "Show on Input".
  path = QStringLiteral("Show on Input|%1 %2").arg(n2).arg(QString::fromStdString(Store::get().input("t2")->title));
  rightClick(tree->visualItemRect(tree->topLevelItem(1)).center());
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(paramsOf("t2")["participant"], "Bob");
  path = "Add as New Input";
  const std::size_t before = inputKeys().size();
  rightClick(tree->visualItemRect(tree->topLevelItem(0)).center());
  ASSERT_EQ(inputKeys().size(), before + 1);
  EXPECT_EQ(paramsOf(lastKey())["participant"], "Ann");
  EXPECT_EQ(paramsOf(lastKey())["meeting"]["name"], "Desk");
  rightClick(QPoint(5, tree->viewport()->height() - 2));  // below the rows
  // Still two: a click on empty space opens no menu at all, rather than one without a participant.
  EXPECT_EQ(menus, 2);
}

TEST_F(TeamsUi, CardSubmenusWriteOneChoice) {
  brv::test::addInput("t1", "Teams", "Teams");
  MeetingSetup stored;
  // Stored before the menu is built, since the checks and the name in its labels are taken from
  // the setup. The name is left at its default, which is why the entry reads "Brivane".
  stored.direct = true;
  stored.resolution = "360P";
  saveSetup(stored, false);
  QMenu settings;
  meetingSettingsMenu(&settings, "t1");
  QAction* rename = actionNamed(settings, QString::fromUtf8("Your Name: Brivane…"));
  ASSERT_NE(rename, nullptr);
  QString typed;
  bool confirm = true;
  // Answers the name dialog from the two variables above, which it reads by reference; the loop
  // below sets them before each trigger.
  setModalAnswerer([&](QWidget& m) {
    if (auto* d = qobject_cast<QInputDialog*>(&m)) {
      EXPECT_EQ(d->labelText(), "Your name in the meeting");
      d->setTextValue(typed);
      confirm ? d->accept() : d->reject();
    }
  });
  // Spaces around a name are trimmed, a blank name is accepted but changes nothing, and a
  // cancelled one is ignored, so "Desk" stays through all three.
  for (const auto& [text, ok, want] : std::vector<std::tuple<QString, bool, std::string>>{
           {"  Desk  ", true, "Desk"}, {"   ", true, "Desk"}, {"Other", false, "Desk"}}) {
    typed = text, confirm = ok;
    rename->trigger();
    EXPECT_EQ(setupOf("t1").name, want) << text.toStdString();
  }
  EXPECT_TRUE(actionNamed(settings, "Master")->isChecked());
  actionNamed(settings, "Bus D")->trigger();
  EXPECT_EQ(setupOf("t1").audioSource, "Bus D");
  EXPECT_EQ(setupOf("t1").name, "Desk");  // only the one field
  actionNamed(settings, "Media Past a VPN")->trigger();
  EXPECT_FALSE(setupOf("t1").direct);
  // A second menu is built to prove that the check comes from the stored setup and not just from
  // the action that was toggled.
  QMenu again;
  meetingSettingsMenu(&again, "t1");
  EXPECT_FALSE(actionNamed(again, "Media Past a VPN")->isChecked());
  actionNamed(again, "Media Past a VPN")->trigger();
  EXPECT_TRUE(setupOf("t1").direct);

  // Two people share the name Ann. The input stores names, not ids, so they make one entry between
  // them, while the absent Cleo keeps an entry of her own because the input still asks for her.
  probe().people({{"8:a", "Ann"}, {"8:c", "Ann"}, {"8:b", "Bob"}});
  setParam("t1", "participant", "Cleo");
  QMenu people;
  participantMenu(&people, "t1");
  QStringList labels;
  for (QAction* a : people.actions()) labels << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(labels, QStringList({"First Participant", "-", "Ann", "Bob", "Cleo (not in the meeting)"}));
  EXPECT_TRUE(actionNamed(people, "Cleo (not in the meeting)")->isChecked());
  actionNamed(people, "Cleo (not in the meeting)")->trigger();
  // The remark in brackets belongs to the label only; choosing the entry writes the bare name.
  EXPECT_EQ(paramsOf("t1")["participant"], "Cleo");
  actionNamed(people, "Bob")->trigger();
  EXPECT_EQ(paramsOf("t1")["participant"], "Bob");

  QMenu types, sizes, audio;
  videoTypeMenu(&types, "t1");
  resolutionMenu(&sizes, "t1");
  audioSourceMenu(&audio, "t1");
  EXPECT_TRUE(actionNamed(types, "Camera (Video)")->isChecked());
  // The input has no resolution of its own yet, so the setup's value is checked. The choice made
  // below is written to the input itself.
  EXPECT_TRUE(actionNamed(sizes, "360P")->isChecked());  // the setup's
  actionNamed(types, "Screen Share")->trigger();
  actionNamed(sizes, "1080P")->trigger();
  actionNamed(audio, "Mixed")->trigger();
  // Label and stored value differ: "Screen Share" is kept as "Share".
  EXPECT_EQ(paramsOf("t1")["data"], "Share");
  EXPECT_EQ(paramsOf("t1")["resolution"], "1080P");
  EXPECT_EQ(paramsOf("t1")["audio"], "Mixed");
}

TEST_F(TeamsUi, SetupDialogChecksAndStores) {
  openSetup();
  QWidget* w = setupDialog();
  ASSERT_NE(w, nullptr);
  buttonNamed(w, "Connect")->click();
  EXPECT_TRUE(hasLabel(w, "Add a Teams input first."));
  // A refusal leaves the dialog open. It is closed by hand next, because openSetup() would raise
  // it again instead of building one from the setup stored below.
  EXPECT_EQ(setupDialog(), w);
  closeWindows();

  brv::test::addInput("t1", "Teams", "Teams");
  brv::test::addInput("t2", "Teams", "Teams");
  MeetingSetup stored;
  stored.name = "Desk";
  stored.videoSource = "Output 9";  // not in the list
  stored.kbps = 2500;
  saveSetup(stored, false);
  openSetup();
  w = setupDialog();
  ASSERT_NE(w, nullptr);
  openSetup("t2");
  EXPECT_EQ(setupDialog(), w);  // raised, not a second one
  auto* link = w->findChild<QLineEdit*>("teamsLink");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->placeholderText(),
            QString::fromUtf8("https://teams.live.brv.test/meet/<id>?p=<passcode> or https://teams.brv.test/…"));
  const auto edits = w->findChildren<QLineEdit*>();
  // The name field has no object name, so it is taken as whichever of the first two edits is not
  // the link. A new edit placed before it would break this.
  QLineEdit* name = edits[0] == link ? edits[1] : edits[0];
  EXPECT_EQ(name->text(), "Desk");
  link->setText("no link in this text");
  buttonNamed(w, "Save For Later")->click();
  EXPECT_TRUE(hasLabel(w, "Paste the meeting link: " + exampleLinks() + "."));
  QApplication::clipboard()->setText("nothing");
  buttonNamed(w, "Paste Link")->click();
  EXPECT_TRUE(hasLabel(w, "No meeting link on the clipboard."));
  EXPECT_EQ(link->text(), "no link in this text");
  // The link is cut out of the surrounding words and its host put in lower case, so the field ends
  // up with exactly kLink. A successful paste also clears the earlier message.
  QApplication::clipboard()->setText(QStringLiteral("Join: HTTPS://TEAMS.LIVE.BRV.TEST/meet/9391?p=pw today"));
  buttonNamed(w, "Paste Link")->click();
  EXPECT_EQ(link->text(), kLink);
  EXPECT_FALSE(hasLabel(w, "No meeting link on the clipboard."));
  // Saving cleans the text the same way as pasting does. The blank name falls back to "Brivane"
  // here, unlike in the card menu, where a blank one keeps the old name.
  link->setText(QStringLiteral("see HTTPS://TEAMS.LIVE.BRV.TEST/meet/9391?p=pw now"));
  name->setText("   ");
  buttonNamed(w, "Save For Later")->click();
  ASSERT_TRUE(brv::test::waitFor([] {
    // The dialog is deleted later, not on the click, so pending deletions are carried out on each
    // poll.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return setupDialog() == nullptr;
  }, 20000));
  // The link goes to both inputs, not to one, and the fields left alone in the dialog keep their
  // stored values.
  for (const char* key : {"t1", "t2"}) {
    const MeetingSetup saved = setupOf(key);
    EXPECT_EQ(saved.link, kLink);
    EXPECT_EQ(saved.name, "Brivane");
    EXPECT_EQ(saved.videoSource, "Output 9");  // not in the list, kept as stored
    EXPECT_EQ(saved.kbps, 2500);
  }
  EXPECT_EQ(status().state, "idle");  // stored, not joined
  openSetup("t1");
  w = setupDialog();
  // Fitted on its screen: 30 pixels below the top, never taller than the
  // available height less 60.
  const QRect area = w->screen()->availableGeometry();
  EXPECT_TRUE(brv::test::waitFor([&] { return w->y() == area.top() + 30; })) << w->y();
  EXPECT_LE(w->height(), area.height() - 60);
  buttonNamed(w, "Connect")->click();
  EXPECT_NE(status().state, "idle");  // joins
  // Ends the attempt to join, so that it does not run on into the teardown.
  leaveMeeting();
}

// The dialog keeps the width it was built with once fitted, and on a screen
// lower than its content it is cut to the available height less 60, its
// form scrolling above a footer that stays in view.
TEST_F(TeamsUi, SetupDialogKeepsItsWidthAndIsCutOnALowScreen) {
  brv::test::addInput("t1", "Teams", "Teams");
  openSetup();
  QWidget* w = setupDialog();
  ASSERT_NE(w, nullptr);
  const QRect area = w->screen()->availableGeometry();
  ASSERT_TRUE(brv::test::waitFor([&] { return w->y() == area.top() + 30; })) << w->y();
  EXPECT_EQ(w->width(), 620);
  // A precondition for the rest: content of 460 pixels or less would not be cut, and the checks
  // below would prove nothing.
  ASSERT_GT(w->height(), 460) << "the content is taller than a 520-pixel screen allows";

  // A made-up screen: 520 less 60 leaves 460 pixels of height. With a frame 620 wide the left edge
  // is at (1024 - 620) / 2 = 202, and the top at 30.
  meet::fitOnScreen(w, QRect(0, 0, 1024, 520));
  brv::test::processPending();
  EXPECT_EQ(w->width(), 620);
  EXPECT_EQ(w->height(), 460);
  EXPECT_EQ(w->pos(), QPoint((1024 - w->frameGeometry().width()) / 2, 30));
  QPushButton* connect = buttonNamed(w, "Connect");
  ASSERT_NE(connect, nullptr);
  // A widget's own position is relative to its parent, so the button's corner is mapped to the
  // dialog before the two are compared.
  const QRect button(connect->mapTo(w, QPoint(0, 0)), connect->size());
  EXPECT_TRUE(w->rect().contains(button)) << "the footer stays in view";
  auto* scroll = w->findChild<QScrollArea*>("scrolledBody");
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the rest of the form scrolls";

  // A refusal below the scrolled form is scrolled into view.
  ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);
  // An empty link makes Connect refuse, which puts the message at the end of the form, out of view
  // while the bar is at 0.
  w->findChild<QLineEdit*>("teamsLink")->clear();
  connect->click();
  brv::test::processPending();
  QLabel* message = nullptr;
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->text().startsWith("Paste the meeting link: ")) message = l;
  ASSERT_NE(message, nullptr);
  // Mapped to the viewport, not to the form: the rectangle lies inside only if the form was really
  // scrolled.
  const QRect shown(message->mapTo(scroll->viewport(), QPoint(0, 0)), message->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
      << shown.y() << " in " << scroll->viewport()->height();
}

TEST_F(TeamsUi, AddInputPageAnswers) {
  const auto& pages = InputPageRegistry::list();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].name, "Teams");
  EXPECT_EQ(pages[0].icon, "grid");
  EXPECT_EQ(pages[0].after, "Telemost");
  EXPECT_TRUE(pages[0].inMenu);
  InputPageRegistry::NewInputs accept;
  // build() returns the page and also fills accept, the function that turns its text into inputs.
  // The page has no parent, so the test owns it.
  std::unique_ptr<QWidget> page(pages[0].build(accept));
  ASSERT_TRUE(accept);
  EXPECT_EQ(page->findChild<QLineEdit*>()->placeholderText(), exampleLinks());

  QString error;
  EXPECT_TRUE(acceptInput(error, "no link here").empty());
  EXPECT_EQ(error, "This is not a meeting link (" + exampleLinks() + ").");
  // acceptInput() only describes the input; it joins the list here, as the caller's part. What
  // follows, the Setup dialog or the joining, is therefore waited for after this call. A failed
  // assertion leaves only the lambda.
  const auto add = [&](const std::vector<NewInput>& made) {
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].type, "Teams");
    EXPECT_EQ(made[0].title, "Teams");
    engine.inputList().add(made[0].type, made[0].source, made[0].title);
  };
  // No link anywhere: the input, then the Setup dialog for it.
  error.clear();
  std::vector<NewInput> made = accept(error);
  EXPECT_TRUE(error.isEmpty());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(*made[0].source.params, json({{"meeting", MeetingSetup{}}}));
  add(made);
  ASSERT_TRUE(brv::test::waitFor([] { return setupDialog() != nullptr; }));
  EXPECT_EQ(status().state, "idle");
  closeWindows();
  // A new link: stored on every input and joined a moment later.
  made = acceptInput(error, QStringLiteral("Meeting: %1").arg(kLink));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ((*made[0].source.params)["meeting"]["link"], kLink);
  add(made);
  ASSERT_TRUE(brv::test::waitFor([] { return status().state != "idle"; }));
  // The new link also replaces the empty one on the input added before, so all inputs agree on one
  // meeting.
  for (const std::string& key : inputKeys()) EXPECT_EQ(setupOf(key).link, kLink) << key;
  leaveMeeting();
  // The stored link while idle: joined again.
  made = acceptInput(error, QString());
  // An empty text falls back to the link already stored, so the new input carries it.
  EXPECT_EQ((*made[0].source.params)["meeting"]["link"], kLink);
  add(made);
  EXPECT_TRUE(brv::test::waitFor([] { return status().state != "idle"; }));
  leaveMeeting();
  // With a link known, neither of the last two additions opened the Setup dialog.
  EXPECT_EQ(setupDialog(), nullptr);
}

TEST_F(TeamsUi, InputTabShowsAndWritesTheChoices) {
  brv::test::addInput("t1", "Teams", "Teams");
  brv::test::addInput("c1", "Camera", "Colour");
  const auto& tabs = InputSettingsTabRegistry::list();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].name, "Teams");
  EXPECT_TRUE(tabs[0].applies(*Store::get().input("t1")));
  EXPECT_FALSE(tabs[0].applies(*Store::get().input("c1")));
  setParam("t1", "participant", "Cleo");
  setParam("t1", "data", "Share");
  probe().show("connected");
  probe().people({{"8:a", "Ann"}, {"8:c", "Ann"}, {"8:b", "Bob"}});
  std::unique_ptr<QWidget> tab(inputTab("t1"));
  // The boxes have no names and are used by position: participant, video type, resolution, audio.
  // Reordering them in the tab breaks the indexes below.
  const auto boxes = tab->findChildren<QComboBox*>();
  ASSERT_EQ(boxes.size(), 4);
  QStringList items;
  for (int i = 0; i < boxes[0]->count(); ++i) items << boxes[0]->itemText(i);
  EXPECT_EQ(items, QStringList({"First Participant", "Ann", "Bob", "Cleo (not in the meeting)"}));
  EXPECT_EQ(boxes[0]->currentText(), "Cleo (not in the meeting)");
  EXPECT_EQ(boxes[1]->currentText(), "Share");
  EXPECT_EQ(boxes[2]->currentText(), "720P");  // the setup's
  EXPECT_EQ(boxes[3]->currentText(), "Mixed");
  // Setting the index from code would not emit activated(), so the signal is sent directly. Index
  // 2 is "Bob" in the list checked above.
  Q_EMIT boxes[0]->activated(2);
  EXPECT_EQ(paramsOf("t1")["participant"], "Bob");
  Q_EMIT boxes[2]->activated(1);
  EXPECT_EQ(paramsOf("t1")["resolution"], "360P");
  Q_EMIT boxes[1]->activated(2);
  EXPECT_EQ(paramsOf("t1")["data"], "Auto");
  EXPECT_TRUE(brv::test::waitFor(
      [&] { return hasLabel(tab.get(), QString::fromUtf8("Connected · showing Bob")); }));
  // While the participant list is open the tab leaves it alone.
  tab->show();
  boxes[0]->showPopup();
  ASSERT_TRUE(brv::test::waitFor([&] { return boxes[0]->view()->isVisible(); }));
  // Dan would make four entries: "First Participant", Ann, Bob and Dan. The open list must stay at
  // three, Cleo having gone once Bob was chosen, so that no entry moves under the pointer.
  probe().people({{"8:a", "Ann"}, {"8:b", "Bob"}, {"8:d", "Dan"}});
  brv::test::waitFor([] { return false; }, 1200);
  EXPECT_EQ(boxes[0]->count(), 3);
  boxes[0]->hidePopup();
  // The update held back is made up for once the list closes, and the choice of Bob survives it.
  EXPECT_TRUE(brv::test::waitFor([&] { return boxes[0]->count() == 4; }));
  EXPECT_EQ(boxes[0]->currentText(), "Bob");
}

}  // namespace
}  // namespace brv::teams
