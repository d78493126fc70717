/*
 * Drives the Call Manager window and the call functions and menu entries against a real engine and
 * store, with the call modules started afresh for each test. A test writes inputs into the global
 * store, lets the window refresh, and compares the texts, tool tips and buttons it then shows.
 * Status, call ID and links reach the window through replaceable function slots, and guest links
 * through a replaceable factory, so tests can put in their own values. The store, the slots, the
 * factory and the label mode outlive a single test, which is why they are set or reset explicitly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTcpServer>
#include <QTest>
#include <nlohmann/json.hpp>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/store.h"
#include "call/call_api.h"
#include "call/call_module.h"
#include "call/call_service.h"
#include "call/peer_link.h"
#include "call/ui/call_manager.h"
#include "call/ui/call_ui_module.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/function_call.h"
#include "state/input_state.h"
#include "ui/functions/ui_functions_module.h"

namespace brv::call {
namespace {

// Builds a call input whose password follows from its key: "a" gets "pw-a", the text the link and
// Show box checks look for. A host leaves `connectId` empty.
InputState callInput(const std::string& key, int number, const std::string& tab,
                     const std::string& connectId = {}) {
  InputState in;
  in.key = key;
  in.number = number;
  in.title = "Call " + key;
  in.type = "VideoCall";
  CallSource s;
  s.tab = tab;
  s.password = "pw-" + key;
  s.connectId = connectId;
  in.source.call = s;
  return in;
}

struct ManagerFixture : ::testing::Test {
  // Members are built in this order: `context` calls into `engine`, so the engine has to be
  // declared first. `modules` comes last and is therefore destroyed before both.
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;

  // Settings go into the store before the modules start, so their init functions already find
  // them. With call port 0 no call server runs, and the link texts of the first test rely on that.
  void SetUp() override {
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    Store::get().settings.web.callPort = 0;
    Store::get().settings.web.callCloud = false;
    modules.start({{"call", &call::init, &call::shutdown},
                   {"ui_functions", &uifunctions::init, &uifunctions::shutdown},
                   {"call_ui", &call::initUi, &call::shutdownUi}},
                  context);
  }
  void TearDown() override {
    // The window goes first, while the modules it was opened by are still running.
    if (CallManagerWindow* w = CallManagerWindow::current()) delete w;
    modules.stop();
    // The menu list is process-wide. Entries left over would appear twice after the next start and
    // break the exact comparison in the menu test.
    InputMenuRegistry::list().clear();
    Store::get().production = ProductionState();
  }
  // Opens the window the way the application does and returns the current one, which may be null;
  // tests that depend on it assert that.
  CallManagerWindow* open() {
    openCallManager();
    return CallManagerWindow::current();
  }
};

TEST_F(ManagerFixture, PanelsHeaderAndLinksFollowTheInputs) {
  CallManagerWindow* w = open();
  ASSERT_TRUE(w);
  // `isHidden` reads the widget's own flag, so the result does not depend on whether the parents
  // are visible.
  EXPECT_FALSE(w->empty->isHidden());
  EXPECT_TRUE(w->header->isHidden());
  EXPECT_TRUE(w->panels.empty());

  // The inputs are written straight into the store, so the test refreshes panels and header itself
  // before looking at them. The two connect IDs differ on purpose: plain digits are shown as a
  // Call ID, a host with a port as an address.
  Store::get().production.inputs = {callInput("a", 1, "Host a Call"),
                                    callInput("b", 2, "Connect to Call", "4711"),
                                    callInput("c", 3, "Connect to Call", "10.0.0.2:8089")};
  // One label mode is shared by all panels and kept outside the window, so the test sets its
  // starting point.
  callManagerLabelMode() = 0;
  w->refreshPanels();
  w->refreshHeader();
  EXPECT_TRUE(w->empty->isHidden());
  EXPECT_FALSE(w->header->isHidden());
  ASSERT_EQ(w->panels.size(), 3u);
  struct Case {
    const char* key;
    const char* title;
    const char* second;
  } cases[] = {{"a", "Waiting for guest", "Password ••••••"},
               {"b", "Calling Brivane 4711", "Call ID 4711"},
               {"c", "Calling Brivane 10.0.0.2:8089", "Address 10.0.0.2:8089"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const QString text = w->panels[c.key]->text();
    EXPECT_TRUE(text.startsWith(QString("<b>%1</b><br>%2<br>").arg(c.title, c.second))) << text.toStdString();
    EXPECT_TRUE(w->panels[c.key]->styleSheet().contains("#8B0000"));
  }
  // Clicks cycle the second line of every panel.
  CallPanel* first = w->panels["a"];
  // Both buttons step forward: the left click takes the mode from 0 to 1, the right click to 2,
  // and the last left click wraps to 0. A right click that stepped back would end at 1.
  QTest::mouseClick(first, Qt::LeftButton);
  w->refreshPanels();
  EXPECT_TRUE(w->panels["b"]->text().contains("Input 2 Call b"));
  QTest::mouseClick(first, Qt::RightButton);
  w->refreshPanels();
  EXPECT_TRUE(w->panels["a"]->text().startsWith("<b>Waiting for guest</b><br><span"));
  QTest::mouseClick(first, Qt::LeftButton);
  EXPECT_EQ(callManagerLabelMode(), 0);

  // Without a Call ID the header tells the direct address and call port.
  EXPECT_TRUE(w->header->text().startsWith("Direct calls: <b>"));
  // The 0 is the call port the fixture put into the settings.
  EXPECT_TRUE(w->header->text().contains("UDP port 0 to"));
  // The slot is returned by reference, so assigning to it changes what the header reads at its
  // next refresh. Nine digits come out in groups of three.
  Catalog::callId() = [] { return std::string("123456789"); };
  Catalog::callCloudStatus() = [] { return std::string("online"); };
  w->refreshHeader();
  EXPECT_TRUE(w->header->text().startsWith(
      "Your Call ID: <b>123 456 789</b> &nbsp; <span style='color:#39C46A'>online</span>"));
  Catalog::callCloudStatus() = [] { return std::string("offline: HTTP 500 — retrying"); };
  w->refreshHeader();
  EXPECT_TRUE(w->header->text().contains("color:#E0A030'>offline: HTTP 500"));

  ASSERT_EQ(w->linkRows.size(), 3u);
  EXPECT_EQ(w->linkRows["b"].label->text(), "2 Call b (calls out)");
  EXPECT_EQ(w->linkRows["b"].link->text(), "Calls Brivane 4711 — not connected");
  // An input that calls out has no guest link, so there is nothing to copy.
  EXPECT_TRUE(w->linkRows["b"].copy->isHidden());
  // The call server of the check never started: no link yet.
  EXPECT_EQ(w->linkRows["a"].link->text(), "(the call server is not running yet)");
  EXPECT_FALSE(w->linkRows["a"].open->isEnabled());
  // The masked text has six dots although "pw-a" has four characters, so it does not tell the
  // password's length. The full link stays in the `fullLink` property, whatever the label shows.
  Catalog::callLink() = [](const std::string& pw) { return "https://10.0.0.1:8089/call#pw=" + pw; };
  w->refreshHeader();
  EXPECT_EQ(w->linkRows["a"].link->text(), "https://10.0.0.1:8089/call#pw=••••••");
  EXPECT_EQ(w->linkRows["a"].link->property("fullLink").toString(), "https://10.0.0.1:8089/call#pw=pw-a");
  EXPECT_TRUE(w->linkRows["a"].copy->isEnabled());
  EXPECT_TRUE(w->linkRows["a"].copy->toolTip().isEmpty());
  // The Show box shows the password in both places, and hides it again.
  EXPECT_FALSE(w->panels["a"]->text().contains("pw-a"));
  // No refresh is called here: toggling the box has to update the panels and the link rows by
  // itself.
  w->showPasswords->setChecked(true);
  EXPECT_TRUE(w->panels["a"]->text().contains("<br>Password pw-a<br>")) << w->panels["a"]->text().toStdString();
  EXPECT_EQ(w->linkRows["a"].link->text(), "https://10.0.0.1:8089/call#pw=pw-a");
  w->showPasswords->setChecked(false);
  EXPECT_FALSE(w->panels["a"]->text().contains("pw-a"));
  EXPECT_EQ(w->linkRows["a"].link->text(), "https://10.0.0.1:8089/call#pw=••••••");
}

// With its port taken by another program the call server cannot start:
// the header, the guest links and the input's panel say so and name the
// port, instead of an empty address, "not running yet" and "Waiting for
// guest", and Copy and Open, which have no link to act on, are disabled
// with the reason.
TEST_F(ManagerFixture, ATakenCallPortIsNamed) {
  // Port 0 lets the system pick a free port. The holder keeps listening until the test ends, so
  // the call server cannot bind it.
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  const int port = holder.serverPort();
  Store::get().production.inputs = {callInput("a", 1, "Host a Call")};
  // Changing the port from the fixture's 0 makes the call server try to start. The wait runs the
  // event loop and ends as soon as the status reports the error.
  Store::get().updateSettings([port](AppSettings& s) { s.web.callPort = port; });
  ASSERT_TRUE(QTest::qWaitFor([] { return callStatus().startsWith("error: "); }, 60000))
      << callStatus().toStdString();
  CallManagerWindow* w = open();
  ASSERT_TRUE(w);
  w->refreshHeader();
  const QString reason =
      QString("the call server is not running: port %1 is taken by another program").arg(port);
  EXPECT_TRUE(
      w->header->text().startsWith("Direct calls: <b style='color:#E0A030'>" + reason + "</b>"))
      << w->header->text().toStdString();
  EXPECT_EQ(w->linkRows["a"].link->text(), "(" + reason + ")");
  for (QWidget* button : {w->linkRows["a"].copy, w->linkRows["a"].open}) {
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "No guest link: " + reason);
  }
  // Mode 2 puts a status message on the second line, here the same reason starting with a capital.
  callManagerLabelMode() = 2;
  w->refreshPanels();
  const QString panel = w->panels["a"]->text();
  EXPECT_TRUE(
      panel.startsWith("<b>No guest can join</b><br><span style='font-size:11px'>The call "
                       "server is not running: port " +
                       QString::number(port)))
      << panel.toStdString();
  EXPECT_TRUE(w->panels["a"]->toolTip().contains("choose another Call Port"));
}

TEST_F(ManagerFixture, ChatSendsOnlyTextAndKeepsItsPlace) {
  Store::get().production.inputs = {callInput("a", 1, "Host a Call")};
  CallManagerWindow* w = open();
  // Blank text is neither sent nor cleared from the field; sent text is cleared.
  w->entry->setText("   ");
  QTest::keyClick(w->entry, Qt::Key_Return);
  EXPECT_EQ(w->entry->text(), "   ");
  EXPECT_EQ(w->chat->count(), 0);
  w->entry->setText("hello all");
  QTest::keyClick(w->entry, Qt::Key_Return);
  EXPECT_EQ(w->entry->text(), "");
  ASSERT_EQ(w->chat->count(), 1);
  EXPECT_TRUE(w->chat->item(0)->text().endsWith("  Producer: hello all"));
  EXPECT_EQ(w->chat->item(0)->foreground().color(), QColor("#7FB8FF"));
}

TEST_F(ManagerFixture, ChatFunctionAndShowHide) {
  // An empty or absent value is an error and throws, while a value of blanks is accepted but only
  // reports that nothing changed.
  EXPECT_THROW(engine.functions().execute(makeCall("CallChatSend", "", "")), std::exception);
  // Caught by hand because the message matters too; `ADD_FAILURE` covers the case where nothing is
  // thrown.
  try {
    engine.functions().execute(makeCall("CallChatSend"));
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Value (the message) is required");
  }
  const std::uint64_t before = chatVersion();
  EXPECT_EQ(engine.functions().execute(makeCall("CallChatSend", "", " ")),
            "Nothing changed: the message is blank");
  EXPECT_EQ(chatVersion(), before);  // blank lines are not sent
  // With no guest connected the line still goes into the chat.
  EXPECT_EQ(engine.functions().execute(makeCall("CallChatSend", "", "hi")), "");
  ASSERT_FALSE(chatLines().empty());
  EXPECT_EQ(chatLines().back().from, "Producer");

  engine.functions().execute(makeCall("CallManagerShowHide"));
  QTRY_VERIFY(CallManagerWindow::current() && CallManagerWindow::current()->isVisible());
  // A minimised window still counts as open: the next call closes it instead of restoring it, and
  // `current()` becomes null.
  CallManagerWindow::current()->showMinimized();
  engine.functions().execute(makeCall("CallManagerShowHide"));
  QTRY_VERIFY(!CallManagerWindow::current());

  // Without the Manager the function opens the input's settings instead.
  DialogRegistry::map().erase("callManager");
  // With the dialog gone from the registry and no inputs in the store, the fallback finds no call
  // input. Its error text shows that this path was taken.
  DialogRegistry::windows().erase("callManager");
  try {
    engine.functions().execute(makeCall("CallManagerShowHide"));
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No Brivane Call input");
  }
}

TEST_F(ManagerFixture, MenuEntriesPerCallState) {
  std::vector<std::string> labels;
  InputState plain;
  plain.type = "VideoCall";
  plain.key = "p";
  InputState connected = callInput("c", 1, "Host a Call");
  connected.source.call->connected = true;
  InputState other;
  other.type = "Colour";
  // Collects the labels visible for an input in registry order, so the comparisons below check the
  // order as well as the choice.
  auto shown = [](const InputState& input) {
    std::vector<std::string> out;
    for (const InputMenuEntry& e : InputMenuRegistry::list())
      if (e.visible(input)) out.push_back(e.label.toStdString());
    return out;
  };
  const std::vector<std::string> six = {"Open Call Manager", "Reconnect", "Video Source",
                                        "Audio Source", "Return Video Bandwidth (To Guest)",
                                        "Advanced Settings"};
  EXPECT_EQ(shown(plain), six);
  std::vector<std::string> seven = six;
  // Disconnect belongs right after the first entry, and only while the call is connected.
  seven.insert(seven.begin() + 1, "Disconnect");
  EXPECT_EQ(shown(connected), seven);
  EXPECT_TRUE(shown(other).empty());

  // On an input without call settings the defaults are checked; a choice
  // makes the settings with every default.
  Store::get().production.inputs = {plain};
  Store::get().renumber();
  auto entry = [](const char* label) {
    for (const InputMenuEntry& e : InputMenuRegistry::list())
      if (e.label == label) return e;
    return InputMenuEntry{};
  };
  auto checked = [](QMenu& menu) {
    QStringList out;
    for (QAction* a : menu.actions())
      if (a->isChecked()) out << a->text();
    return out.join(",").toStdString();
  };
  QMenu video, audio, kbps, advanced;
  // Submenus are filled for an input key, so "p" has to be in the store by now.
  entry("Video Source").submenu(video, "p");
  entry("Audio Source").submenu(audio, "p");
  entry("Return Video Bandwidth (To Guest)").submenu(kbps, "p");
  entry("Advanced Settings").submenu(advanced, "p");
  EXPECT_EQ(checked(video), "Output 1");
  EXPECT_EQ(checked(audio), "Master");
  EXPECT_EQ(checked(kbps), "1200 Kbps");
  ASSERT_EQ(advanced.actions().size(), 1);
  // The only action under Advanced Settings is itself a submenu, holding the remote rates.
  QMenu* remote = advanced.actions()[0]->menu();
  ASSERT_TRUE(remote);
  EXPECT_EQ(checked(*remote), "1500 Kbps");
  EXPECT_EQ(remote->actions()[0]->text(), "Auto");
  // Triggering the action stands for the user's click. The input had no call settings until this
  // moment.
  for (QAction* a : kbps.actions())
    if (a->text() == "800 Kbps") a->trigger();
  ASSERT_TRUE(Store::get().input("p")->source.call);
  CallSource expected;
  expected.returnKbps = 800;
  // Comparing the whole struct shows that the return rate is the one value that differs from the
  // defaults.
  EXPECT_EQ(*Store::get().input("p")->source.call, expected);
  // This time the settings exist, and the choice changes them in place.
  for (QAction* a : audio.actions())
    if (a->text() == "Bus D") a->trigger();
  EXPECT_EQ(Store::get().input("p")->source.call->audioSource, "Bus D");
}

// A guest's link that sends its return picture slower than the call's rate.
struct SlowReturnLink : PeerLink {
  explicit SlowReturnLink(PeerEvents events) : events(std::move(events)) {}
  void answer(const std::string&) override {}
  std::string localSdp() const override { return "v=0\r\nm=audio 9 X\r\n"; }
  bool sendControl(const std::string&) override { return true; }
  // Fixed figures: `sentFps` becomes the "return 12" of the panel and `rateNote` the last line of
  // its tool tip.
  PeerCounters counters() const override {
    PeerCounters c;
    c.sentFps = 12;
    c.rateNote = "the program draws 12 frames a second, under the 30 asked";
    return c;
  }
  void close() override {}
  // Kept but never raised, so the test has to report the session's state itself.
  PeerEvents events;
};

// A connected guest's panel says how many return pictures a second go out,
// and its tool tip why fewer than the call's rate.
TEST_F(ManagerFixture, AConnectedGuestShowsItsReturnRateAndWhyItIsShort) {
  // The factory is process-wide; the saved one is put back at the end so that later calls get real
  // links again.
  const PeerLinkFactory saved = peerLinkFactory();
  peerLinkFactory() = [](const PeerSetup&, PeerEvents events) {
    return std::make_unique<SlowReturnLink>(std::move(events));
  };
  InputState host = callInput("g", 1, "Host a Call");
  // Replaces the password derived from the key; the guest's request below has to carry the same
  // one.
  host.source.call->password = "1234567890";
  Store::get().update([&](ProductionState& p) { p.inputs = {host}; }, false);
  CallService* service = CallService::instance();
  ASSERT_TRUE(service);
  auto reply = std::make_shared<Reply>();
  int status = 0;
  // The answer arrives through this callback, after `joinGuest` has returned. `status` stays 0
  // until then, which is what the wait below tests.
  reply->send = [&](int s, const QByteArray&) { status = s; };
  const nlohmann::json body = {{"password", "1234567890"},
                               {"name", "Ann"},
                               {"sdp", "v=0\r\nm=audio 9 X\r\na=rtpmap:111 opus/48000/2\r\n"}};
  const std::uint64_t serial = service->joinGuest(body, "10.0.0.5", reply, {});
  EXPECT_TRUE(QTest::qWaitFor([&] { return status != 0; }, 10000));
  ASSERT_EQ(status, 200);
  // The serial returned by `joinGuest` tells the service which guest session this state belongs
  // to.
  service->onSessionState(serial, 1);

  CallManagerWindow* w = open();
  ASSERT_TRUE(w);
  w->refreshPanels();
  ASSERT_EQ(w->panels.count("g"), 1u);
  const CallPanel* panel = w->panels["g"];
  EXPECT_TRUE(panel->text().contains("1920x1080  0 fps · return 12<br>audio"))
      << panel->text().toStdString();
  EXPECT_TRUE(panel->toolTip().endsWith(
      "Click to change the label.\nReturn picture: the program draws 12 frames a second, under the "
      "30 asked"))
      << panel->toolTip().toStdString();
  // Hanging up leaves the input in the store, so its panel stays the same object and `panel` can
  // still be read after the refresh. Only the note about the return picture goes.
  service->hangupCall("g");
  w->refreshPanels();
  EXPECT_FALSE(panel->toolTip().contains("Return picture"));
  peerLinkFactory() = saved;
}

}  // namespace
}  // namespace brv::call
