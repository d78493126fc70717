// The ports grid of a Custom input's settings tab: one row per picture or
// sound input of the script with the source that feeds it, "Remove" for
// the ports the operator added, and adding ports by name.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

class QGridLayout;
class QWidget;

namespace brv::custom {

struct PortState {
  std::string key;
  QWidget* container = nullptr;
  QGridLayout* grid = nullptr;
  QWidget* context = nullptr;  // the tab: the rows' connections end with it
  // The ports and their choices the grid shows now; null before the first.
  std::shared_ptr<nlohmann::json> model = std::make_shared<nlohmann::json>();
};

// Rebuilds the grid when the ports or their choices changed, then shows
// each port's stored source (a list whose pop-up is open is left alone).
void syncPorts(PortState& state);
// Asks for a name and adds a port of the kind ("video" or "audio").
void addPort(const std::string& key, QWidget* parent, const std::string& kind);

}  // namespace brv::custom
