/*
 * Assembles the state of the whole layer as one JSON object from the store, the settings, the
 * output table and the device directory. Output records are copied into JSON under outputsMutex,
 * and the directory's functions are called only after it is released. Directory functions that are
 * not installed are skipped, leaving out the card counters or giving an empty device list.
 */
#include "sdi/data/sdi_state.h"

#include <cstdio>

#include "app/store.h"
#include "sdi/data/controls.h"
#include "sdi/data/house_clock.h"
#include "sdi/data/input_state.h"
#include "sdi/data/records.h"

namespace brv::sdidata {

DeviceDirectory& deviceDirectory() {
  static DeviceDirectory d;
  return d;
}

std::function<double()>& productionFps() {
  static std::function<double()> fps;
  return fps;
}

nlohmann::json state() {
  using nlohmann::json;
  json out = json::object();
  json inputs = json::array();
  // Keys are copied first, so inputState is not called while the store's input list is being
  // walked.
  std::vector<std::string> keys;
  for (const InputState& input : std::as_const(Store::get().production.inputs))
    if (input.type == "DeckLink") keys.push_back(input.key);
  for (const std::string& key : keys) inputs.push_back(inputState(key));
  out["inputs"] = inputs;
  out["settings"] = outSettings();
  out["timecode"] = houseTimecode(productionFps() ? productionFps()() : 25.0);
  const DeviceDirectory& dir = deviceDirectory();
  json outs = json::array();
  {
    std::lock_guard lock(outputsMutex());
    for (const auto& [index, o] : outputs()) {
      json packets = json::object();
      for (const auto& [id, n] : o.packets) {
        char text[8];
        // The high byte is the DID and the low byte the SDID: 0x6101 becomes "6101". A 16-bit id
        // gives four digits, which fit the buffer with the terminator.
        std::snprintf(text, sizeof text, "%02X%02X", id >> 8, id & 0xFF);
        packets[text] = n;
      }
      json entry = {{"external", index + 1},
                    {"device", o.view.device},
                    {"fps", o.view.fps},
                    {"timecode", o.timecode},
                    {"frames", o.frames},
                    {"packets", packets},
                    {"resentAfterDrop", o.resentAfterDrop},
                    {"captionsQueued", o.captions.queued()},
                    {"teletextQueued", !o.teletext.queue.empty()},
                    {"cameraCommandsQueued", o.cameraQueue.size()},
                    {"caps", o.caps}};
      outs.push_back(std::move(entry));
    }
  }
  // The card's counters are asked for outside the outputs lock.
  if (dir.outputStats)
    for (json& entry : outs) entry["card"] = dir.outputStats(entry["external"].get<int>() - 1);
  out["outputs"] = outs;
  json devices = json::array();
  if (dir.driverResponding && dir.driverResponding() && dir.deviceStatuses) {
    const json listed = dir.deviceStatuses();
    // Any answer but an array is dropped, so "devices" is an array in every reply.
    if (listed.is_array()) devices = listed;
  }
  out["devices"] = devices;
  return out;
}

}  // namespace brv::sdidata
