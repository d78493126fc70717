// The signalling trace (BRV_TELEMOST_TRACE=<characters per line>): every
// message in and out but pings and acknowledgements, with the values of
// "credentials" and "credential" members masked at any depth.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace brv::telemost {

int traceLevel();
// `message` written compactly with its secrets masked.
std::string maskedText(const nlohmann::json& message);
// Logs the prefix and the masked text cut to the trace level (when on).
void trace(const char* prefix, const nlohmann::json& message);

}  // namespace brv::telemost
