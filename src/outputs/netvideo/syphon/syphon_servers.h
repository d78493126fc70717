// The running Syphon servers as inputs and the add-input page see them:
// the sorted list, target ids, display names, the throttled announce
// request and the descriptions that match an input's target.
#pragma once

#include <string>
#include <vector>

#include "outputs/netvideo/syphon/syphon_platform.h"

namespace brv::syphon {

// Servers with a UUID, by app and then name, both without regard to case.
std::vector<Server> servers();
// uuid|app|name
std::string targetId(const Server& server);
// Splits at the first two "|" only; without any, the text is the name.
Server parseTarget(const std::string& text);
// "app - name", "name", "app" or "Syphon".
std::string displayName(const Server& server);
// Asks the servers to announce themselves, at most once every 8 s.
void requestAnnounce();
// Descriptions of the directory for a target: its own UUID first, then
// others of the same name (and app, unless the target has neither UUID nor
// app), each pass in directory order.
std::vector<Server> matchingServers(const Server& target);

}  // namespace brv::syphon
