/*
 * Keeps live plug-in instances in step with the slots of the production. A scan works on a worker
 * thread with copies and comes back through applyScan, which replaces the module list that
 * available, addPlugin and obtain read. obtain reuses or creates the instance of a slot, release
 * moves it to the retired list, and tick shuts it down once nobody else holds it. Store::changed
 * runs reconcile, which releases instances whose slot is gone. State flows the other way: tick
 * waits for a changed plug-in to settle, then storeState writes its state into the slot. After
 * shutdownAll, scan, applyScan and obtain do nothing.
 */
#include "audio/vst3/plugin_manager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <set>

#include "app/queued_call.h"
#include "app/store.h"
#include "audio/vst3/scanner.h"
#include "state/defaults.h"
#include "state/production_state.h"

namespace brv::vst {

namespace {

// Returned by reference so that get can set the pointer and resetForTests can clear it.
PluginManager*& instancePointer() {
  static PluginManager* manager = nullptr;
  return manager;
}

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters pass
// through unchanged.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool pathExists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// The owner's plug-in list in a production, or null.
std::vector<PluginSlot>* listOf(ProductionState& p, const std::string& owner) {
  // Inputs are searched before the effect lists. The pointer leads into the production itself, so
  // it must not be kept past a change to the inputs or effects.
  for (InputState& in : p.inputs)
    if (in.key == owner) return &in.audio.plugins;
  if (auto it = p.audio.fx.find(owner); it != p.audio.fx.end()) return &it->second.plugins;
  return nullptr;
}

}  // namespace

bool isPluginOwner(const std::string& owner) {
  if (owner == "master") return true;
  // Exactly one character may follow the colon. A five-character name with an unknown letter is
  // refused here, while "bus:12" goes on to the input lookup.
  if (owner.size() == 5 && owner.compare(0, 4, "bus:") == 0)
    return kBusLetters.find(owner[4]) != std::string_view::npos;
  return !owner.empty() && std::as_const(Store::get()).input(owner) != nullptr;
}

PluginManager* PluginManager::get() {
  if (!instancePointer()) instancePointer() = new PluginManager();
  return instancePointer();
}

bool PluginManager::exists() { return instancePointer() != nullptr; }

void PluginManager::resetForTests() {
  PluginManager*& manager = instancePointer();
  if (!manager) return;
  manager->shutdownAll();
  delete manager;
  manager = nullptr;
}

PluginManager::PluginManager() {
  // The stored verdicts make plug-ins available before the first scan of this run.
  modules_ = loadCache();
  // About 30 ticks a second; the limits in tick() are counted in these ticks, so changing the
  // interval changes those delays too.
  tickTimer_.setInterval(33);
  connect(&tickTimer_, &QTimer::timeout, this, [this] { tick(); });
  tickTimer_.start();
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (!change.runTimeOnly()) reconcile();
  });
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutdownAll(); });
}

