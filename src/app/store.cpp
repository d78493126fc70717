#include "app/store.h"
#include "app/gui_thread.h"
#include "state/ascii.h"

#include <QTimer>
#include <optional>
#include <unordered_map>
#include <utility>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/settings_file.h"
#include "app/settings_writer.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/ledger.h"
#include "app/wayback/room.h"
#include "app/wayback/show_parts.h"
#include "app/web_entries.h"
#include "state/defaults.h"
#include "state/streaming_profiles.h"

namespace brv {

namespace {

// What a remote caller's first change since the operator acted is made on:
// the checkpoint keeps it once the change is made (or has thrown), and only
// when the change changed something. The production's parts are taken
// before the change at the cost of what changed since the last checkpoint
// (CheckpointBeforeChange); the settings are copied.
//
// Without room for the checkpoint (app/wayback/room.h) a remote caller's
// change is refused once it ran, if it changed anything and the way back
// lacks a part of the show its checkpoint would name: what it changed is
// put back from what was taken before it, and no checkpoint is kept. A
// change that changes nothing is answered as it would be with room. The
// end of work a caller set off earlier has no answer to refuse: its change
// is kept.
//
// While the way back cannot write, nothing of the operator's could be
// kept: such a change is refused before it runs, with the cause
// (wayBackWriteRefusal); so is every remote change while the way back has
// lost a state it was given, until one is kept again (wayBackStateLost).
//
// Nor is one of the operator's recent states given up to the way back's
// byte bound for a remote caller's change (CheckpointBeforeChange::
// boundRefusal): one whose checkpoint has no room beside them is refused
// before it runs, and one that made more than the bound has room for
// beside them is put back and refused once it ran.
class KeptBefore {
 public:
  KeptBefore(ProductionState& production, bool edit) {
    if (!edit) return;
    const bool weighed = remoteEditing() && remoteCallRunning();
    if (weighed && (remoteChangeWantsCheckpoint() || wayBackStateLost())) {
      // Nothing of the operator's could be kept: refused before it runs.
      if (const QString why = wayBackWriteRefusal(WayBackChange::Edit); !why.isEmpty())
        refuseForWayBackRoom(why);
      refusal_ = wayBackFloorRefusal(WayBackChange::Edit);
    }
    const NotTheCallersCost operators;
    production_.emplace(production, weighed);
    // Nothing to put back from: refused before the change.
    if (!refusal_.isEmpty() && !production_->tookParts()) refuseForWayBackRoom(refusal_);
    if (weighed && refusal_.isEmpty())
      if (const QString why = production_->boundRefusal(false); !why.isEmpty())
        refuseForWayBackRoom(why);
  }
  explicit KeptBefore(AppSettings& settings) : settings_(&settings) {
    // What a remote caller's call makes of the settings is weighed once it
    // ran, against the caller's share of the way back's bound.
    weighSettings_ = remoteEditing() && remoteCallRunning();
    // A caller whose bytes fill its share already is refused before its
    // change runs: nothing is copied or weighed for it.
    if (weighSettings_)
      if (const QString why = remoteSettingsShareRefusal(); !why.isEmpty())
        refuseForWayBackRoom(why);
    if (!remoteChangeWantsCheckpoint() && !(remoteEditing() && wayBackStateLost())) return;
    if (remoteCallRunning()) {
      if (const QString why = wayBackWriteRefusal(WayBackChange::Edit); !why.isEmpty())
        refuseForWayBackRoom(why);
      refusal_ = wayBackFloorRefusal(WayBackChange::Edit);
      // The checkpoint of the settings names the show's parts beside their
      // record: it is weighed before the change.
      if (refusal_.isEmpty()) {
        const NotTheCallersCost operators;
        CheckpointBeforeChange parts(Store::get().production);
        if (const QString why = parts.boundRefusal(false); !why.isEmpty())
          refuseForWayBackRoom(why);
      }
    }
    const NotTheCallersCost operators;
    settingsBefore_.emplace(settings);
  }
  ~KeptBefore() {
    // Kept because the operator acted: the caller's call is not charged.
    const NotTheCallersCost operators;
    try {
      // A change without room that threw: put back, nothing kept.
      if (!refusal_.isEmpty()) putBack();
      production_.reset();
      if (settingsBefore_ && !(*settingsBefore_ == *settings_))
        checkpointBeforeRemoteChange(nullptr, &*settingsBefore_);
    } catch (const std::exception& e) {
      qWarning("Checkpoints: the operator's work could not be kept: %s", e.what());
    }
  }
  KeptBefore(const KeptBefore&) = delete;
  KeptBefore& operator=(const KeptBefore&) = delete;

