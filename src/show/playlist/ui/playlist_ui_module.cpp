/*
 * Gives the dialog registry one opener, openPlayList, for both spellings of the id; shutdownUi
 * does nothing.
 */
#include "show/playlist/ui/playlist_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "show/playlist/ui/playlist_window.h"

namespace brv::playlist {

void initUi(ModuleContext&) {
  DialogRegistry::add("playlist", &openPlayList);
  DialogRegistry::add("playList", &openPlayList);
}

void shutdownUi() {}

}  // namespace brv::playlist
