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
}  // namespace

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
  setBlobReader(kKey, [](const nlohmann::json& blob) { return std::any(readRundown(blob)); });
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
  // worker. A blob that is exactly the stored form of what was read counts
  // as the rundown's own last write.
  const nlohmann::json& blob = presetExtRef(kKey);
  std::any ahead = takeBlobRead(kKey, blob);
  RundownRead read =
      ahead.has_value() ? std::any_cast<RundownRead>(std::move(ahead)) : readRundown(blob);
  freeValueInBackground(std::exchange(data, std::move(read.data)));
  ++dataRevision_;
  stamp_ = presetExtStamp(kKey);
  written_ = read.storedForm ? stamp_ : ExtStamp{};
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
  written_ = {};
  bool storedForm = false;
  RundownData next = rundownFromJsonAsStored(presetExtRef(kKey), &storedForm);
  // Segments stored without an id keep the ids the rundown gave them, so a
  // blob that says what the rundown holds changes nothing.
  std::vector<std::size_t> unnamed;
  for (std::size_t i = 0; i < next.segments.size(); ++i)
    if (next.segments[i].id.empty()) {
      unnamed.push_back(i);
      if (i < data.segments.size()) next.segments[i].id = data.segments[i].id;
    }
  // A blob that is exactly the stored form of what was read counts as the
  // rundown's own last write: the next edit writes only its rows over it.
  // One with rows given ids here is not what the rundown would write.
  const bool own = storedForm && unnamed.empty();
  if (next == data) {
    // Equal as records, the blob may still hold a zero of the other sign
    // or another remote surface: the data read is taken, so that the blob
    // is the stored form of the data.
    if (own) {
      takeData(std::move(next));
      written_ = stamp;
    }
    return;
  }
  for (const std::size_t i : unnamed) next.segments[i].id = newId();
  takeData(std::move(next));
  if (own) written_ = stamp;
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
  for (Segment& s : next.segments) normalise(s);
  install(std::move(next));
}

void Rundown::normalise(Segment& s) {
  if (s.id.empty()) s.id = newId();
  if (!(s.duration >= 0)) s.duration = 0;
}

void Rundown::editSegments(const std::string& id, const std::function<void(Segment&)>& change) {
  // Each segment changes on a copy, so one that throws leaves the data whole.
  std::vector<std::pair<std::size_t, Segment>> changed;
  for (std::size_t i = 0; i < data.segments.size(); ++i)
    if (data.segments[i].id == id) {
      Segment s = data.segments[i];
      change(s);
      normalise(s);
      changed.emplace_back(i, std::move(s));
    }
  for (auto& [i, s] : changed) data.segments[i] = std::move(s);
  writeRows([&changed, this](nlohmann::json& blob, BlobRows& rows) {
    for (const auto& c : changed) storeSplice(blob, data, c.first, 1, 1, &rows);
  });
}

void Rundown::splice(std::size_t at, std::size_t count, std::vector<Segment> inserted) {
  at = std::min(at, data.segments.size());
  count = std::min(count, data.segments.size() - at);
  for (Segment& s : inserted) normalise(s);
  const std::size_t both = std::min(count, inserted.size());
  const auto first = data.segments.begin() + static_cast<std::ptrdiff_t>(at);
  std::move(inserted.begin(), inserted.begin() + static_cast<std::ptrdiff_t>(both), first);
  if (count > both)
    data.segments.erase(first + static_cast<std::ptrdiff_t>(both),
                        first + static_cast<std::ptrdiff_t>(count));
  else
    data.segments.insert(
        first + static_cast<std::ptrdiff_t>(both),
        std::make_move_iterator(inserted.begin() + static_cast<std::ptrdiff_t>(both)),
        std::make_move_iterator(inserted.end()));
  const std::size_t added = inserted.size();
  writeRows([&](nlohmann::json& blob, BlobRows& rows) {
    storeSplice(blob, data, at, count, added, &rows);
  });
}

void Rundown::removeSegments(const std::string& id) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < data.segments.size(); ++i)
    if (data.segments[i].id == id) found.push_back(i);
  if (found.empty()) return;
  // From the last, so each removal leaves the places of those before it.
  for (auto at = found.rbegin(); at != found.rend(); ++at)
    data.segments.erase(data.segments.begin() + static_cast<std::ptrdiff_t>(*at));
  // One row is erased from the stored rows; rows of an id given twice are
  // written over whole.
  writeRows([&found, this](nlohmann::json& blob, BlobRows& rows) {
    if (found.size() == 1)
      storeSplice(blob, data, found.front(), 1, 0, &rows);
    else
      storeInto(blob, data, {}, 0, &rows);
  });
}

void Rundown::setTitle(const std::string& title) {
  data.title = title;
  writeRows(
      [this](nlohmann::json& blob, BlobRows& rows) { storeSplice(blob, data, 0, 0, 0, &rows); });
}

void Rundown::writeRows(const std::function<void(nlohmann::json&, BlobRows&)>& write,
                        nlohmann::json::array_t&& built, std::size_t builtFrom) {
  // While the blob is still the rundown's own last write, it holds the
  // stored form of the data before the change exactly, and `write` writes
  // the rows that changed; any other blob is written over whole, changed
  // only where it differs, taking rows from `built` (see storeInto). Either
  // way the stamp of this write tells the rundown's own blob from another
  // writer's, and the rows really changed are recorded with it, so the way
  // back copies only the parts of the rundown that hold them.
  const bool own = built.empty() && ownBlob();
  ++dataRevision_;
  if (!currentId.empty() && indexOf(currentId) < 0) currentId.clear();
  Store::get().update(
      [&](ProductionState& p) {
        writeBlobRows(p.ext, kKey, "segments", [&](nlohmann::json& blob, BlobRows& rows) {
          if (own)
            write(blob, rows);
          else
            storeInto(blob, data, std::move(built), builtFrom, &rows);
        });
      },
      true);
  stamp_ = written_ = presetExtStamp(kKey);
  Q_EMIT dataChanged();
}

bool Rundown::ownBlob() const { return written_.revision != 0 && presetExtStamp(kKey) == written_; }

void Rundown::takeData(RundownData next) {
  RundownData replaced = std::exchange(data, std::move(next));
  if (replaced.segments.size() >= kFreedHere) freeValueInBackground(std::move(replaced));
  ++dataRevision_;
}

void Rundown::install(RundownData next, nlohmann::json::array_t&& built, std::size_t builtFrom) {
  // The rows the data changed in are told by comparing the segments, far
  // cheaper than comparing their stored forms.
  RundownData replaced = std::exchange(data, std::move(next));
  writeRows([&replaced, this](nlohmann::json& blob,
                              BlobRows& rows) { storeChanges(blob, replaced, data, &rows); },
            std::move(built), builtFrom);
  if (replaced.segments.size() >= kFreedHere) freeValueInBackground(std::move(replaced));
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

int Rundown::currentIndex() const {
  // Every change of the data moves its revision on; the row and length
  // checks also catch a change made to the data directly.
  CurrentAt& at = currentAt_;
  if (at.valid && at.revision == dataRevision_ && at.rows == data.segments.size() &&
      at.id == currentId &&
      (at.index < 0 || data.segments[static_cast<std::size_t>(at.index)].id == currentId))
    return at.index;
  ++currentSearches_;
  at = {dataRevision_, data.segments.size(), currentId, indexOf(currentId), true};
  return at.index;
}

int Rundown::indexOf(const std::string& id) const {
  for (std::size_t i = 0; i < data.segments.size(); ++i)
    if (data.segments[i].id == id) return static_cast<int>(i);
  return -1;
}

}  // namespace brv::show
