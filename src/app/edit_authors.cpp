#include "app/edit_authors.h"

namespace brv {

namespace {

struct EditAuthors {
  std::function<bool()> remoteNow;
  std::uint64_t operatorRevision = 0;
};

EditAuthors& authors() {
  static EditAuthors state;
  return state;
}

}  // namespace

void setRemoteEditing(std::function<bool()> remoteNow) {
  authors().remoteNow = std::move(remoteNow);
}

void countEdit(std::uint64_t editRevision) {
  EditAuthors& a = authors();
  if (!a.remoteNow || !a.remoteNow()) a.operatorRevision = editRevision;
}

std::uint64_t operatorEditRevision() { return authors().operatorRevision; }

}  // namespace brv
