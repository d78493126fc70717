// The secrets a production carries (SRT pass phrases, call passwords and
// addresses that carry a login, pass phrase, key or token of inputs, stream
// keys and stream passwords of the streaming destinations)
// are never written into preset files, the Last Preset or bundles. They are
// kept in the credential store instead and put back when a preset is opened
// on this machine.
//
// Each secret is kept under its own reference: a random identifier that the
// record carries next to the secret ("passphraseRef", "keyRef", ...) and
// that is written into the preset document, while the secret's own member is
// written empty. A reference belongs to one preset document, so two presets
// never share an item: a copy (Save As, a bundle) gets fresh references and
// copies of the values, and clearing a secret removes only its own item.
//
// The Last Preset keeps its values on a shelf of its own ("last.<ref>"
// beside "preset.<ref>"), so an unsaved edit never reaches the preset file
// the production came from.
//
// Presets written before references existed named their items after the
// record ("preset.inputs.<key>....", "preset.streaming.<digest>...."); those
// items are still read for secrets without a reference, and the next save
// moves the values to references.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "state/production_state.h"

namespace brv {

class CredentialStore;

enum class SecretShelf { Preset, LastPreset };

// The credential store item of a reference on a shelf.
std::string secretItem(SecretShelf shelf, const std::string& ref);

// Calls fn(value, reference) for every secret member of the production. A
// password inside an RTMP destination's address moves to its user name and
// password first, and an input or destination address that carries a
// secret is kept apart from its masked form (state/address_secret.h), so
// that it is kept as a secret too.
void forEachPresetSecret(ProductionState& production,
                         const std::function<void(std::string& value, std::string& ref)>& fn);

// Empties every secret member; the references stay.
void stripPresetSecrets(ProductionState& production);

// Before a document of the production is written: gives every non-empty
// secret a reference (a fresh one for every secret when `fresh`, for a
// copy) and keeps the values under them on the shelf. An empty secret
// removes its own item; on the preset shelf its reference is dropped too
// when the item existed (the secret was cleared), and kept when it did not
// (a preset from another machine keeps what that machine knows). Returns
// false when a secret could not be kept anywhere.
bool keepPresetSecrets(ProductionState& production, CredentialStore& store, SecretShelf shelf,
                       bool fresh = false);

// After a document was read: fills every empty secret from the item of its
// reference, or, without a reference, from the item named the old way.
// Secrets whose references are unknown here stay empty and are reported in
// one log line naming `document`.
void restorePresetSecrets(ProductionState& production, CredentialStore& store, SecretShelf shelf,
                          const QString& document);

// Copies the references of `from` into the same records of `to` (the two
// productions have the same inputs and destinations).
void copySecretRefs(const ProductionState& from, ProductionState& to);

// Removes the items of the shelf that no secret of the production refers
// to.
void pruneSecretShelf(ProductionState& production, CredentialStore& store, SecretShelf shelf);

// The whole addresses of the live production's inputs lie on a shelf of
// their own ("live.<ref>", state/address_secret.h), so its records hold
// only the masked address and the reference. Sets the address shelf to
// the process-wide credential store.
void installAddressShelf();

// Every input's address, as shelveAddressSecret and revealAddressSecret
// do for one.
void shelveAddresses(ProductionState& production);
void revealAddresses(ProductionState& production);

// Removes the address shelf's items that no input of the production
// refers to (those of an earlier run).
void pruneAddressShelf(const ProductionState& production, CredentialStore& store);

}  // namespace brv