  // The change ran: without room for its checkpoint, a change that changed
  // something is put back and refused, unless the way back holds the
  // show's parts already (for an edit only the checkpoint keeps the
  // operator's work).
  void ranWithoutRefusal() {
    if (!refusal_.isEmpty()) {
      const QString why = std::exchange(refusal_, QString());
      bool refused = false;
      {
        const NotTheCallersCost operators;
        refused = putBack();
      }
      if (refused) refuseForWayBackRoom(why);
    }
    // What the first change since the operator acted made of the settings
    // (a macro it recorded, the shortcuts it imported) is the caller's to
    // pay for too: weighed once it ran, put back when refused. Later ones
    // are counted to the caller when the settings are next kept, and
    // refused before they run once its share is full.
    if (weighSettings_ && settings_ && settingsBefore_ && !(*settingsBefore_ == *settings_))
      if (const QString why = remoteSettingsRefusal(*settings_); !why.isEmpty()) {
        *settings_ = *settingsBefore_;
        settingsBefore_.reset();
        refuseForWayBackRoom(why);
      }
    // What the change made is the caller's to pay for: weighed on its
    // account.
    if (production_ && production_->weighs() && production_->changed())
      if (const QString why = production_->boundRefusal(true); !why.isEmpty()) {
        {
          const NotTheCallersCost operators;
          production_->putBack();
        }
        refuseForWayBackRoom(why);
      }
  }

 private:
  // Puts back what a change without room changed; returns whether it did.
  bool putBack() {
    bool changed = false;
    if (production_ && production_->changed() && !production_->partsKept()) {
      production_->putBack();
      changed = true;
    }
    if (settingsBefore_ && !(*settingsBefore_ == *settings_) && !showKept()) {
      *settings_ = *settingsBefore_;
      settingsBefore_.reset();
      changed = true;
    }
    return changed;
  }

  // Whether the way back holds the parts of the store's show, which a
  // checkpoint of the settings would name beside their record.
  static bool showKept() {
    CheckpointBeforeChange parts(Store::get().production);
    return parts.partsKept();
  }

  std::optional<CheckpointBeforeChange> production_;
  AppSettings* settings_ = nullptr;
  std::optional<AppSettings> settingsBefore_;
  // A remote caller's change of the settings, weighed.
  bool weighSettings_ = false;
  QString refusal_;
};

// The settings file is serialised and written on a thread of its own: the
// GUI thread only takes the document (see settings_writer.h). Made at the
// first save; a write still waiting is finished before it stops.
SettingsWriter& settingsWriter() {
  static SettingsWriter writer;
  return writer;
}

void saveSettingsInBackground(const AppSettings& settings) {
  BRV_GUI_THREAD_ONLY();
  settingsWriter().submit(prepareSettingsFile(settings));
}

}  // namespace

Store& Store::get() {
  static Store store;
  return store;
}

Store::Store()
    : production(defaultProduction()),
      settings(defaultSettings(Paths::documents().toStdString())) {}

namespace {

// What a change watch compares a change of the whole production by: the
// production but its inputs and blobs, copied, and the revisions of those
// two, which move on with every write to them (a copy of them would cost
// the whole show).
class ProductionBefore {
 public:
  explicit ProductionBefore(ProductionState& production)
      : head_(copyWithoutInputsAndBlobs(production)),
        inputRevisions_(revisionsOf(production.inputs)),
        blobRevision_(production.ext.latestRevision()) {}

