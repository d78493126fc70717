// The /sdi/state snapshot of the whole SDI data layer, and the DeckLink
// device directory it lists, which the DeckLink layer fills when present.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brv::sdidata {

// What the DeckLink layer offers about its devices; each function is empty
// until that layer installs it, so there are no devices before.
struct DeviceDirectory {
  std::function<bool()> driverResponding;
  std::function<nlohmann::json()> deviceStatuses;  // array
  std::function<std::optional<nlohmann::json>(const std::string& id)> deviceDetails;
  // The card's own counters of an output.
  std::function<nlohmann::json(int index)> outputStats;
};
DeviceDirectory& deviceDirectory();

// The production frame rate at which the snapshot gives the house
// timecode; 25 until the module installs the engine's.
std::function<double()>& productionFps();

nlohmann::json state();

}  // namespace brv::sdidata
