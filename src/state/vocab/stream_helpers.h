#pragma once

// Helpers of the streaming settings: proposed ingest addresses, the
// upload bandwidth a stream needs and the SRT pass phrase SRT takes.

#include <string>

namespace brv {

// The ingest address proposed for a streaming destination name (an entry of
// kStreamDestinations), or "" when the operator has to type it.
std::string streamDefaultUrl(const std::string& destination);

// The upload in Mbit/s a stream of these bit rates needs: the sum of both
// rates with 50% headroom, rounded up to a whole Mbit/s.
int streamUploadMbps(int videoKbps, int audioKbps);

// Why an SRT pass phrase cannot encrypt a connection, an output's or an
// input's: SRT takes one of 10 to 79 bytes, or none. Empty when it can;
// the phrase itself is never quoted.
std::string srtPassphraseRefusal(const std::string& passphrase);
// Why an SRT output's host name names no host: it has a blank. Empty when
// it has none (an empty one is the listener's every address).
std::string srtHostRefusal(const std::string& host);

}  // namespace brv
