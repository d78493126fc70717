/*
 * Edits the production's list of inputs and keeps its numbering, references and undo history
 * consistent. An edit first checks its key or the limits and prepares the new state outside the
 * store, then commits it in a single store update and announces it afterwards, so listeners see
 * the finished list. Two pieces of bookkeeping live beside the store: the author keys behind the
 * remote limit, and the byte sizes that run parallel to the removed inputs. Numbers are positions
 * counted from 1, so code that inserts or erases in the middle must renumber before its update
 * ends.
 */
#include "engine/inputs/input_list.h"

#include <algorithm>
#include <utility>

#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/preset_document.h"
#include "app/store.h"
#include "engine/sources/source_manager.h"
#include "state/defaults.h"
#include "state/input_origin.h"
#include "state/json_map.h"

namespace brv {

namespace {

void clearIfEqual(std::optional<std::string>& field, const std::string& key) {
  if (field && *field == key) field.reset();
}

// Clears every reference that makes the input with the key show somewhere.
void clearReferences(ProductionState& p, const std::string& key) {
  for (InputState& in : p.inputs) {
    for (LayerState& layer : in.layers) clearIfEqual(layer.input, key);
    if (in.mix) {
      clearIfEqual(in.mix->preview, key);
      clearIfEqual(in.mix->active, key);
    }
  }
  clearIfEqual(p.preview, key);
  clearIfEqual(p.active, key);
  for (OverlayState& overlay : p.overlays) {
    // The phase goes off together with the input, so no overlay is left running with nothing to
    // show. An overlay showing another input keeps its phase.
    if (overlay.input && *overlay.input == key) {
      overlay.input.reset();
      overlay.phase = "off";
    }
    clearIfEqual(overlay.lastInput, key);
  }
  for (auto& slot : p.dynamic.input) clearIfEqual(slot, key);
}

// Serialises the whole input just to measure it, which is why the sizes of the undo history are
// cached in undoBytes_.
std::size_t inputBytes(const InputState& input) {
  json j;
  to_json(j, input);
  return dumpJson(j, -1).size();
}

// Copies the operator's set-up of an input onto its replacement.
void keepSettings(const InputState& old, InputState& s) {
  // Fields missing from this list, such as the title and source, stay as makeInput set them. A new
  // set-up field has to be added here to survive a replace.
  s.category = old.category;
  s.aspect = old.aspect;
  s.mouseClickAction = old.mouseClickAction;
  s.goAction = old.goAction;
  s.goShortcut = old.goShortcut;
  s.sharpen = old.sharpen;
  s.mirror = old.mirror;
  s.flattenLayers = old.flattenLayers;
  s.collapsed = old.collapsed;
  s.colourAdjust = old.colourAdjust;
  s.colourKey = old.colourKey;
  s.colourCorrection = old.colourCorrection;
  s.effects = old.effects;
  s.positionMain = old.positionMain;
  s.layers = old.layers;
  s.triggers = old.triggers;
  s.audio = old.audio;
  s.tallyNumber = old.tallyNumber;
  s.comPort = old.comPort;
  s.ptz = old.ptz;
  s.filters = old.filters;
  s.frameDelay = old.frameDelay;
}

// The list index for a 1-based position in a list of `size` entries.
std::size_t insertIndex(std::int64_t position, std::size_t size) {
  // In a list of 5, position 3 gives index 2 and position 9 gives 5, the end. Testing for zero and
  // below first keeps the unsigned cast from wrapping.
  if (position <= 0) return 0;
  return std::min(static_cast<std::size_t>(position - 1), size);
}

}  // namespace

InputList::InputList(Store& store, const TimeBase& time, SourceManager& sources)
    : store_(store), time_(time), sources_(sources) {}

bool InputList::full() const {
  if (store_.production.inputs.size() >= kMaxPresetInputs) return true;
  return remoteEditing() && remoteInputs() >= kMaxRemoteInputs;
}

std::string InputList::fullText() const {
  // Tests the limits in the same order as full(), so the text names the one that applied.
  if (store_.production.inputs.size() < kMaxPresetInputs && remoteEditing())
    return "Too many inputs: remote callers may have at most " + std::to_string(kMaxRemoteInputs) +
           " inputs of theirs in the production";
  return "Too many inputs: a production holds at most " + std::to_string(kMaxPresetInputs);
}

std::size_t InputList::remoteInputs() const {
  // Counting also prunes: the keys found standing replace the old set, so it can't grow with
  // inputs long gone. An input that matches both by key and by source counts once.
  std::unordered_set<std::string> standing;
  std::size_t count = 0;
  for (const InputState& in : std::as_const(store_.production.inputs)) {
    const bool made = remoteKeys_.count(in.key) > 0;
    if (made) standing.insert(in.key);
    // An input a remote caller added in an earlier run says so in its source.
    if (made || inputOrigin(in.source).remote()) ++count;
  }
  remoteKeys_ = std::move(standing);
  return count;
}

void InputList::noteAuthor(const std::string& key) {
  if (remoteEditing()) remoteKeys_.insert(key);
}

void InputList::announce() {
  if (onListChanged_) onListChanged_();
}

InputState* InputList::add(const std::string& type, const InputSource& source,
                           const std::string& title,
                           const std::function<void(InputState&)>& customise) {
  BRV_GUI_THREAD_ONLY();
  if (full()) {
    qWarning("%s", fullText().c_str());
    return nullptr;
  }
  const int number = static_cast<int>(store_.production.inputs.size()) + 1;
  InputState s = makeInput(type, source, title, customise, number);
  s.userBlank = type == "Blank";
  // Taken before `s` is moved into the list, because the key is still needed afterwards.
  const std::string key = s.key;
  noteAuthor(key);
  store_.update(
      [&](ProductionState& p) {
        p.inputs.push_back(std::move(s));
        // The first input of an empty production becomes both Preview and Active; later ones leave
        // these alone.
        if (!p.preview) p.preview = key;
        if (!p.active) p.active = key;
      },
      true);
  announce();
  return store_.input(key);
}

void InputList::replace(const std::string& keyRef, const std::string& type,
                        const InputSource& source, const std::string& title,
                        const std::function<void(InputState&)>& customise, bool keep) {
  BRV_GUI_THREAD_ONLY();
  const std::string key = keyRef;  // the caller's text may live in the list
  const InputState* old = std::as_const(store_).input(key);
  if (!old) return;
  InputState s = makeInput(type, source, title, customise, old->number);
  s.key = key;
  // Must run before the update, which overwrites the entry that `old` points to.
  if (keep) keepSettings(*old, s);
  noteAuthor(key);
  store_.update(
      [&](ProductionState& p) {
        for (InputState& in : p.inputs)
          if (in.key == key) {
            in = std::move(s);
            // `s` has been moved from, so the loop must not assign it a second time.
            break;
          }
      },
      true);
  // A rebuild even when the new signature equals the old one.
  sources_.reload(key);
  if (onReplaced_) onReplaced_(key);
  announce();
}

void InputList::remove(const std::string& keyRef) {
  BRV_GUI_THREAD_ONLY();
  const std::string key = keyRef;  // the caller's text may live in the list
  const InputState* found = std::as_const(store_).input(key);
  if (!found) return;
  InputState copy = *found;
  // The sizes are measured again when another production came meanwhile.
  const auto& removed = store_.production.ui.removedInputs;
  // Equal lengths are taken to mean that the sizes still belong to this history.
  if (undoBytes_.size() != removed.size()) {
    undoBytes_.clear();
    for (const InputState& in : removed) undoBytes_.push_back(inputBytes(in));
  }
  undoBytes_.push_back(inputBytes(copy));
  std::size_t total = 0;
  for (const std::size_t bytes : undoBytes_) total += bytes;
  // Drops from the oldest end until the total fits. Sizes of 20, 10 and 8 MiB make 38, over the
  // limit of 32, so the first goes and 18 remain. The second condition spares the newest entry
  // even when it alone is too large.
  std::size_t dropped = 0;
  while (total > kUndoBytes && dropped + 1 < undoBytes_.size()) total -= undoBytes_[dropped++];
  undoBytes_.erase(undoBytes_.begin(), undoBytes_.begin() + static_cast<std::ptrdiff_t>(dropped));
  store_.update(
      [&](ProductionState& p) {
        auto& history = p.ui.removedInputs;
        history.push_back(std::move(copy));
        // `dropped` was worked out with the new entry included, so the trim has to follow the push
        // to stay in line with undoBytes_.
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(dropped));
        p.inputs.eraseIf([&](const InputState& in) { return in.key == key; });
        // Writes only the entries whose number changed, so inputs ahead of the removed one are
        // left untouched.
        for (std::size_t i = 0; i < p.inputs.size(); ++i)
          if (p.inputs[i].number != static_cast<int>(i + 1))
            p.inputs.write(i).number = static_cast<int>(i + 1);
        clearReferences(p, key);
      },
      true);
  announce();
}

