// What the Settings window's OK refuses before it stores anything: a
// setting its use would refuse (a door's port another program or another
// door holds, a recording folder that cannot be made), with the page and
// the field that set it.
#pragma once

#include <QString>
#include <optional>

namespace brv {

struct AppSettings;

struct SettingRefusal {
  QString page;   // the Settings page: "Web Controller"
  QString field;  // the object name of the field: "tcpPort"
  QString text;   // why, and what to type instead
};

// The first refusal of `edited` against the settings in the store
// (`stored`); only what the window changed is judged, so a door already
// shut by another program stops no other change.
std::optional<SettingRefusal> settingRefusal(const AppSettings& edited, const AppSettings& stored);

}  // namespace brv
