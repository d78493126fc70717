// The updater's process-wide state, GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "updater/update/feed.h"

namespace brv::updater {

struct UpdaterState {
  std::optional<Release> release;
  bool inFlight = false;
  // Fills the open What's New window again; empty while none is open.
  std::function<void()> refreshWhatsNew;
  // What the updater's windows do with a check's outcome (empty without
  // them): follow a change of the stored release in the status bar label,
  // and open the update window on a release an interactive check found.
  std::function<void()> releaseChanged;
  std::function<void()> showRelease;
  // No bytes moving for this long ends a request or download.
  int transferTimeoutMs = 30000;
  // How many 0.2 s rounds the install script waits for the program to quit.
  int scriptWaitRounds = 600;
};

UpdaterState& state();

// The base address of the update service (setting "updater.baseUrl").
QString baseUrl();
// The folder of downloads, the verified package, the script and its log.
QString updatesDir();
// Handles one check's reply (the worker's hand-back).
void handleCheckResult(const CheckReply& reply, bool interactive, bool loopback);

}  // namespace brv::updater
