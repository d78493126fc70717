// The application settings (the settings file).
// PLACEHOLDER: being completed with every section and its JSON mapping.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/json_map.h"

namespace brv {

struct DisplaySettings {
  std::string theme = "Dark";
  std::string previewColour = "#2E7D32";
  std::string outputColour = "#C62828";
};
struct OptionsSettings {
  bool multipleInstances = false;
  bool startAdvanced = true;
  bool startMaximised = true;
  bool rememberWindow = true;
};
struct PerformanceSettings {
  std::string displayMethod = "Auto";
  std::string priority = "Normal";
};
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
};

struct AppSettings {
  DisplaySettings display;
  OptionsSettings options;
  PerformanceSettings performance;
  std::optional<WindowGeometry> window;
  std::vector<std::string> recentPresets;
  json ext = json::object();
};

void to_json(json& j, const AppSettings& r);
void from_json(const json& j, AppSettings& r);
void to_json(json& j, const WindowGeometry& r);
void from_json(const json& j, WindowGeometry& r);

}  // namespace brv
