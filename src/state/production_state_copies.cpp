// The copies, moves and destructor of the production, compiled once here
// rather than in every file that copies the production.
#include "state/production_state.h"

namespace brv {

ProductionState::ProductionState(const ProductionState&) = default;
ProductionState::ProductionState(ProductionState&&) noexcept = default;
ProductionState& ProductionState::operator=(const ProductionState&) = default;
ProductionState& ProductionState::operator=(ProductionState&&) noexcept = default;
ProductionState::~ProductionState() = default;

}  // namespace brv
