// What the VST3 plug-in host offers the rest of the program: the plug-ins it
// found, a rescan, and a plug-in's editor window. The host's module fills
// the hooks while it starts; each stays empty while no host is installed,
// and every caller tests a hook before calling it. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/audio_strip.h"

namespace brv {

// One plug-in class that can be inserted in a strip.
struct PluginInfo {
  std::string name;
  std::string vendor;
  std::string path;  // module path
  std::string uid;   // class identifier
  std::string category;
};

struct PluginHostApi {
  // The plug-ins of the last scan, in the host's order.
  std::function<std::vector<PluginInfo>()> list;
  // Starts a full rescan on the host's own thread and returns at once.
  std::function<void()> rescan;
  // Shows the editor of a strip's plug-in slot, making the instance first.
  std::function<void(const std::string& stripKey, const PluginSlot& slot)> showEditor;

  static PluginHostApi& get();
};

}  // namespace brv
