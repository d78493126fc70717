// What the ZiredAvazoz window lists and estimates: the sources it can
// record (the program, the outputs that show something else, the inputs
// with a picture) and the line of data rate, disk use and time left.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/settings_recording.h"

namespace brv {

struct AppSettings;
struct ProductionState;

// (value stored in "selected", label shown).
using SourceRow = std::pair<std::string, std::string>;

// The 16 input types listed without "Show unsupported inputs".
const std::vector<std::string>& ziredAvazozSourceTypes();

std::vector<SourceRow> ziredAvazozSources(const AppSettings& settings, const ProductionState& production,
                                          bool showUnsupported);

// `matched` sessions recording at `kbpsSum` in all, or the settings'
// figures when none records; `freeBytes` when the volume answered.
std::string ziredAvazozEstimate(int matched, double kbpsSum, const ZiredAvazozSettings& settings,
                                std::optional<double> freeBytes);

}  // namespace brv