std::vector<std::string> PluginManager::folders() const {
  std::vector<std::string> out = defaultFolders();
  // Duplicates are found by exact text, against the defaults as well as the folders already added.
  for (const std::string& f : Store::get().settings.vst.folders)
    if (!f.empty() && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  return out;
}

void PluginManager::scan(bool rescan) {
  if (shutDown_) return;
  // One scan runs at a time. Requests made meanwhile merge into a single follow-up, which is a
  // full rescan if any of them asked for one.
  if (scanning_) {
    scanPending_ = true;
    pendingRescan_ = pendingRescan_ || rescan;
    return;
  }
  scanning_ = true;
  Q_EMIT scanStarted();
  // Folders, earlier results and the time limit are copied here on the GUI thread, so the worker
  // does not read members that may change. The cancel flag is shared, so it stays valid as long as
  // the worker holds it.
  QThread* thread = QThread::create([this, folders = folders(), previous = modules_, rescan,
                                     cancel = cancelScan_, limitMs = scanLimitMs_] {
    std::vector<ScannedModule> result;
    for (const std::string& path : findModules(folders)) {
      // A cancelled scan returns without queueing applyScan, so a partial list does not replace
      // the full one.
      if (cancel->load(std::memory_order_acquire)) return;
      const int64_t time = moduleTime(path);
      auto it = std::find_if(previous.begin(), previous.end(),
                             [&](const ScannedModule& m) { return m.path == path; });
      // A stored verdict stands while the bundle is unchanged; a scan
      // that gave none is made again.
      if (!rescan && it != previous.end() && it->mtime == time && !it->pending) {
        result.push_back(*it);
        continue;
      }
      ScannedModule scanned = scanModule(path, limitMs, cancel.get());
      // Checked again, because a scan stopped midway by the cancel flag has given no verdict worth
      // keeping.
      if (cancel->load(std::memory_order_acquire)) return;
      result.push_back(std::move(scanned));
    }
    queueCall(this, [this, result = std::move(result)]() mutable { applyScan(std::move(result)); });
  });
  // The thread object deletes itself when finished; scanThread_ is a QPointer and turns null then,
  // which shutdownAll tests for.
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  scanThread_ = thread;
  thread->start(QThread::LowPriority);
}

void PluginManager::applyScan(std::vector<ScannedModule> modules) {
  if (shutDown_) return;
  modules_ = std::move(modules);
  saveCache(modules_);
  // Must be cleared before the calls to scan() below, which would otherwise only mark another scan
  // as pending.
  scanning_ = false;
  const bool hadFailures = !failedLoads_.empty();
  // A new scan may have found a moved or repaired bundle, so each failed slot gets another chance
  // at the next obtain.
  failedLoads_.clear();
  std::size_t classes = 0;
  std::size_t failed = 0;
  std::size_t pending = 0;
  for (const ScannedModule& m : modules_) {
    if (m.ok) classes += m.classes.size();
    else if (m.pending)
      ++pending;
    else ++failed;
  }
  qInfo("VST3: scan finished, %zu modules, %zu classes, %zu failed, %zu not scanned yet",
        modules_.size(), classes, failed, pending);
  for (const ScannedModule& m : modules_) {
    if (m.pending)
      qInfo("VST3: not scanned yet, scanned again at the next scan: %s - %s", m.path.c_str(),
            m.error.c_str());
    else if (!m.ok)
      qWarning("VST3: skipped %s - %s", m.path.c_str(), m.error.c_str());
  }
  Q_EMIT scanFinished();
  if (scanPending_) {
    // The flags are read and reset before the new scan starts, so requests arriving during it are
    // recorded afresh.
    const bool rescan = pendingRescan_;
    scanPending_ = false;
    pendingRescan_ = false;
    scan(rescan);
    return;
  }
  if (hadFailures && rebuildMix_) rebuildMix_();
  // Bundles left without a verdict are tried once more right away, in the
  // background as every scan is: a moment of load should not keep a good
  // plug-in from the operator until the next start.
  if (pending > 0 && !retriedPending_) {
    // Set once in the manager's life, so a bundle that keeps running out of time does not cause
    // endless scans. Passing false lets unchanged bundles with a verdict keep it.
    retriedPending_ = true;
    scan(false);
  }
}

std::vector<AvailablePlugin> PluginManager::available() const {
  std::vector<AvailablePlugin> out;
  for (const ScannedModule& m : modules_) {
    if (!m.ok) continue;
    for (const ScannedClass& c : m.classes)
      if (isInsertEffect(c)) out.push_back({c.name, c.vendor, m.path, c.uid, c.subCategories, c.version});
  }
  // Sorted without regard to ASCII case; equal names keep their scan order, so addPlugin's choice
  // among them is repeatable.
  std::stable_sort(out.begin(), out.end(), [](const AvailablePlugin& a, const AvailablePlugin& b) {
    return lower(a.name) < lower(b.name);
  });
  return out;
}

// Bundles still waiting for a verdict are left out here and listed by notScanned.
std::vector<std::pair<std::string, std::string>> PluginManager::failures() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ScannedModule& m : modules_)
    if (!m.ok && !m.pending) out.emplace_back(m.path, m.error);
  return out;
}

std::vector<std::pair<std::string, std::string>> PluginManager::notScanned() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ScannedModule& m : modules_)
    if (m.pending) out.emplace_back(m.path, m.error);
  return out;
}

