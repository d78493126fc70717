// What keeps the SDI data layer in step with the production, on the GUI
// thread: the on-air snapshot (programme, preview, tally, recording,
// camera numbers), the "sdi-data" data source, the start timecode of
// recordings, and forgetting inputs that left.
#pragma once

#include <string>

namespace brv {
class Engine;
}

namespace brv::sdidata {

// Rebuilds the on-air snapshot and moves the Record Run clock.
void refreshTallySnapshot(Engine& engine);
// Feeds the "sdi-data" data source when its rows changed.
void feedDataTable();
// Forgets captured data of inputs the production no longer holds.
void removeStaleInputs();
// The start timecode of a recording of an input (empty key: an output).
std::string recordingTimecodeFor(const std::string& inputKey, double fps);
// Forgets the last fed rows (tests).
void resetDataTable();

}  // namespace brv::sdidata
