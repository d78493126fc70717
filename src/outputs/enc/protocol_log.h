// The last error line FFmpeg logged for one of its protocols on this thread,
// so that a sink can tell a failure in the words of the library underneath
// (the SRT library's own reason) instead of FFmpeg's general error text.
#pragma once

#include <string>

namespace brv::enc {

// Called by the log callback with every line, whatever the log level.
void noteProtocolLine(void* context, int level, const std::string& line);
// Forgets what this thread noted.
void clearProtocolLine();
// The last error line this thread noted for the protocol `name` ("srt") since
// the last clear, without its line end; empty when none. FFmpeg's own
// "Connection to <url> failed" lines are left out: they name only the URL.
std::string protocolLine(const char* name);

}  // namespace brv::enc
