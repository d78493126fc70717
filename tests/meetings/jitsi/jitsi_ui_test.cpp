// The Jitsi windows: meeting links found in pasted text, and the windows
// that exist at most once, reachable by their ids.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_settings_tabs.h"
#include "app/store.h"
#include "engine/engine.h"
#include "meetings/jitsi/jitsi_service.h"
#include <QComboBox>
#include "app/registries/input_menu_registry.h"
#include "state/input_state.h"
#include "meetings/jitsi/ui/jitsi_ui.h"
#include "test_support.h"

namespace brv::jitsi {
namespace {

// The application registers the module's windows, menus and tabs once; so
// does this program, whichever of its tests comes first.
void registerUiOnce() {
  static const bool registered = (registerUi(Engine::get().inputList()), true);
  (void)registered;
}

TEST(JitsiUi, FindsTheMeetingLinkInPastedText) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"Join: https://meet.example.org/MyRoom?x=1 see you", "https://meet.example.org/MyRoom"},
      {"  https://meet.example.org/Room  ", "https://meet.example.org/Room"},
      {"no link here", ""},
      {"javascript:alert(1)", ""},
      {"https://user:pw@meet.example.org/Room", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(findMeetingLink(QString::fromUtf8(c.text)), QString::fromUtf8(c.want)) << c.text;
}

TEST(JitsiUi, WindowsOpenOnceByTheirIdsAndTheCardMenu) {
  registerUiOnce();
  // A production without inputs, whatever an earlier test of this process
  // left in the store.
  Store::get().production = ProductionState();
  // The card menu of a Jitsi input while no meeting runs; none on others.
  InputState jitsi, colour;
  jitsi.type = "Jitsi";
  colour.type = "Colour";
  QStringList shown;
  for (const InputMenuEntry& e : InputMenuRegistry::list()) {
    if (e.visible && e.visible(colour)) ADD_FAILURE() << e.label.toStdString() << " on a Colour input";
    if (e.visible && e.visible(jitsi)) shown << e.label;
  }
  EXPECT_EQ(shown.join(QLatin1Char('|')),
            QStringLiteral("Jitsi Setup\u2026|Jitsi Manager|Connect|Meeting Settings|Participant Source|Video Type|"
                           "Participant Resolution|Audio Source"));
  bool tools = false;
  for (const auto& t : ToolsMenuRegistry::list()) tools |= t.title == QLatin1String("Jitsi Manager");
  EXPECT_TRUE(tools);
  ASSERT_TRUE(DialogRegistry::open(QStringLiteral("jitsiManager")));
  QObject* first = DialogRegistry::windows()[QStringLiteral("jitsiManager")]();
  ASSERT_NE(first, nullptr);
  openManager();
  EXPECT_EQ(DialogRegistry::windows()[QStringLiteral("jitsiManager")](), first);
  // Without a service: idle with no text, nobody in the table.
  auto* state = first->findChild<QLabel*>(QStringLiteral("jitsiState"));
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(brv::test::waitFor([&] { return state->text() == QLatin1String("<b></b>"); }))
      << state->text().toStdString();
  EXPECT_EQ(first->findChild<QTreeWidget*>(QStringLiteral("jitsiParticipants"))->topLevelItemCount(), 0);
  ASSERT_TRUE(DialogRegistry::toggle(QStringLiteral("jitsiManager")));  // closes it
  brv::test::waitFor([] { return !DialogRegistry::windows()[QStringLiteral("jitsiManager")](); }, 5000);
  EXPECT_EQ(DialogRegistry::windows()[QStringLiteral("jitsiManager")](), nullptr);
  openSetup();
  QObject* setup = DialogRegistry::windows()[QStringLiteral("jitsiSetup")]();
  ASSERT_NE(setup, nullptr);
  openSetup();
  EXPECT_EQ(DialogRegistry::windows()[QStringLiteral("jitsiSetup")](), setup);
  // Connect without any Jitsi input keeps the dialog open with the reason.
  QPushButton* connectButton = nullptr;
  for (QPushButton* b : setup->findChildren<QPushButton*>())
    if (b->text() == QLatin1String("Connect")) connectButton = b;
  ASSERT_NE(connectButton, nullptr);
  connectButton->click();
  EXPECT_EQ(setup->findChild<QLabel*>(QStringLiteral("jitsiSetupError"))->text(),
            QStringLiteral("Add a Jitsi input first."));
  EXPECT_NE(DialogRegistry::windows()[QStringLiteral("jitsiSetup")](), nullptr);
  static_cast<QWidget*>(setup)->close();
}

}  // namespace
}  // namespace brv::jitsi

namespace brv::jitsi {
namespace {

TEST(JitsiUi, InputTabShowsAParticipantWhoLeftAndTheDefaults) {
  Store::get().update(
      [](ProductionState& p) {
        p.inputs.clear();
        InputState j;
        j.key = "in-j";
        j.type = "Jitsi";
        j.source.params = nlohmann::json{{"participant", "Zed"}, {"audio", "Loud"}};
        p.inputs.push_back(j);
      },
      false);
  registerUiOnce();
  QWidget* tab = nullptr;
  for (const InputSettingsTab& t : InputSettingsTabRegistry::list())
    if (t.name == QLatin1String("Jitsi")) tab = t.build("in-j");
  ASSERT_NE(tab, nullptr);
  auto* who = tab->findChild<QComboBox*>(QStringLiteral("jitsiTabParticipant"));
  ASSERT_NE(who, nullptr);
  EXPECT_EQ(who->currentText(), QStringLiteral("Zed (not in the meeting)"));
  EXPECT_EQ(who->itemText(0), QStringLiteral("First Participant"));
  QStringList texts;
  for (QComboBox* c : tab->findChildren<QComboBox*>()) texts << c->currentText();
  EXPECT_TRUE(texts.contains(QStringLiteral("Loud")));  // an unknown audio value, as stored
  EXPECT_TRUE(texts.contains(QStringLiteral("720P")));      // the setup's resolution
  // Choosing the first participant stores an empty name.
  who->activated(0);
  EXPECT_EQ(paramsOf("in-j").value("participant", std::string("x")), "");
  delete tab;
  Store::get().update([](ProductionState& p) { p.inputs.clear(); }, false);
}

}  // namespace
}  // namespace brv::jitsi
