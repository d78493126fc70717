// Brings a settings value up to what the Settings window addresses by
// position: four fullscreen outputs, eight output slots, two MultiViews,
// four External outputs and ten Arduino tally entries, every fullscreen
// output and slot with exactly sixteen overlay flags.
#pragma once

#include "state/app_settings.h"

namespace brv {

void completeSettings(AppSettings& settings);
void defaultOutputSlot(OutputSlot& slot);
void defaultMultiViewSettings(MultiViewSettings& mv);

}  // namespace brv
