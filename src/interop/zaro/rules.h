// The settings rules: each zAro setting that has a counterpart in the
// application settings, with the functions that turn the settings into the
// setting's decoded value text and back. The settings file reader and
// writer walk the table in order. Rules never throw and never report: text
// they cannot read leaves the field as it was.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "state/app_settings.h"
#include "interop/zaro/config_file.h"

namespace brv::zaro {

struct Rule {
  const char* name;  // the zAro setting
  std::function<QString(const AppSettings&)> exporter;
  std::function<void(AppSettings&, const QString& value, const SettingMap& map)> importer;
  // Writes the settings onto the value the file already holds, keeping what
  // the settings do not cover; empty for most rules.
  std::function<QString(const AppSettings&, const QString& existing)> mergeExporter;
};

// The 89 rules in table order; built on first use.
const std::vector<Rule>& rules();

// The value of a setting of the map, empty when it has none.
QString settingValue(const SettingMap& map, const QString& name);
// zAro's three device words ("Default Windows Playback Device", "None",
// "Enabled"): true and the device set; anything else leaves it.
bool deviceFromZaro(const QString& value, std::string& device);
// "Default Windows Playback Device" for "default", else the device itself.
QString rendererFromDevice(const std::string& device);
// zAro's channel-pair index into "1 + 2", "3 + 4", ...
std::string channelsFromIndex(const QString& index);
// The channel-pair index of a "1 + 2" text.
int indexFromChannels(const std::string& channels);

// The rules of each group, in table order.
std::vector<Rule> displayWebRules();
std::vector<Rule> audioRules();
std::vector<Rule> optionRules();
std::vector<Rule> performanceRules();

}  // namespace brv::zaro
