// The input list functions: AddInput, CreateVirtualInput, RemoveInput,
// Undo, MoveInput, ResetInput, the list auto-play switches and
// WaitForCompletion.
#pragma once

namespace brv {

// Attaches their handlers to the catalog entries; a second call changes
// nothing.
void registerInputListFunctions();

}  // namespace brv
