// An input address that carries a secret (a user and password, a pass
// phrase, a key or token, a stream id) is shown masked in the input's `url`
// (state/masked_address.h), and the whole address is kept apart in the
// input's params as "address": {"secret", "secretRef"}: a secret like the
// others, which presets keep in the credential store under the reference
// (app/preset_secrets.h). The whole address is what connects.
// The live production's own records keep only the reference: the whole
// address lies on the address shelf (the credential store, which the
// application sets), and what connects reads it from there.
// A streaming destination's address does the same with its `urlSecret`.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "state/input_source.h"
#include "state/production_records.h"

namespace brv {

// The address an input connects to: the whole one kept apart while `url`
// still shows it masked, else `url`.
std::string connectAddress(const InputSource& source);

// Moves an address that carries a secret out of `url`, leaving the masked
// address there. Returns whether it moved one.
bool keepAddressSecret(InputSource& source);
// Whether keepAddressSecret would move anything out of `url`.
bool showsAddressSecret(const InputSource& source);

// Whether the params keep an address apart: what shelveAddressSecret and
// revealAddressSecret act on (an input without one is left as it is).
bool keepsAddressApart(const InputSource& source);

// Where the live production keeps the whole addresses, by reference. Set
// by the application to its credential store; while unset (tools, tests
// of the lower folders) the whole address stays in the params. Used on
// the GUI thread only.
struct AddressShelf {
  std::function<std::optional<std::string>(const std::string& ref)> read;
  std::function<bool(const std::string& ref, const std::string& address)> write;
};
void setAddressShelf(AddressShelf shelf);

// For the live production's record: puts a whole address kept in the
// params on the shelf and leaves only its reference there (a new one
// when the reference's item holds another address, as a duplicated
// input's does). Keeps it in the params when no shelf takes it.
void shelveAddressSecret(InputSource& source);

// For a copy that is written or walked for its secrets: brings the whole
// address of a shelved reference back into the params.
void revealAddressSecret(InputSource& source);

// The address a streaming destination sends to: `urlSecret` while `url`
// still shows it masked, else `url`.
std::string connectUrl(const StreamDestination& destination);

// Moves a destination address that carries a secret into `urlSecret`,
// leaving the masked address in `url`; an address without one clears a
// stale `urlSecret`. Returns whether it moved one.
bool keepUrlSecret(StreamDestination& destination);

}  // namespace brv
