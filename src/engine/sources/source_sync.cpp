// Keeping one live source per input: building, rebuilding, updating and
// destroying sources as the production changes, and the callbacks through
// which sources report back from their own threads.
#include <QMetaObject>
#include <QtGlobal>
#include <exception>
#include <set>
#include <utility>

#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/queued_call.h"
#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/engine_devices.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "state/vocab/input_types.h"

namespace brv {

namespace {

void applyInfoTo(InputState& in, const SourceInfo& info) {
  if (info.duration) in.duration = *info.duration;
  if (info.width != 0) {
    in.width = info.width;
    if (info.height != 0) in.height = info.height;
  }
  if (info.fps > 0) in.fps = info.fps;
  if (info.interlaced) {
    // Deinterlacing follows a change of the picture's kind; a repeated
    // report leaves the operator's choice alone.
    if (*info.interlaced != in.interlaced) in.deinterlace = *info.interlaced;
    in.interlaced = *info.interlaced;
  }
  if (info.audioChannels) in.audioSourceChannels = *info.audioChannels;
  if (info.error)
    in.error = *info.error;
  else if (info.clearError)
    in.error.reset();
  if (info.hasAudio && inputTypeHas(in.type, SourceCap::ReportsSound)) in.hasAudio = *info.hasAudio;
  if (in.type == "List") in.hasAudio = true;
}

}  // namespace

SourceManager::SourceManager(Store& store, const EngineDevices& devices, SourceRegistry& types,
                             QObject& context)
    : store_(store), devices_(devices), types_(types), context_(context) {}

SourceManager::~SourceManager() = default;

void SourceManager::soundChanged() {
  // A sync that builds a thousand sources rebuilds the mix once, not once
  // per source (each rebuild walks every input).
  if (syncing_) {
    soundDuringSync_ = true;
    return;
  }
  if (onSoundChanged_) onSoundChanged_();
}

Source* SourceManager::ownSource(const std::string& key) const {
  auto it = sources_.find(key);
  return it != sources_.end() ? it->second.get() : nullptr;
}

void SourceManager::markClockSource(const std::string& key) {
  clockSource_ = key;
  for (const auto& [k, s] : sources_)
    if (s) s->clockSource.store(!clockSource_.empty() && k == clockSource_);
}

Source* SourceManager::source(const std::string& key) const {
  if (auto it = sources_.find(key); it != sources_.end()) return it->second.get();
  if (const InputState* in = std::as_const(store_).input(key); in && !in->virtualOf.empty())
    if (auto it = sources_.find(in->virtualOf); it != sources_.end()) return it->second.get();
  return nullptr;
}

void SourceManager::sync() {
  BRV_GUI_THREAD_ONLY();
  if (!devices_.compositor || syncing_) return;
  syncing_ = true;
  soundDuringSync_ = false;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{syncing_};

  std::set<std::string> seen;
  // Indexed, and read again each time: building a source must not leave a
  // reference into a list that has since changed. Read through the const
  // list, which gives no input a new revision.
  for (std::size_t i = 0; i < store_.production.inputs.size(); ++i) {
    const InputState& in = std::as_const(store_.production.inputs)[i];
    seen.insert(in.key);
    const bool isVirtual = !in.virtualOf.empty();
    std::string sig = isVirtual ? "virtual:" + in.virtualOf : knownSignature(in);
    auto it = signatures_.find(in.key);
    if (it == signatures_.end() || it->second != sig) {
      // Stored first, so an input whose source cannot be built is not tried
      // again until its signature changes or it is reloaded.
      const bool firstBuild = it == signatures_.end();
      signatures_[in.key] = std::move(sig);
      const std::string key = in.key;
      holdLastPicture(key, in);
      disposeSource(key, false);
      if (!isVirtual) {
        createSource(in);
        if (firstBuild) resumeAtPosition(in);
      }
      bindHeldPicture(key);
    } else if (!isVirtual) {
      if (auto s = sources_.find(in.key); s != sources_.end() && s->second) s->second->apply(in);
    }
  }
  for (auto it = signatures_.begin(); it != signatures_.end();) {
    if (seen.count(it->first)) {
      ++it;
      continue;
    }
    const std::string key = it->first;
    disposeSource(key, true);
    it = signatures_.erase(it);
  }
  std::erase_if(signed_, [&seen](const auto& entry) { return !seen.count(entry.first); });
  syncing_ = false;
  if (std::exchange(soundDuringSync_, false)) soundChanged();
}

std::string SourceManager::knownSignature(const InputState& input) {
  if (input.list || input.gt) return signature(input);
  auto it = signed_.find(input.key);
  if (it != signed_.end() && it->second.type == input.type && it->second.source == input.source)
    return it->second.signature;
  std::string sig = signature(input);
  signed_[input.key] = {input.type, input.source, sig};
  return sig;
}

void SourceManager::createSource(const InputState& input) {
  std::unique_ptr<Source> built;
  try {
    built = buildSource(input);
  } catch (const std::exception& e) {
    qWarning("source: %s", e.what());
    return;
  } catch (...) {
    qWarning("source: unknown error");
    return;
  }
  if (!built) return;

  const std::string key = input.key;
  // The callbacks come from the source's threads; each posts its work to
  // the GUI thread with copies of its arguments.
  const std::uint64_t feed = built->feed->serial;
  built->onInfo = [this, key, feed](const SourceInfo& info) {
    queueCall(&context_, [this, key, feed, info] {
      if (info.error) releaseHeldPicture(key, feed);
      applySourceInfo(key, info);
      soundChanged();
    });
  };
  built->onCompleted = [this, key] {
    queueCall(&context_, [this, key] {
      if (onCompleted_) onCompleted_(key);
    });
  };
  built->onIndex = [this, key](int index) {
    queueCall(&context_, [this, key, index] { applySourceIndex(key, index); });
  };
  built->clockSource.store(!clockSource_.empty() && clockSource_ == key);
  built->hold.store(built->live() && input.state == "Paused" && input.hasVideo);

  Source* s = built.get();
  const bool loop = input.loop;
  const double rate = input.rate;
  const bool running = input.state == "Running";
  sources_[key] = SourcePtr(built.release());
  s->setLoop(loop);
  s->setRate(rate);
  s->start();
  if (running) s->play();
  // The new source's sound enters the mix.
  soundChanged();
}

void SourceManager::resumeAtPosition(const InputState& input) {
  // The first source of an input that a production brought (an opened
  // preset, the Last Preset) goes on from the position it was saved at; a
  // source rebuilt for a changed file starts that file afresh.
  if (input.position <= 0 || input.state == "Completed" ||
      !inputTypeHas(input.type, SourceCap::Playable))
    return;
  auto it = sources_.find(input.key);
  if (it == sources_.end() || !it->second || it->second->live()) return;
  it->second->seek(input.position);
}

void SourceManager::disposeSource(const std::string& key, bool notify) {
  if (auto it = sources_.find(key); it != sources_.end()) {
    SourcePtr doomed = std::move(it->second);
    sources_.erase(it);
    doomed.reset();  // stops the source's threads
  }
  if (!notify) return;
  // The input went: nothing of its pictures is drawn again.
  held_.erase(key);
  devices_.makeCurrent();
  if (devices_.compositor) devices_.compositor->disposeInput(key);
  if (devices_.audio) devices_.audio->dropMeters(key);
}

void SourceManager::reload(const std::string& key) {
  signatures_.erase(key);
  sync();
}

void SourceManager::disposeAll() {
  std::set<std::string> keys;
  for (const auto& [key, s] : sources_) keys.insert(key);
  for (const auto& [key, sig] : signatures_) keys.insert(key);
  for (const std::string& key : keys) disposeSource(key, true);
  signatures_.clear();
  signed_.clear();
  held_.clear();
}

void SourceManager::applySourceInfo(const std::string& key, const SourceInfo& info) {
  BRV_GUI_THREAD_ONLY();
  store_.update(
      [&](ProductionState& production) {
        // Only the input the source belongs to is reached for writing.
        ProductionInputs& inputs = production.inputs;
        for (std::size_t i = 0; i < inputs.size(); ++i)
          if (std::as_const(inputs)[i].key == key) {
            applyInfoTo(inputs.write(i), info);
            return;
          }
      },
      false);
}

void SourceManager::applySourceIndex(const std::string& key, int index) {
  BRV_GUI_THREAD_ONLY();
  const InputState* in = std::as_const(store_).input(key);
  if (!in || in->selectedIndex == index) return;
  // A list that advances by itself: nobody's edit.
  const UnattendedEdits nobody;
  store_.update(
      [&](ProductionState& production) {
        ProductionInputs& inputs = production.inputs;
        for (std::size_t i = 0; i < inputs.size(); ++i)
          if (std::as_const(inputs)[i].key == key) {
            inputs.write(i).selectedIndex = index;
            return;
          }
      },
      true);
}

}  // namespace brv

