// The teleprompter on the local network: the phone controller page, the
// full-screen view page and the two JSON endpoints they use ("/prompter/
// state" and "/prompter/action"). Actions run teleprompter functions as a
// remote caller. GUI thread.
#pragma once

#include "net/http/route_registry.h"

namespace brv::prompter {

HttpReply prompterRoute(const HttpRequest& request);

}  // namespace brv::prompter
