// Runs before a benchmark's main, and before any of its threads: whatever
// the benchmark starts (the application, Xvfb, ffmpeg, stand-ins) ends with
// it, however it ends (program_group.h).
#include "program_group.h"

namespace {

[[gnu::constructor]] void endChildrenWithBenchmark() { brv::test::endChildrenWithProgram(); }

}  // namespace
