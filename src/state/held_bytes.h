// What a record holds in memory, estimated from its parts: the nodes,
// members and text of a JSON value as the library allocates them, and a
// production as its fields and module blobs. For budgets of kept copies,
// where what counts is the order of magnitude, not the last byte.
#pragma once

#include <cstddef>
#include <optional>

#include "state/json_map.h"

namespace brv {

struct ProductionState;
class ProductionBlobs;

// Bytes a JSON value's own allocations take, beyond the value itself.
std::size_t heldBytes(const json& value);

// Bytes a production takes. Its inputs and module blobs are moved aside
// while the rest is measured and put back: the production is as it was
// afterwards. Each input's figure, as each blob's, is remembered under its
// revision (any thread), so the same inputs are measured again only for
// what was written since.
std::size_t heldBytes(ProductionState& production);
// The same but for the module blobs, which heldBytes(production.ext)
// measures: the two together are heldBytes(production).
std::size_t heldBytesBesideBlobs(ProductionState& production);

// Bytes the module blobs take, as heldBytes(blobs.all()) measures them; any
// thread. Each blob's figure is remembered under its key and revision (an
// equal revision holds an equal blob), so the same blobs, or a copy of
// them, are measured again only for what was written since.
std::size_t heldBytes(const ProductionBlobs& blobs);
// The same from what was remembered alone, without walking any blob: none
// when a blob of `blobs` was not measured at its revision.
std::optional<std::size_t> rememberedHeldBytes(const ProductionBlobs& blobs);

}  // namespace brv
