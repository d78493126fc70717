// The web pages of the show: the studio clock ("/clock") and the rundown
// remote ("/rundown"), with their JSON state routes and the rundown's
// commands. Registered with the HTTP route registry; run on the GUI thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace brv {
struct HttpRequest;
struct HttpReply;
}

namespace brv::show {

// Registers the routes "clock" and "rundown".
void registerWeb();
// The clock's state: time, zone offset, tallies, the next event, options.
nlohmann::json clockStateJson();
// What follows the first "/<prefix>" in the lower-cased path, without
// leading or trailing "/"; empty when the prefix does not occur.
std::string routeSubPath(const std::string& path, const std::string& prefix);

HttpReply clockRoute(const HttpRequest& request);
HttpReply rundownRoute(const HttpRequest& request);

}  // namespace brv::show
