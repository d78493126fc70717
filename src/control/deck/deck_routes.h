// The deck's paths of the HTTP server: the web deck page, its
// configuration and state documents, pressing a button and choosing the
// deck's page. Registered under the key "deck"; runs on the GUI thread.
#pragma once

#include "net/http/route_registry.h"

namespace brv {

HttpReply deckRoute(const HttpRequest& request);

}  // namespace brv
