/*
 * An operation resolves its key with target, writes the change to the stored input and passes it
 * to the source that source finds, if there is one. The stored state therefore changes even when
 * no source exists yet. playPause, nextItem and previousItem only read the input and hand over to
 * pause, play or selectIndex, while restart also resets what InputChecks remembers.
 */
#include "engine/playback/playback.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/gui_thread.h"
#include "app/store.h"
#include "engine/playback/input_checks.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "state/vocab/input_types.h"

namespace brv {

namespace {

constexpr std::array<std::string_view, 9> kUnpausableTypes = {
    "NDI", "OMT", "Camera", "Syphon", "Desktop", "AudioInput", "Stream", "Browser", "VideoCall"};

}  // namespace

Playback::Playback(Store& store, SourceManager& sources, InputChecks& checks)
    : store_(store), sources_(sources), checks_(checks) {}

bool Playback::livePauseRefused(const std::string& type) {
  for (std::string_view t : kUnpausableTypes)
    if (t == type) return true;
  return false;
}

std::string Playback::target(const std::string& key) const {
  const InputState* in = std::as_const(store_).input(key);
  // A copy whose origin is no longer in the store falls through and acts on itself.
  if (in && !in->virtualOf.empty() && std::as_const(store_).input(in->virtualOf))
    return in->virtualOf;
  return key;
}

std::string Playback::originOf(const std::string& key) const { return target(key); }

Source* Playback::source(const std::string& key) const {
  // The input's own source wins, even for a virtual copy; the origin's is only the fallback.
  // Callers that already went through target may take a second step here: if A copies B and B
  // copies C, target(A) is B, and source(B) gives C's source when B has none.
  if (Source* own = sources_.ownSource(key)) return own;
  const InputState* in = std::as_const(store_).input(key);
  if (in && !in->virtualOf.empty() && in->virtualOf != key) return sources_.ownSource(in->virtualOf);
  return nullptr;
}

void Playback::play(const std::string& requested) {
  BRV_GUI_THREAD_ONLY();
  const std::string key = target(requested);
  if (std::as_const(store_).input(key)) {
    store_.updateInput(
        key,
        [](InputState& in) {
          in.state = "Running";
          if (in.gt) in.gt->animating = true;
        },
        false);
  }
  if (Source* s = source(key)) s->play();
}

void Playback::pause(const std::string& requested) {
  BRV_GUI_THREAD_ONLY();
  const std::string key = target(requested);
  const InputState* in = std::as_const(store_).input(key);
  if (!in || livePauseRefused(in->type)) return;
  Source* s = source(key);
  // Both refusals come before the store is written, so an input that cannot pause is never marked
  // "Paused".
  if (s && s->live()) return;
  store_.updateInput(key, [](InputState& input) { input.state = "Paused"; }, false);
  if (s) s->pause();
}

void Playback::playPause(const std::string& key) {
  const InputState* in = std::as_const(store_).input(key);
  if (!in) return;
  if (in->state == "Running")
    pause(key);
  else
    play(key);
}

void Playback::restart(const std::string& requested) {
  BRV_GUI_THREAD_ONLY();
  const std::string key = target(requested);
  const InputState* in = std::as_const(store_).input(key);
  if (!in) return;
  // These types start over at their first item, so the selection goes back to 0 before the source
  // restarts.
  if (in->type == "PowerPoint" || in->type == "PDF" || in->type == "Photos") selectIndex(key, 0);
  if (Source* s = source(key)) s->restart();
  // Without this the old, later position would remain as the previous one, and the times before it
  // would not fire on the new pass.
  checks_.forgetPosition(key);
  store_.updateInput(
      key,
      [](InputState& input) {
        // A negative in mark counts as the start: -1 gives 0, while 2500 stays 2500.
        input.position = std::max(input.markIn, 0.0);
        // Only "Completed" changes; a running input goes on running from the new position.
        if (input.state == "Completed") input.state = "Paused";
      },
      false);
}

void Playback::selectIndex(const std::string& requested, int index) {
  BRV_GUI_THREAD_ONLY();
  const std::string key = target(requested);
  const InputState* in = std::as_const(store_).input(key);
  if (!in) return;
  // The items of a source that follows the input's list in place are the
  // state's; the source takes an edit at the next frame step, so until then
  // it may count fewer or more. It is told only when it holds as many:
  // otherwise it finds the selection with the edit.
  Source* s = source(key);
  const int sourceCount = s ? s->itemCount() : 0;
  // Without a source, an input of a type that does not follow its list has n = 0, and the index is
  // then stored as given.
  const int n = inputTypeHas(in->type, SourceCap::FollowsList) && in->list
                    ? static_cast<int>(in->list->items.size())
                    : sourceCount;
  // The remainder of a negative index is negative in C++, so n is added and the remainder taken
  // again: with n = 5, -1 becomes 4 and 5 becomes 0.
  if (n > 0) index = ((index % n) + n) % n;
  // With 6 items in the list and 5 in the source, only the stored index changes for now.
  if (s && sourceCount == n) s->selectIndex(index);
  store_.updateInput(key, [index](InputState& in) { in.selectedIndex = index; }, true);
}

void Playback::seek(const std::string& requested, double positionMs) {
  BRV_GUI_THREAD_ONLY();
  const std::string key = target(requested);
  // The position goes to the source and the store as given, with no limit to the clip's length.
  if (Source* s = source(key)) s->seek(positionMs);
  if (std::as_const(store_).input(key))
    store_.updateInput(key, [positionMs](InputState& in) { in.position = positionMs; }, false);
}

// The stored flag matters beyond the source: Triggers::completed reads it to decide whether an
// ended input becomes "Completed".
void Playback::setLoop(const std::string& requested, bool on) {
  BRV_GUI_THREAD_ONLY();
  const std::string key = target(requested);
  if (std::as_const(store_).input(key))
    store_.updateInput(
        key, [on](InputState& in) { in.loop = on; }, true);
  if (Source* s = source(key)) s->setLoop(on);
}

void Playback::setRate(const std::string& requested, double rate) {
  BRV_GUI_THREAD_ONLY();
  const std::string key = target(requested);
  if (std::as_const(store_).input(key))
    store_.updateInput(
        key, [rate](InputState& in) { in.rate = rate; }, true);
  if (Source* s = source(key)) s->setRate(rate);
}

// May step past the last item; selectIndex does the wrapping.
void Playback::nextItem(const std::string& key) {
  if (const InputState* in = std::as_const(store_).input(key))
    selectIndex(key, in->selectedIndex + 1);
}

void Playback::previousItem(const std::string& key) {
  if (const InputState* in = std::as_const(store_).input(key))
    selectIndex(key, in->selectedIndex - 1);
}

}  // namespace brv
