// The rundown object: loading, following the store and editing.
#include "show/rundown/rundown.h"

#include <any>
#include <cmath>
#include <utility>

#include "app/background_free.h"
#include "app/blobs_read_ahead.h"
#include "app/module_ext.h"
#include "app/preset_document.h"
#include "app/presets.h"
#include "app/store.h"
#include "engine/engine.h"
#include "show/rundown/rundown_import.h"
#include "state/blob_rows.h"

namespace brv::show {

namespace {
const std::string kKey = kRundownBlobKey;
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
  // A preset read ahead of its open has its rundown read with it.
  setBlobReader(kKey, [](const nlohmann::json& blob) { return std::any(rundownFromJson(blob)); });
  load();
  connect(&Presets::get(), &Presets::loaded, this, &Rundown::load, Qt::UniqueConnection);
  // Run-time notices of the frame loop never touch the stored rundown.
  connect(&Store::get(), &Store::changed, this, &Rundown::onStoreChanged, Qt::UniqueConnection);
  tickTimer_.start();
}

void Rundown::shutdown() {
  tickTimer_.stop();
  pending_.clear();
  removeBlobReader(kKey);
  // A call still waiting for its caller's turn goes with the engine.
  life_ = std::make_shared<char>();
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
  // Read where it lies, or taken as it was read ahead of the open: a long
  // rundown's blob is not copied. The rundown it replaces is freed on a
  // worker.
  const nlohmann::json& blob = presetExtRef(kKey);
  std::any ahead = takeBlobRead(kKey, blob);
  freeValueInBackground(std::exchange(data, ahead.has_value()
                                                ? std::any_cast<RundownData>(std::move(ahead))
                                                : rundownFromJson(blob)));
  ++dataRevision_;
  stamp_ = presetExtStamp(kKey);
  resetLive();
  Q_EMIT dataChanged();
  Q_EMIT liveChanged();
}

void Rundown::onStoreChanged(const StoreChange& change) {
  if (!change.runTimeOnly()) syncFromStore();
}

void Rundown::syncFromStore() {
  // Every change of the show comes here: the blob is read again only when
  // its stamp tells of another writer's blob, never compared member by member.
  const ExtStamp stamp = presetExtStamp(kKey);
  if (stamp == stamp_) return;
  stamp_ = stamp;
  RundownData next = rundownFromJsonAsStored(presetExtRef(kKey));
  // Segments stored without an id keep the ids the rundown gave them, so a
  // blob that says what the rundown holds changes nothing.
  std::vector<std::size_t> unnamed;
  for (std::size_t i = 0; i < next.segments.size(); ++i)
    if (next.segments[i].id.empty()) {
      unnamed.push_back(i);
      if (i < data.segments.size()) next.segments[i].id = data.segments[i].id;
    }
  if (next == data) return;
  for (const std::size_t i : unnamed) next.segments[i].id = newId();
  takeData(std::move(next));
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
  install(std::move(next));
}

void Rundown::takeData(RundownData next) {
  RundownData replaced = std::exchange(data, std::move(next));
  if (replaced.segments.size() >= kFreedHere) freeValueInBackground(std::move(replaced));
  ++dataRevision_;
}

void Rundown::install(RundownData next, nlohmann::json::array_t&& built, std::size_t builtFrom) {
  takeData(std::move(next));
  if (!currentId.empty() && indexOf(currentId) < 0) currentId.clear();
  // The stored form is written where it lies, changed only where the data
  // changed; the stamp of this write tells the rundown's own blob from
  // another writer's.
  // The rows it really changed are recorded with the write, so the way
  // back copies only the parts of the rundown that hold them.
  Store::get().update(
      [this, &built, builtFrom](ProductionState& p) {
        writeBlobRows(p.ext, kKey, "segments", [&](nlohmann::json& blob, BlobRows& rows) {
          storeInto(blob, data, std::move(built), builtFrom, &rows);
        });
      },
      true);
  stamp_ = presetExtStamp(kKey);
  Q_EMIT dataChanged();
}

bool Rundown::installImport(RundownImport&& imported, QString* error, std::size_t* kept) {
  if (kept) *kept = 0;
  if (!imported.error.isEmpty()) {
    if (error) *error = imported.error;
    return false;
  }
  if (!imported.append) reset();
  if (kept) *kept = imported.kept;
  install(std::move(imported.next), std::move(imported.built), imported.builtFrom);
  return true;
}

int Rundown::indexOf(const std::string& id) const {
  for (std::size_t i = 0; i < data.segments.size(); ++i)
    if (data.segments[i].id == id) return static_cast<int>(i);
  return -1;
}

}  // namespace brv::show