std::shared_ptr<VstPlugin> PluginManager::obtain(const std::string& owner, const PluginSlot& slot) {
  if (shutDown_ || slot.id.empty()) return nullptr;
  const std::string k = key(owner, slot.id);
  if (auto it = instances_.find(k); it != instances_.end()) {
    std::shared_ptr<VstPlugin> p = it->second;
    // Only the slot's uid is converted, so the comparison relies on the instance holding its uid
    // in upper case.
    const bool otherClass = !slot.uid.empty() && upper(slot.uid) != p->uid;
    // A different path counts only if it exists. A slot whose stored path is missing on this
    // machine thus keeps its instance instead of being reloaded on each call.
    const bool otherPath = !otherClass && !slot.path.empty() && slot.path != p->path && pathExists(slot.path);
    if (!otherClass && !otherPath) {
      // stateText is the state last exchanged with the slot, so a state that storeState wrote is
      // not loaded back. When the slot's state is empty, the plug-in keeps its present settings
      // and just the text is reset.
      if (slot.state != p->stateText) {
        if (!slot.state.empty()) p->loadState(slot.state);
        p->stateText = slot.state;
      }
      return p;
    }
    release(owner, slot.id);
  }
  // A failed slot is not tried again while its path and uid stay the same. Changing either one, or
  // finishing a scan, allows a new attempt.
  const std::string memo = slot.path + "|" + slot.uid;
  if (auto it = failedLoads_.find(k); it != failedLoads_.end() && it->second == memo) return nullptr;

  // The path is repaired in a copy, leaving the production as it is. If the stored path is empty
  // or missing, the uid is looked up in the scanned modules; when several modules have it, the
  // last one wins.
  PluginSlot copy = slot;
  if (!copy.uid.empty() && (copy.path.empty() || !pathExists(copy.path)))
    for (const ScannedModule& m : modules_)
      for (const ScannedClass& c : m.classes)
        if (upper(c.uid) == upper(copy.uid)) copy.path = m.path;

  std::string error;
  std::shared_ptr<VstPlugin> p = VstPlugin::create(owner, copy, &error);
  if (!p) {
    failedLoads_[k] = memo;
    qWarning("VST3: cannot load %s - %s", (slot.name.empty() ? slot.path : slot.name).c_str(),
             error.c_str());
    return nullptr;
  }
  // The owner and slot id are captured by value, as the slot passed in may be gone when the editor
  // closes. release clears this callback.
  p->onEditorClosed = [this, owner, id = slot.id] { storeState(owner, id); };
  instances_[k] = p;
  return p;
}

std::shared_ptr<VstPlugin> PluginManager::find(const std::string& owner,
                                               const std::string& slotId) const {
  auto it = instances_.find(key(owner, slotId));
  return it == instances_.end() ? nullptr : it->second;
}

void PluginManager::release(const std::string& owner, const std::string& slotId) {
  auto it = instances_.find(key(owner, slotId));
  if (it == instances_.end()) return;
  // Keeps the instance alive past the erase, which also matters when the arguments refer to its
  // own owner and id.
  std::shared_ptr<VstPlugin> p = it->second;
  instances_.erase(it);
  dirty_.erase(key(owner, slotId));
  // Cleared before the editor is hidden, so closing it does not write state for a slot being let
  // go.
  p->onEditorClosed = nullptr;
  p->hideEditor();
  // Others, such as the mixer, may still hold the instance, so it is not shut down here; tick does
  // that later.
  retired_.push_back(std::move(p));
}

bool PluginManager::storeState(const std::string& owner, const std::string& slotId) {
  std::shared_ptr<VstPlugin> p = find(owner, slotId);
  if (!p) return false;
  const std::string state = p->saveState();
  if (state.empty() || state == p->stateText) return false;
  // Set before the update, so an obtain that follows from the change finds equal texts and does
  // not reload the plug-in.
  p->stateText = state;
  Store::get().update(
      [&](ProductionState& production) {
        if (std::vector<PluginSlot>* list = listOf(production, owner))
          for (PluginSlot& s : *list)
            if (s.id == slotId) s.state = state;
      },
      true);
  return true;
}

