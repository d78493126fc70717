// Who made the production's edits: the operator, or a remote caller's
// functions. The store counts every edit here, so that what is kept for the
// operator (the way back from a remote caller's open, the operator's
// versions in the preset history) is told by whose edits it holds.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace brv {

// Start-up sets it: true while the function being run came from a remote
// caller. Unset, every edit is the operator's.
void setRemoteEditing(std::function<bool()> remoteNow);
// The store's notice of an edit, with the edit revision it made.
void countEdit(std::uint64_t editRevision);
// The edit revision of the operator's latest edit, 0 before any.
std::uint64_t operatorEditRevision();

}  // namespace brv
