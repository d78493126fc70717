// Renderer devices of the External outputs: modules that can play a picture
// on a device (a capture card's output) append an entry at start-up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/settings_recording.h"

namespace brv {

struct ExternalRendererRegistry {
  struct Device {
    std::string id;
    std::string label;
    std::string detail;
  };
  struct Entry {
    std::function<std::vector<Device>()> devices;
    std::function<bool(const std::string& deviceId)> owns;
    std::function<bool(int index, const ExternalOutput& output, std::string& error)> start;
    std::function<void(int index)> stop;
    std::function<std::string(int index)> status;
  };

  static std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
  }
  static void add(Entry entry) { entries().push_back(std::move(entry)); }
};

}  // namespace brv
