// Compiled into every test program of a drawing folder: its main then runs
// it on the X display, or skips its tests where there is none.
#include "drawing.h"

namespace {
const bool marked = (brv::test::markProgramDraws(), true);
}  // namespace
