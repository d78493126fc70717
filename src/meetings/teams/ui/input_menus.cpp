#include "meetings/teams/ui/input_menus.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <nlohmann/json.hpp>
#include <utility>

#include "meetings/kit/ui/form_parts.h"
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
  meet::meetingSettingsMenu(menu, key, QStringLiteral("Teams"), setupOf(key),
                            [](const std::string& k, const std::function<void(MeetingSetup&)>& edit) { changeSetup(k, edit); });
}

void participantMenu(QMenu* menu, const std::string& key) {
  const std::string stored = meet::textParam(paramsOf(key), "participant", "");
  bool first = true;
  for (const meet::ParticipantChoice& c : meet::participantChoices(participantNames(), stored)) {
    if (c.absent) {
      meet::addCheck(menu, c.label, true, {});
    } else {
      meet::addCheck(menu, c.label, c.name == stored, [key, name = c.name] { selectParticipant(key, name); });
    }
    if (std::exchange(first, false)) menu->addSeparator();
  }
}

void videoTypeMenu(QMenu* menu, const std::string& key) {
  const std::string data = meet::textParam(paramsOf(key), "data", "Video");
  const std::pair<const char*, const char*> types[] = {{"Video", "Camera (Video)"},
                                                       {"Share", "Screen Share"},
                                                       {"Auto", "Auto (Share while sharing, else Camera)"}};
  for (const auto& [value, label] : types) {
    const std::string v = value;
    meet::addCheck(menu, QString::fromUtf8(label), v == data, [key, v] { setParam(key, "data", v); });
  }
}

void resolutionMenu(QMenu* menu, const std::string& key) {
  const std::string current = meet::textParam(paramsOf(key), "resolution", setupOf(key).resolution);
  for (const QString& r : resolutions()) {
    const std::string v = r.toStdString();
    meet::addCheck(menu, r, v == current, [key, v] { setParam(key, "resolution", v); });
  }
}

void audioSourceMenu(QMenu* menu, const std::string& key) {
  meet::addCheck(menu, QStringLiteral("Mixed"), true, [key] { setParam(key, "audio", "Mixed"); });
}

}  // namespace brv::teams
