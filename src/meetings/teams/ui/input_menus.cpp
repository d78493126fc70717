#include "meetings/teams/ui/input_menus.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <nlohmann/json.hpp>
#include <utility>

#include "meetings/kit/ui/form_parts.h"
#include "meetings/kit/ui/input_menus.h"
#include "meetings/kit/ui/setup_menu.h"
#include "meetings/teams/teams_service.h"
#include "ui/kit/modal.h"
#include "ui/main_window.h"

namespace brv::teams {
namespace {

// A submenu of `parent` with one ticked-when-current item per value; a
// choice stores that value in one field of the shared setup.
std::vector<std::string> participantNames() {
  std::vector<std::string> names;
  for (const Participant& p : participants()) names.push_back(p.name);
  return names;
}

}  // namespace

void meetingSettingsMenu(QMenu* menu, const std::string& key) {
  meet::meetingSettingsMenu(
      menu, key, QStringLiteral("Teams"), setupOf(key),
      [](const std::string& k, const std::function<void(MeetingSetup&)>& edit) {
        changeSetup(k, edit);
      });
}

void participantMenu(QMenu* menu, const std::string& key) {
  meet::participantMenu(menu, key, participantNames());
}

void videoTypeMenu(QMenu* menu, const std::string& key) { meet::videoTypeMenu(menu, key); }

void resolutionMenu(QMenu* menu, const std::string& key) {
  meet::resolutionMenu(menu, key, setupOf(key).resolution);
}

void audioSourceMenu(QMenu* menu, const std::string& key) { meet::mixedAudioMenu(menu, key); }

}  // namespace brv::teams
