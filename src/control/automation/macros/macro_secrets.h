// The secrets in macro steps: a Value or parameter that holds an address
// with a login, key or token ("Stream|rtmp://host/live/KEY"), and the Value
// of a function whose Value is a secret (StreamingSetKey). The settings
// keep such a value masked with a reference ("valueRef", "paramRefs"), the
// credential store keeps it whole ("macro.<ref>"), and what is served to a
// client shows it masked. GUI thread only.
#pragma once

#include <nlohmann/json.hpp>

namespace brv::automation {

// The macros document ({"macros": [...]}) as the settings keep it: every
// secret value masked, under a reference whose item holds the whole value.
// Items no step refers to any more are removed.
nlohmann::json shelveMacroSecrets(nlohmann::json document);

// True when one step (as macroStepToJson makes it) holds a value the
// settings would keep masked.
bool stepHoldsSecret(const nlohmann::json& step);

// The document read from the settings with the whole values of its
// references put back; a reference unknown here leaves the masked value.
void revealMacroSecrets(nlohmann::json& document);

// The document with every secret value masked and no references: what a
// client is shown.
nlohmann::json maskedMacroSecrets(nlohmann::json document);

}  // namespace brv::automation