  bool same(ProductionState& production) const {
    return revisionsOf(production.inputs) == inputRevisions_ &&
           production.ext.latestRevision() == blobRevision_ &&
           copyWithoutInputsAndBlobs(production) == head_;
  }

 private:
  static std::vector<std::uint64_t> revisionsOf(const ProductionInputs& inputs) {
    std::vector<std::uint64_t> revisions(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) revisions[i] = inputs.revision(i);
    return revisions;
  }

  ProductionState head_;
  std::vector<std::uint64_t> inputRevisions_;
  std::uint64_t blobRevision_;
};

}  // namespace

Store::ChangeWatch::ChangeWatch(Store& store) : store_(store), outer_(store.watch_) {
  store.watch_ = this;
}

Store::ChangeWatch::~ChangeWatch() { store_.watch_ = outer_; }

void Store::ChangeWatch::note(bool changed, const std::string* inputKey, bool settings) {
  ++writes_;
  changed_ = changed_ || changed;
  if (inputKey)
    inputKeys_.insert(*inputKey);
  else if (settings)
    settings_ = true;
  else
    production_ = true;
}

void Store::noteWrite(bool changed, const std::string* inputKey, bool settings) {
  for (ChangeWatch* watch = watch_; watch; watch = watch->outer_)
    watch->note(changed, inputKey, settings);
}

void Store::update(const std::function<void(ProductionState&)>& change, bool markUnsaved) {
  BRV_GUI_THREAD_ONLY();
  if (!change) throw std::bad_function_call();
  {
    std::optional<ProductionBefore> before;
    if (watch_) before.emplace(production);
    KeptBefore kept(production, markUnsaved);
    change(production);
    kept.ranWithoutRefusal();
    if (before) noteWrite(!before->same(production), nullptr, false);
  }
  if (markUnsaved) {
    production.unsaved = true;
    countEdit(++editRevision_);
  }
  schedule();
}

void Store::updateInput(const std::string& key, const std::function<void(InputState&)>& change,
                        bool markUnsaved) {
  BRV_GUI_THREAD_ONLY();
  if (!change) throw std::bad_function_call();
  if (!input(key)) return;
  {
    std::optional<InputState> before;
    if (watch_) before.emplace(*std::as_const(*this).input(key));
    KeptBefore kept(production, markUnsaved);
    change(*input(key));
    kept.ranWithoutRefusal();
    if (before) {
      const InputState* after = std::as_const(*this).input(key);
      noteWrite(!after || !(*after == *before), &key, false);
    }
  }
  if (markUnsaved) {
    production.unsaved = true;
    countEdit(++editRevision_);
  }
  schedule(StoreChange::Inputs, &key);
}

void Store::touch() {
  BRV_GUI_THREAD_ONLY();
  noteWrite(true, nullptr, false);
  schedule();
}

void Store::publishRunTime() {
  BRV_GUI_THREAD_ONLY();
  noteWrite(true, nullptr, false);
  schedule(StoreChange::RunTime, nullptr);
}

void Store::schedule() { schedule(StoreChange::Production | StoreChange::Inputs, nullptr); }

void Store::schedule(unsigned sections, const std::string* inputKey) {
  ++changeCount_;
  pending_.sections |= sections;
  if (inputKey)
    pending_.inputKeys.insert(*inputKey);
  else if (sections & StoreChange::Inputs)
    pending_.allInputs = true;
  if (changeScheduled_) return;
  changeScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    changeScheduled_ = false;
    StoreChange change = std::move(pending_);
    pending_ = StoreChange();
    change.revision = changeCount_;
    Q_EMIT changed(change);
  });
}

