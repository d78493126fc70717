// How an address that may carry a secret is shown: in titles, state
// documents, logs and every file written for people to read.
#pragma once

#include <string>

namespace brv {

// The address with its user information, the values of passphrase,
// password, key, token and streamid query items and the stream key of an
// RTMP address (the last part of a path below the application,
// "rtmp://host/live/KEY") replaced by "***".
std::string maskedAddress(const std::string& address);

}  // namespace brv
