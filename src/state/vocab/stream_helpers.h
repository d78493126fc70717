#pragma once

// Helpers of the streaming settings: proposed ingest addresses and the
// upload bandwidth a stream needs.

#include <string>

namespace brv {

// The ingest address proposed for a streaming destination name (an entry of
// kStreamDestinations), or "" when the operator has to type it.
std::string streamDefaultUrl(const std::string& destination);

// The upload in Mbit/s a stream of these bit rates needs: the sum of both
// rates with 50% headroom, rounded up to a whole Mbit/s.
int streamUploadMbps(int videoKbps, int audioKbps);

}  // namespace brv
