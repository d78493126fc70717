// The seven "ScoreOCR" named functions and the two diagnostic names the
// module answers through a call hook. GUI thread.
#pragma once

#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"
#include "state/function_call.h"

namespace brv {
struct InputState;
}

namespace brv::ocr {

std::vector<FunctionDef> scoreOcrFunctionDefs();
// Runs one of the seven names (exact spelling) with the input its Input
// named (null when none did); false for any other name. Throws ApiError.
bool handle(const std::string& name, const FunctionCall& call, const InputState* input);
// The call hook of "__ScoreOCRState" and "__ScoreOCRReadFile": both answer
// by throwing their document. False for other names, and for the file
// reader while no test harness runs.
bool handleDiagnostics(const std::string& name, const FunctionCall& call);
// "PATH|REGION-JSON|OUT" read and reported as the diagnostic does.
std::string readFileReport(const std::string& value);

}  // namespace brv::ocr
