#pragma once
// What the loudness functions do with a Value: the source and the target,
// both refusing bad input with a message for the user.
#include <string>

namespace brv {

class LoudnessService;

namespace insight {

// Measures the named mix and stores it; ApiError for an unknown name.
void setLoudnessSource(LoudnessService& service, const std::string& value);
// A preset by name (case and spaces ignored) or a custom LUFS number from
// -40 to 0; ApiError otherwise, with the settings unchanged.
void setLoudnessTarget(const std::string& value);

}  // namespace insight
}  // namespace brv
