// Who made the production's edits: the operator, a remote caller's
// functions, or nobody (a list that advances by itself, a clock, a data
// source's load, playback). The store counts every edit here, so that what
// is kept for the operator (the way back from a remote caller's open, the
// operator's versions in the preset history, the checkpoint before a
// remote caller's change) is told by whose edits it holds. An edit nobody
// asked for never makes a remote caller's show the operator's.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace brv {

// Start-up sets it: true while the function being run came from a remote
// caller. Unset, every edit is the operator's.
void setRemoteEditing(std::function<bool()> remoteNow);
// The stored name of the remote caller's surface ("tcp", "http", ...)
// while a remote caller's function runs.
void setRemoteCallerName(std::function<std::string()> callerNow);
bool remoteEditing();
std::string remoteCallerName();

// While one lives, the edits made are nobody's: they count as neither the
// operator's nor a remote caller's.
class UnattendedEdits {
 public:
  UnattendedEdits();
  ~UnattendedEdits();
  UnattendedEdits(const UnattendedEdits&) = delete;
  UnattendedEdits& operator=(const UnattendedEdits&) = delete;
};
bool unattendedEditing();

// The store's notice before it applies an edit of the production or the
// settings: a remote caller's first change since the operator last acted
// has the operator's work kept first (app/operator_checkpoint.h).
void beforeEdit();
// The store's notice of an edit, with the edit revision it made.
void countEdit(std::uint64_t editRevision);
// The store's notice after a change of the settings.
void countSettingsEdit();
// The edit revision of the operator's latest edit, 0 before any.
std::uint64_t operatorEditRevision();

}  // namespace brv
