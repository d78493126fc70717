// The scoreboard on the local network: the remote scorekeeper page and its
// two JSON endpoints, "/scoreboard/state" (the inputs and one scoreboard's
// state) and "/scoreboard/action" (runs one scoreboard function as a remote
// caller and answers the new state). GUI thread.
#pragma once

#include "net/http/route_registry.h"

namespace brv::scoreboard {

HttpReply scoreboardRoute(const HttpRequest& request);

}  // namespace brv::scoreboard
