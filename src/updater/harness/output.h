// The harness's standard-output lines: each tagged ("[eval] ...") and
// flushed at once, so a runner reading a pipe sees it immediately.
#pragma once

#include <QString>

namespace brv::harness {

void printLine(const QString& line);

}  // namespace brv::harness
