#include "app/wayback/kept_before.h"

#include <QtGlobal>
#include <exception>
#include <utility>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/store.h"
#include "app/wayback/room.h"

namespace brv {

WaybackKeptBefore::WaybackKeptBefore(ProductionState& production, bool edit) {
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

WaybackKeptBefore::WaybackKeptBefore(AppSettings& settings) : settings_(&settings) {
  // What a remote caller's call makes of the settings is weighed once it
  // ran, against the caller's share of the way back's bound.
  weighSettings_ = remoteEditing() && remoteCallRunning();
  // A caller whose bytes fill its share already is refused before its
  // change runs: nothing is copied or weighed for it.
  if (weighSettings_)
    if (const QString why = remoteSettingsShareRefusal(); !why.isEmpty()) refuseForWayBackRoom(why);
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
      if (const QString why = parts.boundRefusal(false); !why.isEmpty()) refuseForWayBackRoom(why);
    }
  }
  const NotTheCallersCost operators;
  settingsBefore_.emplace(settings);
}

WaybackKeptBefore::~WaybackKeptBefore() {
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

void WaybackKeptBefore::ranWithoutRefusal() {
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

bool WaybackKeptBefore::putBack() {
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

bool WaybackKeptBefore::showKept() {
  CheckpointBeforeChange parts(Store::get().production);
  return parts.partsKept();
}

}  // namespace brv
