// The secrets a production carries (SRT pass phrases and call passwords of
// inputs, stream keys and stream passwords of the streaming destinations)
// are never written into preset files, the Last Preset or bundles. They are
// kept in the credential store instead and put back when a preset is opened
// on this machine.
//
// Items are named after the record that holds them: an input's secrets after
// the input's key, a destination's after its profile, position, service,
// address and user name (a destination has no key of its own).
#pragma once

#include <functional>
#include <string>

#include "state/production_state.h"

namespace brv {

class CredentialStore;

// Calls fn(item name, member) for every secret member of the production.
void forEachPresetSecret(ProductionState& production,
                         const std::function<void(const std::string&, std::string&)>& fn);

// Empties every secret member.
void stripPresetSecrets(ProductionState& production);

// Keeps every non-empty secret in the store and removes the items of empty
// ones (a cleared secret stays cleared). Returns false when a secret could
// not be kept anywhere.
bool keepPresetSecrets(const ProductionState& production, CredentialStore& store);

// Fills every empty secret member from the store, where it has the item.
void restorePresetSecrets(ProductionState& production, CredentialStore& store);

}  // namespace brv