void PluginManager::reconcile() {
  if (instances_.empty() && failedLoads_.empty()) return;
  std::set<std::string> keys;
  const ProductionState& p = Store::get().production;
  for (const InputState& in : std::as_const(p.inputs))
    for (const PluginSlot& s : in.audio.plugins) keys.insert(key(in.key, s.id));
  for (const auto& [owner, fx] : p.audio.fx)
    for (const PluginSlot& s : fx.plugins) keys.insert(key(owner, s.id));
  // Names are collected first, because release erases from instances_ and would invalidate the
  // loop's iterator.
  std::vector<std::pair<std::string, std::string>> gone;
  for (const auto& [k, plugin] : instances_)
    if (!keys.count(k)) gone.emplace_back(plugin->owner, plugin->id);
  for (const auto& [owner, id] : gone) release(owner, id);
  // Forgets the failures of slots that no longer exist.
  for (auto it = failedLoads_.begin(); it != failedLoads_.end();)
    it = keys.count(it->first) ? std::next(it) : failedLoads_.erase(it);
}

void PluginManager::tick() {
  // Counting starts at 1, so a zero in a dirty_ entry can mean that no first tick has been noted.
  ++tickCount_;
  for (const auto& [k, plugin] : instances_) {
    plugin->idle();
    if (plugin->takeDirty()) {
      // `first` keeps the tick at which the changes began and `second` moves on with each new
      // change.
      auto& entry = dirty_[k];
      if (entry.first == 0) entry.first = tickCount_;
      entry.second = tickCount_;
    }
  }
  std::vector<std::string> due;
  // Due after 30 quiet ticks, about one second, or 150 ticks after the first change, about five
  // seconds. Changes at ticks 100 to 110 are stored at 140; a plug-in that changes without pause
  // from tick 100 is stored at 250.
  for (const auto& [k, ticks] : dirty_)
    if (tickCount_ - ticks.second > 29 || tickCount_ - ticks.first > 149) due.push_back(k);
  for (const std::string& k : due) {
    dirty_.erase(k);
    // Looked up again, since storing an earlier one changes the production and may have led to
    // this one being released.
    if (auto it = instances_.find(k); it != instances_.end()) {
      std::shared_ptr<VstPlugin> p = it->second;
      storeState(p->owner, p->id);
    }
  }
  if (tickCount_ % 30 == 0)
    for (auto it = retired_.begin(); it != retired_.end();) {
      // A count of one means that only this list holds the instance, so no other thread can be
      // using it through a shared pointer.
      if (it->use_count() == 1) {
        (*it)->shutdown();
        it = retired_.erase(it);
      } else {
        ++it;
      }
    }
}

// Returns a copy, which stays valid when the production changes; an unknown owner gives an empty
// list.
std::vector<PluginSlot> PluginManager::slots(const std::string& owner) const {
  ProductionState& p = Store::get().production;
  if (const std::vector<PluginSlot>* list = listOf(p, owner)) return *list;
  return {};
}

bool PluginManager::showEditor(const std::string& owner, const PluginSlot& slot) {
  // Loads the plug-in if it is not live yet, so this can fail where hideEditor simply finds
  // nothing to do.
  std::shared_ptr<VstPlugin> p = obtain(owner, slot);
  if (!p) return false;
  p->showEditor();
  return true;
}

bool PluginManager::showEditor(const std::string& owner, int index) {
  const std::vector<PluginSlot> list = slots(owner);
  if (index < 0 || index >= static_cast<int>(list.size())) return false;
  return showEditor(owner, list[static_cast<size_t>(index)]);
}

void PluginManager::hideEditor(const std::string& owner, const std::string& slotId) {
  if (std::shared_ptr<VstPlugin> p = find(owner, slotId)) p->hideEditor();
}

