// The module "playlist_ui": the PlayList window under its ids "playlist" and
// "playList".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::playlist {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::playlist
