// The client's trace switch BRV_JITSI_TRACE: an integer read once; above 0
// stanzas and bridge messages are logged, cut to that many characters.
#pragma once

#include <QString>

namespace brv::jitsi {

int traceLimit();
// The next traceLimit() reads the switch again.
void resetTraceLimitForTests();
void traceLine(const char* prefix, const QString& text);

}  // namespace brv::jitsi
