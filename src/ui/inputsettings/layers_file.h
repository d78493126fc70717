// The layers file: an input's ten layers as JSON of the format
// "Brivane-layers", with the number and title of each layer's input so
// that another production can find it again.
#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

namespace brv {

struct InputState;
struct LayerState;
struct ProductionState;

// The document of `input`'s layers, two-space indented, no final newline.
QByteArray layersDocument(const InputState& input, const ProductionState& production);

// The layers a document gives, in order, at most ten: each read leniently
// from the defaults, its input found by key, else by exact title, else by
// number among the production's inputs (never `ownKey`: that leaves it
// empty). Null or an empty object as "layers" gives none. nullopt with
// `error` for text that is not JSON, not an object, without "layers", or
// whose "layers" is another kind of value.
std::optional<std::vector<LayerState>> readLayersDocument(const QByteArray& text,
                                                          const ProductionState& production,
                                                          const std::string& ownKey,
                                                          std::string& error);

}  // namespace brv