void InputList::undoRemove() {
  BRV_GUI_THREAD_ONLY();
  if (store_.production.ui.removedInputs.empty()) return;
  if (full()) {
    qWarning("%s", fullText().c_str());
    return;
  }
  InputState r = store_.production.ui.removedInputs.back();
  const bool keyInUse = std::as_const(store_).input(r.key) != nullptr;
  store_.update(
      [&](ProductionState& p) {
        p.ui.removedInputs.pop_back();
        // Pops a size only if the two lists lined up before the history shrank; otherwise the next
        // remove measures them again.
        if (undoBytes_.size() == p.ui.removedInputs.size() + 1) undoBytes_.pop_back();
        if (keyInUse) r.key = uid();
        noteAuthor(r.key);
        // The old number may lie past the end by now: number 9 with 5 inputs standing goes last.
        // The loop below then renumbers the list.
        const std::size_t at = insertIndex(r.number, p.inputs.size());
        p.inputs.insert(p.inputs.begin() + static_cast<std::ptrdiff_t>(at), std::move(r));
        for (std::size_t i = 0; i < p.inputs.size(); ++i)
          p.inputs[i].number = static_cast<int>(i + 1);
      },
      true);
  announce();
}

bool InputList::move(const std::string& keyRef, std::int32_t position) {
  BRV_GUI_THREAD_ONLY();
  const std::string key = keyRef;  // the caller's text may live in the list
  const int from = store_.indexOf(key);
  const std::size_t count = std::as_const(store_).production.inputs.size();
  // The place is worked out for a list without the moving input, hence `count - 1`: the last of 5
  // sent to position 9 maps to index 4, where it already stands. The missing key is tested first,
  // so an empty list never reaches the subtraction.
  if (from < 0 || insertIndex(position, count - 1) == static_cast<std::size_t>(from)) {
    announce();
    return false;
  }
  store_.update(
      [&](ProductionState& p) {
        const int i = store_.indexOf(key);
        if (i < 0) return;
        InputState moving = std::move(p.inputs[static_cast<std::size_t>(i)]);
        p.inputs.erase(p.inputs.begin() + i);
        // Computed after the erase, so the position means the place in the finished list: input 2
        // of 5 sent to 4 lands at index 3 of the remaining four.
        const std::size_t at = insertIndex(position, p.inputs.size());
        p.inputs.insert(p.inputs.begin() + static_cast<std::ptrdiff_t>(at), std::move(moving));
        for (std::size_t n = 0; n < p.inputs.size(); ++n)
          p.inputs[n].number = static_cast<int>(n + 1);
      },
      true);
  announce();
  return true;
}

