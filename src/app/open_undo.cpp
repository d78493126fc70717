#include "app/open_undo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "app/background_free.h"
#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/queued_call.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "state/held_bytes.h"

namespace brv {

namespace {

// What stood in a production's preset file: its size and time, or nothing.
struct FileMark {
  bool there = false;
  qint64 size = 0;
  qint64 modifiedMs = 0;
  bool operator==(const FileMark&) const = default;
};

FileMark markOf(const ProductionState& production) {
  FileMark mark;
  if (!production.presetPath || production.presetPath->empty()) return mark;
  const QFileInfo file(QString::fromStdString(*production.presetPath));
  if (!file.isFile()) return mark;
  return {true, file.size(), file.lastModified().toMSecsSinceEpoch()};
}

// The size of a kept production's module blobs, measured on the freeing
// thread, or here by the first who needs it sooner.
struct BlobsMeasure {
  std::mutex mutex;
  std::optional<std::size_t> bytes;
};

struct Replaced {
  // As it was on air, its whole addresses on the shelf; shared with the
  // listeners' writers, so never changed while it is kept.
  std::shared_ptr<ProductionState> production;
  bool operatorsWork = true;
  std::size_t bytes = 0;  // what the production holds in memory
  // Set while its blobs are being measured: `bytes` has the rest only.
  std::shared_ptr<BlobsMeasure> measuring;
  std::string name;      // the production's preset name
  bool pending = false;  // its production is still to be handed over
  FileMark file;         // its preset file when it was replaced
};

struct Kept {
  std::deque<Replaced> replaced;  // newest last
  // Who installed the production on air, and the edit revision then.
  bool installedByRemote = false;
  // The install under way brings back or replaces what is kept.
  bool keeping = false;
  std::uint64_t installRevision = 0;
  std::map<int, std::function<void()>> listeners;
  std::map<int, ReplacedKeptListener> keptListeners;
  int nextId = 1;
  int restoring = 0;
};

Kept& kept() {
  static Kept state;
  return state;
}

std::atomic<std::size_t>& measuredHere() {
  static std::atomic<std::size_t> count{0};
  return count;
}

std::size_t& budget() {
  static std::size_t bytes = kKeptOpenBytes;
  return bytes;
}

std::size_t total(const std::deque<Replaced>& replaced) {
  std::size_t bytes = 0;
  for (const Replaced& r : replaced) bytes += r.bytes;
  return bytes;
}

// Drops the oldest of each kind beyond kKeptOpens, then, while what is kept
// is past the byte budget, the oldest of what only remote callers made and
// after them the oldest of the operator's work. The newest of the
// operator's work stays whatever its size: it is the way back from the
// latest remote open.
void trim(std::deque<Replaced>& replaced) {
  for (const bool operators : {true, false}) {
    auto count = std::count_if(replaced.begin(), replaced.end(), [operators](const Replaced& r) {
      return r.operatorsWork == operators;
    });
    for (auto it = replaced.begin(); it != replaced.end() && count > std::ptrdiff_t(kKeptOpens);)
      if (it->operatorsWork == operators && !it->pending) {
        if (it->production) freeValueInBackground(std::move(it->production));
        it = replaced.erase(it);
        --count;
      } else {
        ++it;
      }
  }
  const auto newestOperators = std::find_if(replaced.rbegin(), replaced.rend(),
                                            [](const Replaced& r) { return r.operatorsWork; });
  const Replaced* keep = newestOperators == replaced.rend() ? nullptr : &*newestOperators;
  std::size_t bytes = total(replaced);
  for (const bool operators : {false, true})
    for (auto it = replaced.begin(); it != replaced.end() && bytes > budget();)
      if (it->operatorsWork == operators && &*it != keep && !it->pending) {
        bytes -= it->bytes;
        // A dropped show is millions of small blocks: they are freed, and
        // their holes given back, on the freeing worker (or on the writer
        // of a listener that still reads it, when that lets go last).
        if (it->production) freeValueInBackground(std::move(it->production));
        it = replaced.erase(it);
      } else {
        ++it;
      }
}

void tellListeners() {
  // A listener may add or remove listeners: it runs on a copy of the list.
  const auto listeners = kept().listeners;
  for (const auto& [id, listener] : listeners) listener();
}

void tellKeptListeners(const std::shared_ptr<const ProductionState>& production) {
  const auto listeners = kept().keptListeners;
  for (const auto& [id, listener] : listeners) listener(production);
}

// Adds a measured entry's blobs to its size.
void settle(Replaced& entry) {
  if (!entry.measuring) return;
  BlobsMeasure& measure = *entry.measuring;
  std::unique_lock lock(measure.mutex);
  if (!measure.bytes) {
    // Not measured yet: read here (the blobs are only read, as the freeing
    // thread reads them).
    lock.unlock();
    const std::size_t bytes = heldBytes(entry.production->ext);
    ++measuredHere();
    lock.lock();
    if (!measure.bytes) measure.bytes = bytes;
  }
  entry.bytes += *measure.bytes;
  lock.unlock();
  entry.measuring.reset();
}

// Every kept production's size whole, and what is kept trimmed to it.
void settleAll() {
  Kept& k = kept();
  bool any = false;
  for (Replaced& entry : k.replaced) {
    any = any || entry.measuring;
    settle(entry);
  }
  if (any) trim(k.replaced);
}

// Takes the newest kept production in, now that nothing else holds it: its
// size but for its blobs is measured (which moves them aside for a moment)
// before any listener shares it. The blobs, the long part of a show, are
// measured on the freeing thread, which reads them as the listeners'
// writers do, and what is kept is trimmed again once their size is known.
void takeIn(Replaced& entry, ProductionState&& production) {
  entry.production = std::make_shared<ProductionState>(std::move(production));
  entry.bytes = heldBytesBesideBlobs(*entry.production);
  // Blobs measured before at their revisions (a show read ahead of its
  // open is measured there) are counted at once.
  if (const std::optional<std::size_t> blobs = rememberedHeldBytes(entry.production->ext)) {
    entry.bytes += *blobs;
    return;
  }
  auto measure = std::make_shared<BlobsMeasure>();
  entry.measuring = measure;
  runOnFreeingThread(
      [measure, production = std::shared_ptr<const ProductionState>(entry.production)]() mutable {
        const std::size_t bytes = heldBytes(production->ext);
        {
          std::lock_guard lock(measure->mutex);
          if (!measure->bytes) measure->bytes = bytes;
        }
        const ProductionState* measured = production.get();
        // Let go here: a kept show dropped meanwhile is freed on this thread.
        production.reset();
        if (QCoreApplication* app = QCoreApplication::instance())
          queueCall(app, [measured] {
            Kept& k = kept();
            for (Replaced& entry : k.replaced)
              if (entry.production.get() == measured && entry.measuring) {
                settle(entry);
                trim(k.replaced);
                return;
              }
          });
      });
}

}  // namespace

void keepBeforeRemoteOpen(const ProductionState* before) {
  BRV_GUI_THREAD_ONLY();
  // On disk first, whatever Undo keeps in memory.
  {
    const NotTheCallersCost operators;
    checkpointBeforeRemoteChange();
  }
  Kept& k = kept();
  Replaced entry;
  takeIn(entry, ProductionState(before ? *before : Store::get().production));
  entry.operatorsWork = !k.installedByRemote || operatorEditRevision() > k.installRevision;
  entry.name = entry.production->presetName;
  entry.file = markOf(*entry.production);
  const std::shared_ptr<const ProductionState> shared = entry.production;
  k.replaced.push_back(std::move(entry));
  trim(k.replaced);
  k.keeping = true;
  tellListeners();
  tellKeptListeners(shared);
}

void keepBeforeRemoteInstall() {
  BRV_GUI_THREAD_ONLY();
  {
    const NotTheCallersCost operators;
    checkpointBeforeRemoteChange();
  }
  Kept& k = kept();
  dropPendingKeep();
  Replaced entry;
  entry.operatorsWork = !k.installedByRemote || operatorEditRevision() > k.installRevision;
  entry.name = Store::get().production.presetName;
  entry.file = markOf(Store::get().production);
  entry.pending = true;
  k.replaced.push_back(std::move(entry));
  k.keeping = true;
  tellListeners();
}

bool keepPending() { return !kept().replaced.empty() && kept().replaced.back().pending; }

void keepReplacedProduction(ProductionState&& replaced) {
  BRV_GUI_THREAD_ONLY();
  if (!keepPending()) {
    freeValueInBackground(std::move(replaced));
    return;
  }
  Kept& k = kept();
  Replaced& entry = k.replaced.back();
  takeIn(entry, std::move(replaced));
  entry.pending = false;
  const std::shared_ptr<const ProductionState> shared = entry.production;
  trim(k.replaced);
  tellKeptListeners(shared);
}

void dropPendingKeep() {
  if (!keepPending()) return;
  kept().replaced.pop_back();
  // Nothing was taken off air: the show on air is still the one replaced.
  tellKeptListeners(nullptr);
}

void noteInstalled(bool byRemote) {
  Kept& k = kept();
  if (!byRemote && !k.keeping) k.replaced.clear();
  // Installed by the operator: a remote caller's next change is checkpointed.
  if (!byRemote && operatorEditing()) noteOperatorActed();
  k.keeping = false;
  k.installedByRemote = byRemote;
  k.installRevision = Store::get().editRevision();
}

int addRemoteOpeningListener(std::function<void()> listener) {
  const int id = kept().nextId++;
  kept().listeners.emplace(id, std::move(listener));
  return id;
}

void removeRemoteOpeningListener(int id) { kept().listeners.erase(id); }

int addReplacedKeptListener(ReplacedKeptListener listener) {
  const int id = kept().nextId++;
  kept().keptListeners.emplace(id, std::move(listener));
  return id;
}

void removeReplacedKeptListener(int id) { kept().keptListeners.erase(id); }

bool canUndoOpen() {
  settleAll();
  return !kept().replaced.empty() && !keepPending();
}

bool undoOpenFirst() {
  const Kept& k = kept();
  return canUndoOpen() && k.installedByRemote && operatorEditRevision() <= k.installRevision;
}

std::string undoOpenName() {
  settleAll();
  return kept().replaced.empty() ? std::string() : kept().replaced.back().name;
}

const ProductionState* undoOpenShow() {
  settleAll();
  const Kept& k = kept();
  return k.replaced.empty() || keepPending() ? nullptr : k.replaced.back().production.get();
}

bool undoOpen() {
  BRV_GUI_THREAD_ONLY();
  settleAll();
  Kept& k = kept();
  if (k.replaced.empty() || keepPending()) return false;
  Replaced back = std::move(k.replaced.back());
  k.replaced.pop_back();
  // Taken over whole, unless a listener's writer still reads it: then the
  // show comes back as a copy and the writer lets go of the kept one.
  ProductionState production = back.production.use_count() == 1 ? std::move(*back.production)
                                                                : ProductionState(*back.production);
  back.production.reset();
  // Its whole addresses, from the shelf, for the install to shelve again.
  revealAddresses(production);
  // Saved as its file held it, unless that file was written (or removed)
  // since: then the show back on air is no longer what the file holds.
  if (!production.unsaved && production.presetPath && !production.presetPath->empty() &&
      markOf(production) != back.file)
    production.unsaved = true;
  qInfo("Undo: the production \"%s\" that a remote caller's open replaced is back",
        production.presetName.c_str());
  k.keeping = true;
  {
    const KeptShowRestore restoring;
    Presets::get().replace(std::move(production));
  }
  k.installedByRemote = !back.operatorsWork;
  return true;
}

void forgetOpens() { kept().replaced.clear(); }

std::size_t keptOpensBytes() {
  settleAll();
  return total(kept().replaced);
}

std::size_t keptBlobsMeasuredOnGuiThread() { return measuredHere(); }

void setKeptOpenBytes(std::size_t bytes) {
  budget() = bytes;
  settleAll();
  trim(kept().replaced);
}

KeptShowRestore::KeptShowRestore() { ++kept().restoring; }
KeptShowRestore::~KeptShowRestore() { --kept().restoring; }
bool restoringKeptShow() { return kept().restoring > 0; }

}  // namespace brv
