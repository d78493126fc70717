// The Title Designer's undo and redo: whole-document snapshots, where a
// burst of continuous edits (typing, a drag, repeated nudges) is one step
// closed 600 ms after its last change, and each discrete command is a step
// of its own. At most 300 steps back.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/engine_clock.h"
#include "state/json_map.h"

namespace brv::titledesign {

// The edited document with its selection and unsaved mark.
struct DesignerState {
  json doc;
  int selected = -1;
  bool dirty = false;
};

class EditHistory {
 public:
  struct Snapshot {
    json doc;
    int selected = -1;
  };
  static constexpr int kCommitMs = 600;
  static constexpr std::size_t kMaxSteps = 300;

  // `timer` closes open steps; `dragging` holds a step open while true.
  EditHistory(DesignerState& state, std::unique_ptr<FrameTimer> timer,
              std::function<bool()> dragging = {});

  // The document (or its selection with it) has just changed.
  void markChanged();
  // Closes the open step, if any.
  void commitEdit();
  // Waits the whole pause again before closing the open step (a mouse
  // button was released).
  void restartCommit() {
    if (pending_) timer_->start(kCommitMs);
  }
  // Forgets the history; the current document counts as saved.
  void reset();
  // The current document was saved.
  void markSaved();
  // One step back or forward; false when there was none.
  bool undoRedo(bool redo);
  // A selection change while no step is open: the next step records it.
  void selectionChanged();
  // Runs a discrete command as one step: `change` returns whether it
  // changed anything (no step otherwise).
  void command(const std::function<bool()>& change);

  bool canUndo() const { return !undo_.empty() || pending_; }
  bool canRedo() const { return !redo_.empty(); }
  bool pending() const { return pending_; }
  bool restoring() const { return restoring_; }
  std::size_t undoSize() const { return undo_.size(); }

 private:
  void expired();

  DesignerState& state_;
  std::unique_ptr<FrameTimer> timer_;
  std::function<bool()> dragging_;
  std::vector<Snapshot> undo_;
  std::vector<Snapshot> redo_;
  Snapshot baseline_;
  json savedDoc_;
  bool pending_ = false;
  bool restoring_ = false;
};

}  // namespace brv::titledesign
