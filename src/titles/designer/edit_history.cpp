/*
 * Keeps undo and redo as stacks of whole documents around baseline_, the state at the last closed
 * step. markChanged runs after the document was altered, so it pushes the baseline, not the
 * current document. Further changes only restart the timer until commitEdit or expired closes the
 * step and takes a new baseline. While a step is open baseline_ has been moved from, so nothing
 * may read it.
 */
#include "titles/designer/edit_history.h"

#include <algorithm>

namespace brv::titledesign {
namespace {

int clampSelection(const json& doc, int selected) {
  const auto layers = doc.find("layers");
  const int n = layers != doc.end() && layers->is_array() ? int(layers->size()) : 0;
  return n == 0 ? -1 : std::clamp(selected, -1, n - 1);
}

}  // namespace

EditHistory::EditHistory(DesignerState& state, std::unique_ptr<FrameTimer> timer,
                         std::function<bool()> dragging)
    : state_(state), timer_(std::move(timer)), dragging_(std::move(dragging)) {
  timer_->onTimeout = [this] { expired(); };
  reset();
}

void EditHistory::markChanged() {
  state_.dirty = true;
  if (restoring_) return;
  if (!pending_) {
    // The baseline is taken again when the step closes: no copy needed.
    undo_.push_back(std::move(baseline_));
    if (undo_.size() > kMaxSteps) undo_.erase(undo_.begin());
    redo_.clear();
    pending_ = true;
  }
  timer_->start(kCommitMs);
}

void EditHistory::commitEdit() {
  timer_->stop();
  if (!pending_) return;
  baseline_ = {state_.doc, state_.selected};
  pending_ = false;
}

void EditHistory::expired() {
  if (!pending_) return;
  // A drag held still past the pause must not be split into two steps, so the wait starts again.
  if (dragging_ && dragging_()) {
    timer_->start(kCommitMs);
    return;
  }
  baseline_ = {state_.doc, state_.selected};
  pending_ = false;
}

void EditHistory::reset() {
  undo_.clear();
  redo_.clear();
  timer_->stop();
  pending_ = false;
  baseline_ = {state_.doc, state_.selected};
  savedDoc_ = state_.doc;
}

void EditHistory::markSaved() {
  savedDoc_ = state_.doc;
  state_.dirty = false;
}

void EditHistory::selectionChanged() {
  if (!pending_) baseline_.selected = state_.selected;
}

bool EditHistory::undoRedo(bool redo) {
  commitEdit();
  std::vector<Snapshot>& source = redo ? redo_ : undo_;
  std::vector<Snapshot>& target = redo ? undo_ : redo_;
  if (source.empty()) return false;
  target.push_back({state_.doc, state_.selected});
  Snapshot entry = std::move(source.back());
  source.pop_back();
  restoring_ = true;
  state_.doc = std::move(entry.doc);
  state_.selected = clampSelection(state_.doc, entry.selected);
  baseline_ = {state_.doc, state_.selected};
  // Compared by content, so stepping back to the saved document clears the unsaved mark.
  state_.dirty = state_.doc != savedDoc_;
  restoring_ = false;
  return true;
}

void EditHistory::command(const std::function<bool()>& change) {
  commitEdit();
  // The destructor closes the step on every way out, even when `change` throws.
  struct Closer {
    EditHistory& history;
    ~Closer() { history.commitEdit(); }
  } closer{*this};
  if (change()) markChanged();
}

}  // namespace brv::titledesign
