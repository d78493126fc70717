// What a record holds in memory, estimated from its parts: the nodes,
// members and text of a JSON value as the library allocates them, and a
// production as its fields and module blobs. For budgets of kept copies,
// where what counts is the order of magnitude, not the last byte.
#pragma once

#include <cstddef>

#include "state/json_map.h"

namespace brv {

struct ProductionState;

// Bytes a JSON value's own allocations take, beyond the value itself.
std::size_t heldBytes(const json& value);

// Bytes a production takes. Its module blobs are moved aside while the rest
// is measured and put back: the production is as it was afterwards.
std::size_t heldBytes(ProductionState& production);
// The same but for the module blobs, which heldBytes(production.ext)
// measures: the two together are heldBytes(production).
std::size_t heldBytesBesideBlobs(ProductionState& production);

}  // namespace brv
