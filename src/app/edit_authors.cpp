#include "app/edit_authors.h"

#include "app/operator_checkpoint.h"

namespace brv {

namespace {

struct EditAuthors {
  std::function<bool()> remoteNow;
  std::function<std::string()> callerNow;
  std::uint64_t operatorRevision = 0;
  int unattended = 0;
};

EditAuthors& authors() {
  static EditAuthors state;
  return state;
}

// An edit of the operator's: neither a remote caller's nor nobody's.
bool operatorEditing() { return !remoteEditing() && !unattendedEditing(); }

}  // namespace

void setRemoteEditing(std::function<bool()> remoteNow) {
  authors().remoteNow = std::move(remoteNow);
}

void setRemoteCallerName(std::function<std::string()> callerNow) {
  authors().callerNow = std::move(callerNow);
}

bool remoteEditing() {
  const EditAuthors& a = authors();
  return a.remoteNow && a.remoteNow();
}

std::string remoteCallerName() {
  const EditAuthors& a = authors();
  return a.callerNow ? a.callerNow() : std::string("remote");
}

UnattendedEdits::UnattendedEdits() { ++authors().unattended; }
UnattendedEdits::~UnattendedEdits() { --authors().unattended; }
bool unattendedEditing() { return authors().unattended > 0; }

void beforeEdit() {
  if (remoteEditing()) checkpointBeforeRemoteChange();
}

void countEdit(std::uint64_t editRevision) {
  if (!operatorEditing()) return;
  authors().operatorRevision = editRevision;
  noteOperatorActed();
}

void countSettingsEdit() {
  if (operatorEditing()) noteOperatorActed();
}

std::uint64_t operatorEditRevision() { return authors().operatorRevision; }

}  // namespace brv
