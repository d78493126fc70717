// The HTTP route "sdi": /sdi and /sdi/state (the whole layer),
// /sdi/input/<key> (one input), /sdi/device/<id> (one DeckLink device).
#pragma once

#include "net/http/route_registry.h"

namespace brv::sdidata {

HttpReply routeSdi(const HttpRequest& request);

}  // namespace brv::sdidata
