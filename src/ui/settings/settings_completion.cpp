/*
 * Pads and trims a settings value so that code can index its lists without checking their length.
 * completeSettings normalises first and then appends defaults to the lists that are still short,
 * leaving existing entries in place.
 */
#include "ui/settings/settings_completion.h"

#include "app/paths.h"
#include "state/normalise.h"

namespace brv {

namespace {

// Existing flags keep their values; missing ones start as true and surplus ones are dropped.
void sixteenFlags(std::vector<bool>& flags) {
  flags.resize(kOutputOverlayChannels, true);
}

}  // namespace

void defaultOutputSlot(OutputSlot& slot) { slot = OutputSlot{}; }

void defaultMultiViewSettings(MultiViewSettings& mv) {
  mv = MultiViewSettings{};
  for (int i = 1; i <= 8; ++i) mv.slots.push_back({"Input", std::to_string(i)});
}

void completeSettings(AppSettings& settings) {
  normalise(settings, Paths::documents().toStdString());

  auto& fullscreen = settings.display.fullscreen;
  while (fullscreen.size() < 4) {
    FullscreenOutput entry;
    // Only an empty list gets display "1" for its first entry; a list of one gains three entries
    // set to "None".
    entry.display = fullscreen.empty() ? "1" : "None";
    fullscreen.push_back(entry);
  }
  for (FullscreenOutput& entry : fullscreen) {
    sixteenFlags(entry.overlays);
    if (entry.source.empty()) entry.source = "Output";
  }

  auto& slots = settings.outputs.slots;
  while (slots.size() < 8) {
    OutputSlot slot;
    defaultOutputSlot(slot);
    slots.push_back(slot);
  }
  for (OutputSlot& slot : slots) sixteenFlags(slot.overlays);

  while (settings.outputs.multiView.size() < 2) {
    MultiViewSettings mv;
    defaultMultiViewSettings(mv);
    settings.outputs.multiView.push_back(mv);
  }

  while (settings.external.outputs.size() < 4) settings.external.outputs.push_back({});

  // Each new entry is numbered from the list's length: after three entries the next gets 4.
  auto& arduino = settings.tally.arduino;
  while (arduino.size() < 10) arduino.push_back({static_cast<int>(arduino.size()) + 1, 0, 0});
}

}  // namespace brv
