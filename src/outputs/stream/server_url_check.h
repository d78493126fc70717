// Whether a stream destination's server address is one a stream can be
// sent to, checked where the address is set (the Streaming Settings window,
// StreamingSetURL) so that a wrong one is refused there, with the reason,
// instead of failing when the stream starts.
#pragma once

#include <string>

#include "outputs/stream/stream_url.h"

namespace brv::out {

// Why `url` is no address to stream to, in the operator's words; empty
// when it is one, and for an empty address (the destination's own server).
// A network address needs a scheme of a protocol the machine can send
// over (`support`), something after "://", a host without blanks and a
// port up to 65535; a file needs its full path inside `support`'s
// recording folder.
std::string serverUrlRefusal(const std::string& url, const ProtocolSupport& support);
// The same with the machine's own protocols and the settings' recording
// folder.
std::string serverUrlRefusal(const std::string& url);

}  // namespace brv::out
