/*
 * Hooks the Teams windows, menus and pages into the program's registries. registerUi hands over
 * callbacks that run later, when the operator opens a menu or window, and the conditions among
 * them ask the service for its state at that moment. The input list is passed on first, since the
 * Manager adds participants to it.
 */
#include "meetings/teams/ui/teams_ui.h"

#include <QMenu>

#include "engine/module.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/input_pages.h"
#include "meetings/kit/ui/windows.h"
#include "meetings/teams/hosts.h"
#include "meetings/teams/ui/input_menus.h"
#include "meetings/teams/ui/input_page.h"
#include "meetings/teams/ui/input_tab.h"
#include "meetings/teams/teams_service.h"

namespace brv::teams {

// The opposite of the Manager's joinable: a state other than these two, "connecting" for one,
// counts as active.
bool meetingActive() {
  const QString state = status().state;
  return state != QLatin1String("idle") && state != QLatin1String("failed");
}

QString exampleLinks() {
  return QStringLiteral("https://") + hostPart(hosts().consumerMeeting) +
         QStringLiteral("/meet/<id>?p=<passcode> or https://") + hostPart(hosts().enterpriseMeeting) +
         QStringLiteral("/\u2026");
}

void registerUi(InputList& inputs) {
  setUiInputs(inputs);
  const std::string type = "Teams";
  // Makes a condition that holds while the meeting is connected and the mute state equals `muted`.
  // With false it suits "Mute Self", with true "Unmute Self", so the two never hold together.
  auto connected = [](bool muted) {
    return [muted] {
      const Status s = status();
      return s.state == QLatin1String("connected") && s.mutedSelf == muted;
    };
  };
  // Adapts the menu builders, which take a QMenu pointer, to a callback that gets a reference.
  auto submenu = [](void (*fill)(QMenu*, const std::string&)) {
    return [fill](QMenu& menu, const std::string& key) { fill(&menu, key); };
  };
  meet::addInputMenu(type, QStringLiteral("Teams Setup\u2026"), [](const std::string& key) { openSetup(key); });
  meet::addInputMenu(type, QStringLiteral("Teams Manager"), [](const std::string&) { openManager(); });
  // Connect and Disconnect have opposite conditions, so one of the two applies in each state.
  meet::addInputMenu(type, QStringLiteral("Connect"), [](const std::string&) { connectMeeting(); }, {}, false,
                     [] { return !meetingActive(); });
  meet::addInputMenu(type, QStringLiteral("Disconnect"), [](const std::string&) { leaveMeeting(); }, {}, false,
                     &meetingActive);
  meet::addInputMenu(type, QStringLiteral("Meeting Settings"), {}, submenu(&meetingSettingsMenu));
  meet::addInputMenu(type, QStringLiteral("Participant Source"), {}, submenu(&participantMenu));
  meet::addInputMenu(type, QStringLiteral("Video Type"), {}, submenu(&videoTypeMenu));
  meet::addInputMenu(type, QStringLiteral("Participant Resolution"), {}, submenu(&resolutionMenu));
  meet::addInputMenu(type, QStringLiteral("Audio Source"), {}, submenu(&audioSourceMenu));
  meet::addInputMenu(type, QStringLiteral("Mute Self"), [](const std::string&) { muteSelf(true); }, {}, false,
                     connected(false));
  meet::addInputMenu(type, QStringLiteral("Unmute Self"), [](const std::string&) { muteSelf(false); }, {}, false,
                     connected(true));
  InputPageRegistry::add({QStringLiteral("Teams"), QStringLiteral("grid"), &inputPage, true, QStringLiteral("Telemost")});
  meet::addInputTab(type, QStringLiteral("Teams"), &inputTab);
  ToolsMenuRegistry::add(
      {QStringLiteral("Teams Manager"), [] { openManager(); }, QStringLiteral("Teams"), 60});
  // Each id comes with an opener and a getter; the getter gives null while the window does not
  // exist.
  meet::registerWindow(QStringLiteral("teamsManager"), [] { openManager(); }, &managerWindow);
  meet::registerWindow(QStringLiteral("teamsSetup"), [] { openSetup(); }, &setupDialog);
}

void initUi(ModuleContext& context) { registerUi(context.inputList()); }

void shutdownUi() {}

}  // namespace brv::teams
