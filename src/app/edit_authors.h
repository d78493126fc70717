// Who made the production's edits: the operator, a remote caller, or
// nobody (a list that advances by itself, a clock, a data source's load,
// playback, a frame step). The store counts every edit here, so that what
// is kept for the operator (the way back from a remote caller's open, the
// operator's versions in the preset history, the checkpoint before a
// remote caller's change) is told by whose edits it holds.
//
// The operator is never assumed: an edit is the operator's only inside an
// OperatorEdits scope, which the operator's doors open (the windows' input
// events, the local harness, the operator's shortcuts and MIDI). A remote
// caller's function opens a RemoteEdits scope; work that one call starts
// and that finishes later (a transition, a macro's next step, a script's
// call) takes the author of the call that started it along and finishes
// inside its scope. Everything else is nobody's.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "state/call_origin.h"

namespace brv {

// Who asked for a change.
class EditAuthor {
 public:
  enum class Kind : std::uint8_t { Nobody, Operator, Remote };

  constexpr EditAuthor() = default;
  static constexpr EditAuthor nobody() { return EditAuthor(); }
  static constexpr EditAuthor theOperator() {
    return EditAuthor(Kind::Operator, CallOrigin::Local);
  }
  // A remote caller over this surface (a local origin is taken as an
  // unnamed remote one).
  static constexpr EditAuthor remote(CallOrigin origin) {
    return EditAuthor(Kind::Remote, origin.remote() ? origin : CallOrigin::Remote);
  }

  constexpr Kind kind() const { return kind_; }
  constexpr bool isOperator() const { return kind_ == Kind::Operator; }
  constexpr bool isRemote() const { return kind_ == Kind::Remote; }
  constexpr CallOrigin origin() const { return origin_; }

  friend constexpr bool operator==(EditAuthor a, EditAuthor b) {
    return a.kind_ == b.kind_ && a.origin_.surface() == b.origin_.surface();
  }

 private:
  constexpr EditAuthor(Kind kind, CallOrigin origin) : kind_(kind), origin_(origin) {}
  Kind kind_ = Kind::Nobody;
  CallOrigin origin_{};
};

// The author of the edits made now: the innermost scope's; with none open,
// the remote caller whose function runs (see setRemoteEditing), else the
// default author.
EditAuthor currentEditAuthor();
// The author when no scope is open and no remote caller's function runs:
// nobody in the application. A test program is the local harness and sets
// the operator.
void setDefaultEditAuthor(EditAuthor author);
// The local harness's start: a test program that drives the program's
// parts itself is the operator.
void harnessIsTheOperator();

// While one lives, the edits made are `author`'s. Scopes nest; the
// innermost one holds.
class EditsBy {
 public:
  explicit EditsBy(EditAuthor author);
  ~EditsBy();
  EditsBy(const EditsBy&) = delete;
  EditsBy& operator=(const EditsBy&) = delete;

 private:
  EditAuthor saved_;
  bool savedSet_;
};

// The operator's doors: the edits made while one lives are the operator's.
class OperatorEdits : public EditsBy {
 public:
  OperatorEdits() : EditsBy(EditAuthor::theOperator()) {}
};
// A remote caller's function: its edits are that caller's.
class RemoteEdits : public EditsBy {
 public:
  explicit RemoteEdits(CallOrigin origin) : EditsBy(EditAuthor::remote(origin)) {}
};
// The edits made are nobody's: neither the operator's nor a remote caller's.
class UnattendedEdits : public EditsBy {
 public:
  UnattendedEdits() : EditsBy(EditAuthor::nobody()) {}
};

// Keys that a function types into the windows (SendKeys) reach them as a
// hand's own. The window system's key events that a remote caller's
// strokes made are noted by their time stamp (the window system's, in
// milliseconds) as the display hands them over, and are that caller's when
// they are handled, however long the GUI thread takes to get to them. The
// newest kTypedKeyEvents are kept.
inline constexpr std::size_t kTypedKeyEvents = 8192;
void noteTypedKeyEvent(std::uint64_t timestamp, EditAuthor author);
// The caller whose strokes made the key event of this time stamp; empty
// for the hand's.
std::optional<EditAuthor> typedKeyEventAuthor(std::uint64_t timestamp);
void forgetTypedKeyEvents();

// Work to run later as the current author's: a deferred step of what the
// author asked for.
std::function<void()> asCurrentAuthor(std::function<void()> work);

// Start-up sets it: true while the function being run came from a remote
// caller, for edits made with no scope open.
void setRemoteEditing(std::function<bool()> remoteNow);
// The stored name of the remote caller's surface ("tcp", "http", ...)
// while a remote caller's function runs.
void setRemoteCallerName(std::function<std::string()> callerNow);
bool remoteEditing();
// A remote caller's function runs now (see setRemoteEditing), or a stored
// step runs on a remote caller's word (StepOnCallersWord): what it changes
// may still be refused by throwing, as its answer.
bool remoteCallRunning();
// While one lives, the call that runs is a stored step played on the word
// of the current author: a step of a macro, a call of a script, a rundown
// step, a scheduled event or a delayed trigger that author set off. When
// that author is a remote caller, the step is weighed as that caller's own
// call would be (remoteCallRunning), whatever rights it keeps of the item's
// own author. Scopes nest. GUI thread.
class StepOnCallersWord {
 public:
  StepOnCallersWord();
  ~StepOnCallersWord();
  StepOnCallersWord(const StepOnCallersWord&) = delete;
  StepOnCallersWord& operator=(const StepOnCallersWord&) = delete;
};
bool operatorEditing();
bool unattendedEditing();
// The stored name of the current remote caller's surface, "remote" when
// it has none.
std::string remoteCallerName();

// A remote caller's change now would first keep the operator's work: the
// first change since the operator last acted (app/wayback/checkpoint.h).
// The store then keeps what the change is made on and writes it only when
// the change changed something.
bool remoteChangeWantsCheckpoint();
// The store's notice of an edit, with the edit revision it made.
void countEdit(std::uint64_t editRevision);
// The store's notice after a change of the settings.
void countSettingsEdit();
// The edit revision of the operator's latest edit, 0 before any.
std::uint64_t operatorEditRevision();

}  // namespace brv