void InputList::duplicate(const std::string& keyRef) {
  BRV_GUI_THREAD_ONLY();
  const std::string key = keyRef;  // the caller's text may live in the list
  const InputState* old = std::as_const(store_).input(key);
  if (!old) return;
  if (full()) {
    qWarning("%s", fullText().c_str());
    return;
  }
  InputState d = *old;
  d.key = uid();
  d.number = static_cast<int>(store_.production.inputs.size()) + 1;
  d.error.reset();
  // A copy of a copy links to the first input, not to the copy, so chains don't build up. If that
  // input is gone, the new copy keeps the stale key and takes its title from the copied input.
  const InputState* origin =
      old->virtualOf.empty() ? old : std::as_const(store_).input(old->virtualOf);
  if (origin) d.virtualOf = origin->key;
  d.title = "Virtual - " + (origin ? origin->title : old->title);
  d.hasAudio = false;
  noteAuthor(d.key);
  store_.update([&](ProductionState& p) { p.inputs.push_back(std::move(d)); }, true);
  announce();
}

std::string InputList::originOf(const std::string& key) const {
  BRV_GUI_THREAD_ONLY();
  const InputState* in = std::as_const(store_).input(key);
  // Follows one link only, and a copy whose origin has been removed answers with its own key.
  if (in && !in->virtualOf.empty() && std::as_const(store_).input(in->virtualOf))
    return in->virtualOf;
  return key;
}

}  // namespace brv
