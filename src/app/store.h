// The single owner of the production and the application settings.
//
// Readers read `production` and `settings` directly (GUI thread only).
// Writers hand a change function to `update`, `updateInput` or
// `updateSettings`; code that changes live values directly announces them
// with `touch`, and the frame loop announces the run-time values it wrote
// (meters, positions, statistics, transition progress) with
// `publishRunTime`. Changes are announced once per event-loop turn through
// `changed`, whose StoreChange says what the turn changed, so a follower
// can skip what does not concern it (a meter update never re-syncs the
// sources). Settings changes also emit `settingsChanged` at once and are
// written to the settings file 400 ms after the first change of a burst.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "state/app_settings.h"
#include "state/production_state.h"

namespace brv {

// What one change notice covers: every change of one event-loop turn.
struct StoreChange {
  enum Section : unsigned {
    Production = 1u << 0,  // anything in the production (a change function)
    Inputs = 1u << 1,      // inputs: all of them, or those in `inputKeys`
    RunTime = 1u << 2,     // run-time values the frame loop wrote
    Settings = 1u << 3,    // the application settings
  };

  std::uint64_t revision = 0;       // the store's changeCount() at the notice
  unsigned sections = 0;            // Section bits
  std::set<std::string> inputKeys;  // inputs named by updateInput
  bool allInputs = false;           // a change may have touched any input

  bool has(Section section) const { return (sections & section) != 0; }
  // Only the frame loop's run-time values changed.
  bool runTimeOnly() const { return sections == RunTime; }
  // The change may have touched the input with this key.
  bool touchesInput(const std::string& key) const {
    return allInputs || inputKeys.count(key) != 0;
  }
};

// The input of `inputs` a reference names as Store::resolve finds it: by
// number, key or title. For work on a copy of the inputs on another thread.
const InputState* resolveInput(const std::vector<InputState>& inputs, const std::string& reference);

class Store : public QObject {
  Q_OBJECT

 public:
  static Store& get();

  ProductionState production;
  AppSettings settings;

  void update(const std::function<void(ProductionState&)>& change, bool markUnsaved);
  // Applies `change` to the input with this key, if it exists.
  void updateInput(const std::string& key, const std::function<void(InputState&)>& change,
                   bool markUnsaved);
  // Announces changes made to the production directly.
  void touch();
  // Announces the run-time values the frame loop wrote into the production.
  void publishRunTime();
  void schedule();
  void updateSettings(const std::function<void(AppSettings&)>& change);

  // The input with this key; the mutable form reaches it for writing (its
  // revision moves on, see ProductionInputs), so readers use the const one.
  InputState* input(const std::string& key);
  const InputState* input(const std::string& key) const;
  int indexOf(const std::string& key) const;
  InputState* resolve(const std::string& reference);
  const InputState* resolve(const std::string& reference) const;
  void renumber();

  void loadSettings();
  void saveSettingsNow();

  std::uint64_t editRevision() const { return editRevision_; }
  std::uint64_t changeCount() const { return changeCount_; }
  // Raised by code that installs a whole new production (opening a preset).
  void bumpEditRevision() { ++editRevision_; }

  // Delay of the settings save after the first change of a burst; tests
  // shorten it.
  void setSettingsSaveDelayMs(int ms) { saveDelayMs_ = ms; }

  // Tells, while it lives, whether the writes the store was given changed
  // anything: each change made through update, updateInput or
  // updateSettings is compared with what was there before it. A change of
  // the production that wrote to an input (reached one for writing) or a
  // module's blob counts as changed without comparing them, as do touch
  // and publishRunTime, whose changes were made beforehand. Watches nest;
  // a write is told to every watch living. GUI thread only.
  class ChangeWatch {
   public:
    explicit ChangeWatch(Store& store);
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Writes were made and none of them changed anything.
    bool wroteNothingNew() const { return writes_ > 0 && !changed_; }
    // The inputs the unchanged writes named, by key; whether one wrote to
    // the production beyond them or to the settings.
    const std::set<std::string>& inputKeys() const { return inputKeys_; }
    bool wroteProduction() const { return production_; }
    bool wroteSettings() const { return settings_; }

   private:
    friend class Store;
    void note(bool changed, const std::string* inputKey, bool settings);

    Store& store_;
    ChangeWatch* outer_;
    int writes_ = 0;
    bool changed_ = false;
    std::set<std::string> inputKeys_;
    bool production_ = false;
    bool settings_ = false;
  };

 Q_SIGNALS:
  void changed(const brv::StoreChange& change);
  void settingsChanged();

 private:
  Store();

  void schedule(unsigned sections, const std::string* inputKey);
  void noteWrite(bool changed, const std::string* inputKey, bool settings);

  StoreChange pending_;
  bool changeScheduled_ = false;
  bool saveScheduled_ = false;
  std::uint64_t editRevision_ = 0;
  std::uint64_t changeCount_ = 0;
  int saveDelayMs_ = 400;
  ChangeWatch* watch_ = nullptr;
};

}  // namespace brv
