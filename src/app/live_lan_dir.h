// The folder of the LAN HLS stream: written by the outputs, published by the
// HTTP server.
#pragma once

#include <QString>

namespace brv {

// "brivane-livelan" in the user's runtime folder ($XDG_RUNTIME_DIR, else the
// data folder), created with mode 0700. Empty when the folder or its parent
// is a symbolic link or belongs to someone else.
QString liveLanFolder();

}  // namespace brv
