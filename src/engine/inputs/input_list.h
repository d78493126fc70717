// The input list service: adding an input, putting a new input in place of
// another, removing one (with an undo history bounded in bytes), moving one and making
// a virtual copy of one. Each operation writes the production through the
// store, marking it unsaved, and then emits the engine's `inputsChanged`;
// the sources follow through the engine's reconciliation. A key that names
// no input makes an operation do nothing. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace brv {

class SourceManager;
class Store;
class TimeBase;
struct InputSource;
struct InputState;
struct TitleState;

class InputList {
 public:
  // The bytes (as a preset writes them) of the inputs the undo history
  // keeps, oldest dropped first; the newest is always kept.
  static constexpr std::size_t kUndoBytes = 32u << 20;

  InputList(Store& store, const TimeBase& time, SourceManager& sources);

  // Called after every change of the list (the engine's `inputsChanged`).
  void setOnListChanged(std::function<void()> fn) { onListChanged_ = std::move(fn); }
  // Called with the key of an input that `replace` put in place of another.
  void setOnReplaced(std::function<void(const std::string&)> fn) { onReplaced_ = std::move(fn); }

  // The inputs remote callers' edits may have standing at once: each of
  // them costs every later call and every state document a share, so past
  // this many a remote caller adds, copies and brings back none (the
  // operator's edits are not held to it).
  static constexpr std::size_t kMaxRemoteInputs = 100;

  // As many inputs as a preset may hold (app/preset_document.h): a list
  // that holds them adds, copies and brings back none, so every show saved
  // opens again. For a remote caller's edit also true once remote callers
  // have kMaxRemoteInputs inputs standing.
  bool full() const;
  // Why full() holds: "Too many inputs: a production holds at most 1000",
  // or the remote callers' bound.
  std::string fullText() const;
  // The inputs of the production that remote callers' edits added (or put
  // in place of another) and that stand now.
  std::size_t remoteInputs() const;

  // Appends a new input (the Preview and Active when there is none yet);
  // returns the stored input, or null when the list is full. A "Blank"
  // added here is the operator's own.
  InputState* add(const std::string& type, const InputSource& source, const std::string& title,
                  const std::function<void(InputState&)>& customise = {});
  // Puts a new input in place of the input with the key: same key, number
  // and place; with `keepSettings` it keeps the old input's set-up (picture,
  // layers, triggers, audio strip ...). The source is rebuilt.
  void replace(const std::string& key, const std::string& type, const InputSource& source,
               const std::string& title, const std::function<void(InputState&)>& customise,
               bool keepSettings);
  // Removes the input and clears every reference to it that makes it show
  // (layers, mixes, Preview and Active, overlays, dynamic slots); triggers,
  // list items and shortcuts keep the key. The input joins the undo history.
  void remove(const std::string& key);
  // Brings back the most recently removed input at its old number (under a
  // new key when its key is in use again). Cleared references stay cleared.
  void undoRemove();
  // Moves the input to a 1-based position: 0 or less is first, beyond the
  // end is last. Emits `inputsChanged` even when nothing moved. False when
  // the input is not in the list or stands at that place already: the
  // production is left as it was then.
  bool move(const std::string& key, std::int32_t position);
  // Appends a virtual copy that shows the input's origin.
  void duplicate(const std::string& key);
  // The input a virtual copy shows, else the key itself.
  std::string originOf(const std::string& key) const;

  // The title a new input of the type gets when none is given.
  std::string defaultTitle(const std::string& type, const InputSource& source) const;
  // The title state of a new title input.
  TitleState newTitleState(const std::string& templateId) const;
  // The complete state of a new input (not stored).
  InputState makeInput(const std::string& type, const InputSource& source, const std::string& title,
                       const std::function<void(InputState&)>& customise, int number) const;

 private:
  void announce();
  // Counts the input as a remote caller's when a remote caller's edit made it.
  void noteAuthor(const std::string& key);

  Store& store_;
  const TimeBase& time_;
  SourceManager& sources_;
  std::function<void()> onListChanged_;
  std::function<void(const std::string&)> onReplaced_;
  // The bytes of each entry of the undo history, while it lines up with it.
  std::vector<std::size_t> undoBytes_;
  // The keys of the inputs remote callers' edits made in this run; those
  // no longer in the production are left out when counted.
  mutable std::unordered_set<std::string> remoteKeys_;
};

}  // namespace brv
