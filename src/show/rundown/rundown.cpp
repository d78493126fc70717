// The rundown object: loading, following the store and editing.
#include "show/rundown/rundown.h"

#include <cmath>

#include "app/module_ext.h"
#include "app/presets.h"
#include "app/store.h"
#include "engine/engine.h"

namespace brv::show {

namespace {
const std::string kKey = "rundown";
}

Rundown& Rundown::get() {
  static Rundown* instance = new Rundown();  // lives until exit
  return *instance;
}

Rundown::Rundown() {
  tickTimer_.setTimerType(Qt::PreciseTimer);
  tickTimer_.setInterval(100);
  connect(&tickTimer_, &QTimer::timeout, this, [this] { tick(); });
}

void Rundown::init(Engine& engine) {
  engine_ = &engine;
  load();
  connect(&Presets::get(), &Presets::loaded, this, &Rundown::load, Qt::UniqueConnection);
  // Run-time notices of the frame loop never touch the stored rundown.
  connect(&Store::get(), &Store::changed, this, &Rundown::onStoreChanged, Qt::UniqueConnection);
  tickTimer_.start();
}

void Rundown::shutdown() {
  tickTimer_.stop();
  pending_.clear();
  disconnect(&Presets::get(), nullptr, this, nullptr);
  disconnect(&Store::get(), nullptr, this, nullptr);
  engine_ = nullptr;
}

std::int64_t Rundown::counter() const {
  return engine_ ? static_cast<std::int64_t>(std::floor(engine_->now())) : 0;
}

std::int64_t Rundown::ref() const { return running ? counter() : heldAtMs; }

QDateTime Rundown::wallNow() const {
  return engine_ ? QDateTime::fromMSecsSinceEpoch(engine_->wallMs()) : QDateTime::currentDateTime();
}

void Rundown::resetLive() {
  ++generation;
  finished = running = started = false;
  currentId.clear();
  playedMs.clear();
  startedAt.clear();
  extraMs = 0;
  error.clear();
  finishedAt = QDateTime();
  pending_.clear();
}

void Rundown::load() {
  const nlohmann::json stored = presetExt(kKey);
  data = rundownFromJson(stored);
  storedJson = stored;
  resetLive();
  Q_EMIT dataChanged();
  Q_EMIT liveChanged();
}

void Rundown::onStoreChanged(const StoreChange& change) {
  if (!change.runTimeOnly()) syncFromStore();
}

void Rundown::syncFromStore() {
  // Compared in place: every change of the show comes here, and a long
  // rundown's blob is not copied for each.
  const nlohmann::json& ext = Store::get().production.ext;
  const auto held = ext.is_object() ? ext.find(kKey) : ext.end();
  if (held == ext.end() ? storedJson.is_null() : *held == storedJson) return;
  const nlohmann::json stored = presetExt(kKey);
  data = rundownFromJson(stored);
  storedJson = stored;
  if (!currentId.empty() && indexOf(currentId) < 0) currentId.clear();
  Q_EMIT dataChanged();
  Q_EMIT liveChanged();
}

void Rundown::edit(const std::function<void(RundownData&)>& change) {
  // The change works on a copy, so one that throws leaves the data whole.
  RundownData copy = data;
  change(copy);
  commit(std::move(copy));
}

void Rundown::commit(RundownData next) {
  for (Segment& s : next.segments) {
    if (s.id.empty()) s.id = newId();
    if (!(s.duration >= 0)) s.duration = 0;
  }
  data = std::move(next);
  if (!currentId.empty() && indexOf(currentId) < 0) currentId.clear();
  // The production takes the stored form itself; the rundown keeps a copy
  // to tell its own writes from another writer's.
  nlohmann::json stored = toJson(data);
  storedJson = stored;
  setPresetExt(kKey, std::move(stored), true);
  Q_EMIT dataChanged();
}

int Rundown::indexOf(const std::string& id) const {
  for (std::size_t i = 0; i < data.segments.size(); ++i)
    if (data.segments[i].id == id) return static_cast<int>(i);
  return -1;
}

}  // namespace brv::show
