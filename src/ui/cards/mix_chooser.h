// The input choosers of a Mix input's panel: every input but the Mix
// itself, "None" first. A fingerprint of the list keeps a chooser from being
// rebuilt while the inputs stay the same, and an open chooser is left alone.
// A stored key no input has is shown as stored and marked.
#pragma once

#include <optional>
#include <string>

class QComboBox;

namespace brv {

struct ProductionState;

// Brings the chooser up to date without emitting its signals.
void fillMixChooser(QComboBox& chooser, const ProductionState& production,
                    const std::string& mixKey, const std::optional<std::string>& wanted);

}  // namespace brv
