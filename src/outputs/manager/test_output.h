// The hidden functions "__StartTestOutput" and "__StopTestOutput", which let
// the test harness start an output of its own through createSession. Only
// local callers reach them; remote surfaces see them as unknown.
#pragma once

#include <string>

#include "state/function_call.h"

namespace brv {

class Outputs;

// Handles the two functions; false for any other name. Value of the start:
// a JSON object with "view" (an output source name), "size" ("640x360"),
// "codec" ("h264"), "url" and "format" (the sink's). `fps` is the
// production's frame rate.
bool handleTestOutput(Outputs& outputs, const std::string& name, const FunctionCall& call, double fps);

// The frame rate as a rational: the NTSC rates as n x 1000/1001.
void fpsRational(double fps, int* num, int* den);

}  // namespace brv
