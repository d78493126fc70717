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
  // A caller whose bytes fill its share already may still make a light
  // change (a toggle, a name), and what a change of the settings brings is
  // known only once it ran: it runs on a copy of the settings as they
  // were, and is weighed then.
  if (weighSettings_ && !remoteSettingsShareRefusal().isEmpty()) {
    const NotTheCallersCost operators;
    shareFullBefore_.emplace(settings);
  }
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
    // Nor is what a caller whose share is full made before its change
    // threw, which was never weighed.
    if (shareFullBefore_ && !(*shareFullBefore_ == *settings_)) *settings_ = *shareFullBefore_;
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
  // are counted to the caller when the settings are next kept, and, once
  // its share is full, weighed once they ran as well: a light one is kept,
  // one that brings more is put back and refused.
  const std::optional<AppSettings> shareFull = std::exchange(shareFullBefore_, std::nullopt);
  const AppSettings* before = settingsBefore_ ? &*settingsBefore_
                              : shareFull     ? &*shareFull
                                              : nullptr;
  if (weighSettings_ && settings_ && before && !(*before == *settings_))
    if (const QString why = remoteSettingsRefusal(*settings_); !why.isEmpty()) {
      *settings_ = *before;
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
