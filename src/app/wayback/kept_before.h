// The way back's weighing of a remote caller's change of the show or the
// settings, made around the change by the store (app/store.h).
//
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
// beside them is put back and refused once it ran. A change of the
// settings by a caller whose share of the bound is full runs on a copy of
// the settings before it and is weighed once it ran: a light one is kept,
// else it is put back and refused.
#pragma once

#include <QString>
#include <optional>

#include "app/wayback/checkpoint.h"
#include "state/app_settings.h"
#include "state/production_state.h"

namespace brv {

class WaybackKeptBefore {
 public:
  // Before a change of `production` (`edit`: one that marks the show
  // unsaved, which the way back keeps): refuses a remote caller's change
  // the way back cannot keep by throwing ApiRefusal.
  WaybackKeptBefore(ProductionState& production, bool edit);
  // Before a change of `settings`.
  explicit WaybackKeptBefore(AppSettings& settings);
  // Keeps the checkpoint of the settings before the change, when it
  // changed them; a change without room that threw is put back.
  ~WaybackKeptBefore();
  WaybackKeptBefore(const WaybackKeptBefore&) = delete;
  WaybackKeptBefore& operator=(const WaybackKeptBefore&) = delete;

  // The change ran: without room for its checkpoint, a change that changed
  // something is put back and refused, unless the way back holds the
  // show's parts already (for an edit only the checkpoint keeps the
  // operator's work); what it made is weighed on its caller's account.
  void ranWithoutRefusal();

 private:
  // Puts back what a change without room changed; returns whether it did.
  bool putBack();
  // Whether the way back holds the parts of the store's show, which a
  // checkpoint of the settings would name beside their record.
  static bool showKept();

  std::optional<CheckpointBeforeChange> production_;
  AppSettings* settings_ = nullptr;
  std::optional<AppSettings> settingsBefore_;
  // The settings before the change of a caller whose share is full: put
  // back unless what it made is light.
  std::optional<AppSettings> shareFullBefore_;
  // A remote caller's change of the settings, weighed.
  bool weighSettings_ = false;
  QString refusal_;
};

}  // namespace brv
