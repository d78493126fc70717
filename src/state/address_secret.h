// An input address that carries a secret (a user and password, a pass
// phrase, a key or token, a stream id) is shown masked in the input's `url`
// (state/masked_address.h), and the whole address is kept apart in the
// input's params as "address": {"secret", "secretRef"}: a secret like the
// others, which presets keep in the credential store under the reference
// (app/preset_secrets.h). The whole address is what connects.
// A streaming destination's address does the same with its `urlSecret`.
#pragma once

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

// The address a streaming destination sends to: `urlSecret` while `url`
// still shows it masked, else `url`.
std::string connectUrl(const StreamDestination& destination);

// Moves a destination address that carries a secret into `urlSecret`,
// leaving the masked address in `url`; an address without one clears a
// stale `urlSecret`. Returns whether it moved one.
bool keepUrlSecret(StreamDestination& destination);

}  // namespace brv
