// Loaded into a test program (LD_PRELOAD) by tests/tools/skip_status_test.py:
// ends it with status 3 once its main has returned, as a sanitizer's report
// at exit or a failing static destructor ends a program.
#include <unistd.h>

namespace {
[[gnu::destructor]] void endWithAFailure() { ::_exit(3); }
}  // namespace
