// DeckLink outputs as External renderers: the configuration of an External
// output, the latency setting, following the settings while running, the
// move of the older output list, and the status of a running output.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include "sdi/decklink/output/out_cfg.h"
#include "state/settings_recording.h"

namespace brv {
struct ExternalRendererRegistry;
}

namespace brv::decklink {

std::string outputLatency();
OutCfg outCfgOf(int index, const ExternalOutput& record);
void retargetOutputs();
void migrateOutputs();
QString outputStatusText(int index);
nlohmann::json outputCounters(int index);
// The entry of the External renderer registry.
void addRendererEntry();

}  // namespace brv::decklink
