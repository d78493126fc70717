// The copies, moves and destructors of an input's record and of the replay
// record it may hold, compiled once here rather than in every file that
// copies an input. A file of its own, so programs that build a few library
// files themselves (the sanitizer tests) can take it without the records'
// JSON fields.
#include "state/input_state.h"
#include "state/replay_source.h"

namespace brv {

InputState::InputState() = default;
InputState::InputState(const InputState&) = default;
InputState::InputState(InputState&&) noexcept = default;
InputState& InputState::operator=(const InputState&) = default;
InputState& InputState::operator=(InputState&&) noexcept = default;
InputState::~InputState() = default;

ReplaySource::ReplaySource(const ReplaySource&) = default;
ReplaySource::ReplaySource(ReplaySource&&) noexcept = default;
ReplaySource& ReplaySource::operator=(const ReplaySource&) = default;
ReplaySource& ReplaySource::operator=(ReplaySource&&) noexcept = default;
ReplaySource::~ReplaySource() = default;

}  // namespace brv
