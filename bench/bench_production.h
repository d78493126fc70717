// The production the benchmarks write and read: 200 inputs of mixed kinds.
#pragma once

#include <string>

#include "state/production_state.h"

namespace brv::bench {

// A production of 200 inputs of mixed kinds, as a busy show would have.
inline ProductionState makeProduction() {
  ProductionState p;
  p.transitions = std::vector<TransitionSlot>(4);
  p.overlaySettings = std::vector<OverlaySettings>(16);
  p.streamingDestinations = std::vector<StreamDestination>(5);
  // The master and each bus letter get their own default effects entry, so the effects map is
  // filled as well as the inputs.
  p.audio.fx[kMasterEffectsKey] = FxSettings{};
  for (char letter : kBusLetters) p.audio.fx[busEffectsKey(letter)] = FxSettings{};
  for (int i = 0; i < 200; ++i) {
    InputState in;
    // The sum stays twelve digits long for every i, so keys keep one length and are unique: i = 0
    // ends in 100000000000, i = 199 in 100000000199.
    in.key = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    in.number = i + 1;
    in.title = "Input " + std::to_string(i + 1);
    // The remainder deals the kinds out in turn, 50 inputs of each.
    switch (i % 4) {
      case 0:
        in.type = "Video";
        in.source.path = "/media/show/clip" + std::to_string(i) + ".mp4";
        in.hasAudio = true;
        break;
      case 1: {
        in.type = "GT";
        in.gt = TitleState{};
        for (int f = 0; f < 4; ++f) {
          TitleField field;
          field.name = "Field" + std::to_string(f);
          field.value = "Text of field " + std::to_string(f);
          in.gt->fields.push_back(field);
        }
        break;
      }
      case 2:
        in.type = "List";
        in.list = ListState{};
        // Every list holds the same five paths, 0.mp4 to 4.mp4, unlike the clips above, whose
        // paths differ per input.
        for (int k = 0; k < 5; ++k)
          in.list->items.push_back(ListItem{"/media/list/" + std::to_string(k) + ".mp4", true, {}});
        break;
      default:
        in.type = "Camera";
        // Only i = 3, 7, 11 and so on get here, so i % 8 is 3 or 7 and the 50 cameras share two
        // device paths.
        in.source.deviceId = "/dev/video" + std::to_string(i % 8);
        in.triggers.push_back(
            InputTrigger{"OnTransitionIn", "OverlayInput1In", "", 0, 0, "", 0, true});
        break;
    }
    // This is the key built above for i = 0, so a change to the key scheme must be made here too.
    in.layers[0].input = "00000000-0000-4000-8000-100000000000";
    p.inputs.push_back(std::move(in));
  }
  return p;
}

}  // namespace brv::bench
