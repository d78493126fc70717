// Checks a remote caller's new input must pass before the input is made:
// an input type whose source opens a file or runs a converter registers the
// test of the location it is given. GUI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "state/input_source.h"

namespace brv {

// Returns the refusal sent to the caller, or nothing when the source may be
// made.
using RemoteSourceCheck = std::function<std::optional<std::string>(const InputSource&)>;

// Registers the check of a type; a later one of the same type replaces it.
void addRemoteSourceCheck(const std::string& type, RemoteSourceCheck check);
void removeRemoteSourceCheck(const std::string& type);
// The refusal of the type's check, or nothing when it has none or passes.
std::optional<std::string> remoteSourceRefusal(const std::string& type, const InputSource& source);

}  // namespace brv