std::optional<PluginSlot> PluginManager::addPlugin(const std::string& owner,
                                                   const std::string& query) {
  if (!isPluginOwner(owner)) return std::nullopt;
  const std::vector<AvailablePlugin> list = available();
  const std::string u = upper(query);
  const std::string l = lower(query);
  // Points into `list`, which must stay unchanged until the slot is filled in. An exact uid is
  // tried first, then the exact name with or without the vendor, then part of a name.
  const AvailablePlugin* chosen = nullptr;
  for (const AvailablePlugin& a : list)
    if (upper(a.uid) == u) {
      chosen = &a;
      break;
    }
  if (!chosen)
    for (const AvailablePlugin& a : list)
      if (lower(a.name) == l || lower(a.vendor + " " + a.name) == l) {
        chosen = &a;
        break;
      }
  // Among partial matches the shortest name wins: "comp" picks "Comp Pro" (8) over "Compressor"
  // (10). On equal length the earlier in the sorted list stays.
  if (!chosen)
    for (const AvailablePlugin& a : list)
      if (lower(a.name).find(l) != std::string::npos &&
          (!chosen || a.name.size() < chosen->name.size()))
        chosen = &a;
  if (!chosen) return std::nullopt;
  PluginSlot slot;
  slot.id = brv::uid();
  slot.path = chosen->path;
  slot.name = chosen->name;
  slot.uid = chosen->uid;
  Store::get().update(
      [&](ProductionState& production) {
        std::vector<PluginSlot>* target = listOf(production, owner);
        // A bus or the master may have no effects entry yet; indexing the map creates it. Inputs
        // are found by listOf.
        if (!target) target = &production.audio.fx[owner].plugins;
        target->push_back(slot);
      },
      true);
  return slot;
}

bool PluginManager::removePlugin(const std::string& owner, const std::string& slotId) {
  bool removed = false;
  Store::get().update(
      [&](ProductionState& production) {
        std::vector<PluginSlot>* list = listOf(production, owner);
        if (!list) return;
        auto it = std::find_if(list->begin(), list->end(),
                               [&](const PluginSlot& s) { return s.id == slotId; });
        if (it == list->end()) return;
        list->erase(it);
        removed = true;
      },
      true);
  // The slot is removed from the production first. If the change has already made reconcile
  // release the instance, this call finds nothing and returns.
  if (removed) release(owner, slotId);
  return removed;
}

bool PluginManager::movePlugin(const std::string& owner, const std::string& slotId, int delta) {
  bool moved = false;
  Store::get().update(
      [&](ProductionState& production) {
        std::vector<PluginSlot>* list = listOf(production, owner);
        if (!list) return;
        for (std::size_t i = 0; i < list->size(); ++i) {
          if ((*list)[i].id != slotId) continue;
          // Signed, so a step before the start can be detected: index 0 with delta -1 gives -1 and
          // is refused.
          const long to = static_cast<long>(i) + delta;
          if (to < 0 || to >= static_cast<long>(list->size())) return;
          // Swaps the two slots rather than shifting those between: delta 2 on the first of A, B,
          // C gives C, B, A.
          std::swap((*list)[i], (*list)[static_cast<size_t>(to)]);
          moved = true;
          return;
        }
      },
      true);
  return moved;
}

void PluginManager::shutdownAll() {
  if (shutDown_) return;
  // Names are copied because storing changes the production, which can run reconcile and alter
  // instances_ during the loop.
  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& [k, p] : instances_) all.emplace_back(p->owner, p->id);
  for (const auto& [owner, id] : all) storeState(owner, id);
  // Set after the states are stored but before the worker is waited for, so a scan result that
  // arrives late is ignored by applyScan.
  shutDown_ = true;
  tickTimer_.stop();
  cancelScan_->store(true, std::memory_order_release);
  // The scan thread ends its child at once when cancelled; it is joined here.
  if (scanThread_ && scanThread_->isRunning()) scanThread_->wait(5000);
  // Live and retired instances are shut down here without waiting for other holders to let go.
  for (const auto& [k, p] : instances_) p->shutdown();
  for (const auto& p : retired_) p->shutdown();
  // The references are dropped before the modules are unloaded, as the plug-ins' code lives in
  // those libraries.
  instances_.clear();
  retired_.clear();
  unloadUnusedModules();
}

}  // namespace brv::vst
