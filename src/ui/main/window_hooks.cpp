/*
 * Holds the hook and overlay lists as function-local statics, built on first use, so add also
 * works from static initialisers that run before main.
 */
#include "ui/main/window_hooks.h"

namespace brv {

std::vector<MainWindowHooks::Hook>& MainWindowHooks::list() {
  static std::vector<Hook> hooks;
  return hooks;
}

bool MainWindowHooks::add(Hook hook) {
  list().push_back(std::move(hook));
  return true;
}

std::vector<MonitorOverlayRegistry::Overlay>& MonitorOverlayRegistry::list() {
  static std::vector<Overlay> overlays;
  return overlays;
}

bool MonitorOverlayRegistry::add(Overlay overlay) {
  list().push_back(std::move(overlay));
  return true;
}

}  // namespace brv
