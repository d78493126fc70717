/*
 * Turns the settings and the production into a list of sender plans, keeping no state of its own.
 * Ids follow the slot, bus or input key, so a caller can match a new list to running senders by id
 * and then compare planKey to see whether one must be replaced.
 */
#include "outputs/netvideo/netout/sender_plan.h"

#include <cstdio>

#include "state/app_settings.h"
#include "state/production_state.h"

namespace brv::netout {

std::string planKey(const SenderPlan& s) {
  char gain[64];
  // Fixed decimals give equal gains equal text: 10 is written as 10.000000.
  std::snprintf(gain, sizeof gain, "%.6f", double(s.gain));
  return s.name + "|" + s.audio + "|" + gain + "|" + (s.video ? "v" : "a") + "|" + s.quality;
}

std::vector<SenderPlan> wantedPlans(Proto proto, const AppSettings& settings, const ProductionState& production) {
  std::vector<SenderPlan> out;
  if (proto == Proto::Ndi && production.outputStatus.ndiOff) return out;
  if (proto == Proto::Omt && production.outputStatus.omtOff) return out;
  const auto& slots = settings.outputs.slots;
  // At most eight slots are used. Ids count from 0 and names from 1, so "out0" is shown as Output
  // 1.
  for (std::size_t i = 0; i < slots.size() && i < 8; ++i) {
    const OutputSlot& slot = slots[i];
    const bool on = proto == Proto::Ndi ? slot.ndi : proto == Proto::Omt ? slot.omt : slot.syphon;
    if (!on) continue;
    SenderPlan s;
    s.id = "out" + std::to_string(i);
    s.name = (proto == Proto::Syphon ? "Output " : "Brivane - Output ") + std::to_string(i + 1);
    s.audio = slot.audioChannels.empty() ? "Master" : slot.audioChannels;
    // 20 dB is an amplitude factor of 10^(20/20) = 10.
    s.gain = slot.boost20db ? 10.0f : 1.0f;
    s.quality = slot.omtQuality;
    s.slot = int(i);
    if (proto == Proto::Syphon) s.audio.clear();
    out.push_back(s);
  }
  if (proto == Proto::Syphon) return out;
  const bool audio = proto == Proto::Ndi ? settings.outputs.audioNdi : settings.outputs.audioOmt;
  if (audio) {
    SenderPlan m;
    m.id = "bus:M";
    m.name = "Brivane - Master Audio";
    m.audio = "Master";
    m.video = false;
    out.push_back(m);
    const auto& buses = settings.audioOutputs.buses;
    for (char x = 'A'; x <= 'G'; ++x) {
      if (buses.bus(x).device == "None") continue;
      SenderPlan b;
      const std::string letter(1, x);
      b.id = "bus:" + letter;
      b.name = "Brivane - Bus " + letter + " Audio";
      b.audio = "Bus" + letter;
      b.video = false;
      out.push_back(b);
    }
  }
  const bool cameras = proto == Proto::Ndi ? settings.outputs.cameraNdi : settings.outputs.cameraOmt;
  if (cameras)
    for (const InputState& in : std::as_const(production.inputs)) {
      // An AudioInput gets a sender too, but with sound alone.
      if (in.type != "Camera" && in.type != "VideoCall" && in.type != "AudioInput") continue;
      SenderPlan c;
      c.id = "cam:" + in.key;
      c.name = "Brivane - " + in.title;
      c.audio = "ch:" + in.key;
      c.video = in.type != "AudioInput";
      c.input = in.key;
      out.push_back(c);
    }
  return out;
}

// Named mixes and sources with a colon, such as "ch:" plus a key, are stereo. Other text gets a
// pair per letter A to G or M: "AB" gives 4 channels. Without such letters the result is 2.
int tapChannels(const std::string& source) {
  if (source.empty() || source == "Master" || source == "Headphones" || source.rfind("Bus", 0) == 0 ||
      source.find(':') != std::string::npos)
    return 2;
  int count = 0;
  for (char c : source)
    if ((c >= 'A' && c <= 'G') || c == 'M') ++count;
  return 2 * std::max(1, count);
}

}  // namespace brv::netout
