// The named functions of the SDI data: output timecode, captions, SCTE-104
// splices and time signals, AFD, raw packets, camera control, tally and
// camera numbers.
#pragma once

#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv::sdidata {

std::vector<FunctionDef> sdiFunctions();
// The camera at the head of a camera-control Value: "All" or "255" is 255,
// else 1 to 254.
int parseCameraNumber(const std::string& token);
// Back to the first values of the splice and time-signal counters (tests).
void resetFunctionCounters();

}  // namespace brv::sdidata