void Store::updateSettings(const std::function<void(AppSettings&)>& change) {
  BRV_GUI_THREAD_ONLY();
  if (!change) throw std::bad_function_call();
  {
    std::optional<AppSettings> before;
    if (watch_) before.emplace(settings);
    settingsChangeComing(waybackMakerNow());
    KeptBefore kept(settings);
    const WebEntries webBefore(settings.web);
    change(settings);
    // The lists of what remote callers may open take only folders and
    // addresses, whichever way they are written.
    if (!webBefore.sameAs(settings.web))
      for (const QString& said : leaveOutRefusedWebEntries(settings.web))
        qWarning("Settings: %s", qPrintable(said));
    kept.ranWithoutRefusal();
    if (before) noteWrite(!(*before == settings), nullptr, true);
  }
  // Whose the documents of the settings it made are, for the way back.
  noteSettingsChangedBy(waybackMakerNow());
  countSettingsEdit();
  ++changeCount_;
  Q_EMIT settingsChanged();
  schedule(StoreChange::Settings, nullptr);
  if (saveScheduled_) return;
  saveScheduled_ = true;
  QTimer::singleShot(saveDelayMs_, this, [this] {
    saveScheduled_ = false;
    saveSettingsInBackground(settings);
  });
}

namespace {

// Where each input's key was when the index was last made. Every change
// notice has each card, source and follower look its input up, so a
// lookup costs what a hash does, not a walk of the list: it checks the
// place the index gives and walks the list only when the place no longer
// holds the key. The store is the one production's, so is the index.
std::unordered_map<std::string, std::size_t>& keyIndex() {
  static std::unordered_map<std::string, std::size_t> index;
  return index;
}

int findIndex(const std::vector<InputState>& inputs, const std::string& key) {
  auto& index = keyIndex();
  if (const auto at = index.find(key);
      at != index.end() && at->second < inputs.size() && inputs[at->second].key == key)
    return static_cast<int>(at->second);
  int found = -1;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i].key == key) {
      found = static_cast<int>(i);
      break;
    }
  // Found elsewhere than the index says: the list changed since it was
  // made. A key in no input leaves the index as it is.
  if (found >= 0) {
    index.clear();
    index.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) index.emplace(inputs[i].key, i);
  }
  return found;
}

}  // namespace

InputState* Store::input(const std::string& key) {
  const int i = findIndex(production.inputs, key);
  return i < 0 ? nullptr : &production.inputs.write(static_cast<std::size_t>(i));
}

const InputState* Store::input(const std::string& key) const {
  const int i = findIndex(production.inputs, key);
  return i < 0 ? nullptr : &production.inputs[static_cast<std::size_t>(i)];
}

int Store::indexOf(const std::string& key) const { return findIndex(production.inputs, key); }

namespace {

bool digitsOnly(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

InputState* Store::resolve(const std::string& reference) {
  // Found by reading; only the input found is reached for writing.
  const InputState* found = std::as_const(*this).resolve(reference);
  return found ? &production.inputs.write(
                     static_cast<std::size_t>(found - production.inputs.list().data()))
               : nullptr;
}

const InputState* Store::resolve(const std::string& reference) const {
  return resolveInput(production.inputs.list(), reference);
}

const InputState* resolveInput(const std::vector<InputState>& inputs,
                               const std::string& reference) {
  const std::string ref = trimBlanksAndTabs(reference);
  if (ref.empty()) return nullptr;
  if (digitsOnly(ref)) {
    // A reference of digits is a number, never a key or a title.
    if (ref.size() > 6) return nullptr;
    const int number = std::stoi(ref);
    for (const auto& in : inputs)
      if (in.number == number) return &in;
    return nullptr;
  }
  for (const auto& in : inputs)
    if (in.key == ref) return &in;
  const std::string lower = asciiLower(ref);
  for (const auto& in : inputs)
    if (asciiLower(in.title) == lower) return &in;
  for (const auto& in : inputs) {
    const std::string title = asciiLower(in.title);
    if (title.compare(0, lower.size(), lower) == 0) return &in;
  }
  return nullptr;
}

void Store::renumber() {
  // Only an input whose number changes is written.
  int n = 1;
  for (std::size_t i = 0; i < production.inputs.size(); ++i, ++n)
    if (production.inputs[i].number != n) production.inputs.write(i).number = n;
}

void Store::loadSettings() {
  settings = readSettingsFile(settings);
  applyStreamingProfile(production, settings);
}

// Waits until the file holds the settings as they are now.
void Store::saveSettingsNow() {
  saveSettingsInBackground(settings);
  settingsWriter().flush();
}

}  // namespace brv
