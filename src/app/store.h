// The single owner of the production and the application settings.
//
// Readers read `production` and `settings` directly (GUI thread only).
// Writers hand a change function to `update` or `updateSettings`; code that
// changes live values directly announces them with `touch`. Production
// changes are announced once per event-loop turn through `changed`;
// settings changes emit `settingsChanged` at once and are written to the
// settings file 400 ms after the first change of a burst.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "state/app_settings.h"
#include "state/production_state.h"

namespace brv {

class Store : public QObject {
  Q_OBJECT

 public:
  static Store& get();

  ProductionState production;
  AppSettings settings;

  void update(const std::function<void(ProductionState&)>& change, bool markUnsaved);
  void touch();
  void schedule();
  void updateSettings(const std::function<void(AppSettings&)>& change);

  InputState* input(const std::string& key);
  int indexOf(const std::string& key) const;
  InputState* resolve(const std::string& reference);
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

 Q_SIGNALS:
  void changed();
  void settingsChanged();

 private:
  Store();

  bool changeScheduled_ = false;
  bool saveScheduled_ = false;
  std::uint64_t editRevision_ = 0;
  std::uint64_t changeCount_ = 0;
  int saveDelayMs_ = 400;
};

}  // namespace brv
