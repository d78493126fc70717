/*
 * Decides whose edit is being made by asking three sources in turn: the thread's open scope, the
 * remote function now running, then the default author. EditsBy objects set and restore the scope,
 * and each switch is passed on to the way back. The store's notices, countEdit() and
 * countSettingsEdit(), use that answer and act on the operator's edits alone. Apart from the
 * scope, the state is shared by the process and has no lock.
 */
#include "app/edit_authors.h"

#include <deque>

#include "app/wayback/checkpoint.h"
#include "app/wayback/show_makers.h"

namespace brv {

namespace {

struct EditAuthors {
  std::function<bool()> remoteNow;
  std::function<std::string()> callerNow;
  std::uint64_t operatorRevision = 0;
  EditAuthor defaultAuthor;
};

EditAuthors& authors() {
  static EditAuthors state;
  return state;
}

// The innermost scope's author, while one is open: each thread's own, so
// that a worker thread's scopes never interleave with the GUI thread's.
struct Scope {
  EditAuthor author;
  bool open = false;
};

Scope& scope() {
  static thread_local Scope current;
  return current;
}

}  // namespace

EditAuthor currentEditAuthor() {
  if (scope().open) return scope().author;
  const EditAuthors& a = authors();
  // With no name source set, the caller still counts as remote, only unnamed.
  if (a.remoteNow && a.remoteNow()) {
    const CallOrigin origin =
        a.callerNow ? CallOrigin::fromName(a.callerNow()) : CallOrigin::Remote;
    return EditAuthor::remote(origin);
  }
  return a.defaultAuthor;
}

void setDefaultEditAuthor(EditAuthor author) {
  authors().defaultAuthor = author;
  // Under an open scope the new default is not in force yet; the outermost scope notes it when it
  // ends.
  if (!scope().open) noteWaybackShowMaker(author);
}

void harnessIsTheOperator() { setDefaultEditAuthor(EditAuthor::theOperator()); }

namespace {

struct TypedKeyEvent {
  std::uint64_t timestamp;
  EditAuthor author;
};

std::deque<TypedKeyEvent>& typedKeyEvents() {
  static std::deque<TypedKeyEvent> events;
  return events;
}

}  // namespace

void noteTypedKeyEvent(std::uint64_t timestamp, EditAuthor author) {
  std::deque<TypedKeyEvent>& events = typedKeyEvents();
  events.push_back({timestamp, author});
  while (events.size() > kTypedKeyEvents) events.pop_front();
}

std::optional<EditAuthor> typedKeyEventAuthor(std::uint64_t timestamp) {
  const std::deque<TypedKeyEvent>& events = typedKeyEvents();
  // Searched from the newest, so when a time stamp was noted twice the later author wins.
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (it->timestamp == timestamp) return it->author;
  return std::nullopt;
}

void forgetTypedKeyEvents() { typedKeyEvents().clear(); }

// The way back is told where each author's revisions of the show begin.
EditsBy::EditsBy(EditAuthor author) : saved_(scope().author), savedSet_(scope().open) {
  scope().author = author;
  scope().open = true;
  noteWaybackShowMaker(author);
}

// Without a scope left open, a remote caller's call opens its own before
// its edits (FunctionEngine::execute): the default author holds.
EditsBy::~EditsBy() {
  // Scopes must end in reverse order. With a remote scope inside an operator's, the inner end
  // brings back the operator with the scope still open; the outer end closes it.
  scope().author = saved_;
  scope().open = savedSet_;
  noteWaybackShowMaker(savedSet_ ? saved_ : authors().defaultAuthor);
}

std::function<void()> asCurrentAuthor(std::function<void()> work) {
  // The author is taken when the work is wrapped, not when it runs. Inside, `ending` is destroyed
  // before `by`, so it ends while the author's scope is still open.
  return [author = currentEditAuthor(), work = std::move(work)] {
    const EditsBy by(author);
    // A remote caller's call was answered before this step of it runs.
    const RemoteWorkEnding ending(author.isRemote());
    work();
  };
}

void setRemoteEditing(std::function<bool()> remoteNow) {
  authors().remoteNow = std::move(remoteNow);
}

void setRemoteCallerName(std::function<std::string()> callerNow) {
  authors().callerNow = std::move(callerNow);
}

bool remoteEditing() { return currentEditAuthor().isRemote(); }
namespace {
int& stepsOnCallersWord() {
  static int open = 0;
  return open;
}
}  // namespace

StepOnCallersWord::StepOnCallersWord() { ++stepsOnCallersWord(); }
StepOnCallersWord::~StepOnCallersWord() { --stepsOnCallersWord(); }

// The first test asks the running function itself, whatever scope is open. Deferred work in a
// remote scope alone does not count; it needs an open StepOnCallersWord too.
bool remoteCallRunning() {
  return (authors().remoteNow && authors().remoteNow()) ||
         (stepsOnCallersWord() > 0 && remoteEditing());
}
bool operatorEditing() { return currentEditAuthor().isOperator(); }
bool unattendedEditing() { return currentEditAuthor().kind() == EditAuthor::Kind::Nobody; }

std::string remoteCallerName() {
  const EditAuthor now = currentEditAuthor();
  return now.isRemote() ? std::string(now.origin().name()) : std::string("remote");
}

bool remoteChangeWantsCheckpoint() { return remoteEditing() && checkpointDue(); }

// If the operator makes revision 7 and a remote caller revision 8, operatorEditRevision() stays at
// 7.
void countEdit(std::uint64_t editRevision) {
  if (!operatorEditing()) return;
  authors().operatorRevision = editRevision;
  noteOperatorActed();
  keepOperatorsLatest();
}

// Settings carry no edit revision, so operatorRevision is left as it was.
void countSettingsEdit() {
  if (!operatorEditing()) return;
  noteOperatorActed();
  keepOperatorsLatest();
}

std::uint64_t operatorEditRevision() { return authors().operatorRevision; }

}  // namespace brv
