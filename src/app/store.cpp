#include "app/store.h"
#include "app/gui_thread.h"
#include "state/ascii.h"

#include <QTimer>
#include <optional>
#include <unordered_map>
#include <utility>

#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/settings_file.h"
#include "app/settings_writer.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/kept_before.h"
#include "app/wayback/ledger.h"
#include "app/wayback/show_makers.h"
#include "app/wayback/show_parts.h"
#include "app/web_entries.h"
#include "state/defaults.h"
#include "state/streaming_profiles.h"

namespace brv {

namespace {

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
    // What the change writes is its maker's, for the way back's ledger.
    const WaybackShowChange maker;
    std::optional<ProductionBefore> before;
    if (watch_) before.emplace(production);
    WaybackKeptBefore kept(production, markUnsaved);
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
    const WaybackShowChange maker;
    std::optional<InputState> before;
    if (watch_) before.emplace(*std::as_const(*this).input(key));
    WaybackKeptBefore kept(production, markUnsaved);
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
    WaybackKeptBefore kept(settings);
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
