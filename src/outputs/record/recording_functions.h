// The named functions of recording: start, stop and toggle, and the note
// lines of the recording log.
#pragma once

#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {

class Outputs;

std::vector<FunctionDef> recordingFunctions(Outputs& outputs);

}  // namespace brv
