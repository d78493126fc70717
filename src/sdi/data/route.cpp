/*
 * Answers the SDI requests with JSON, choosing the reply by path: one input, one device, or the
 * whole state for everything else.
 */
#include "sdi/data/route.h"

#include "sdi/data/input_state.h"
#include "sdi/data/sdi_state.h"

namespace brv::sdidata {

namespace {

// Invalid UTF-8 in captured text is replaced; with the default handler dump would throw.
std::string text(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

HttpReply routeSdi(const HttpRequest& request) {
  HttpReply reply;
  reply.contentType = "application/json";
  const std::string& path = request.path;
  if (const size_t at = path.find("/input/"); at != std::string::npos) {
    // Skips the 7 characters of "/input/", so "/sdi/input/cam1" asks for "cam1".
    reply.body = text(inputState(path.substr(at + 7)));
    return reply;
  }
  // The server strips a trailing "/", so "/sdi/input/" arrives as "/sdi/input".
  if (path.size() >= 6 && path.compare(path.size() - 6, 6, "/input") == 0) {
    reply.body = text(inputState(""));
    return reply;
  }
  if (const size_t at = path.find("/device/"); at != std::string::npos) {
    const std::string id = path.substr(at + 8);
    const DeviceDirectory& dir = deviceDirectory();
    // Details are asked for only while the driver responds; otherwise a known id gets the 404 too.
    if (dir.driverResponding && dir.driverResponding() && dir.deviceDetails) {
      if (std::optional<nlohmann::json> details = dir.deviceDetails(id)) {
        reply.body = text(*details);
        return reply;
      }
    }
    reply.status = 404;
    reply.body = text({{"error", "DeckLink device not found: " + id}});
    return reply;
  }
  reply.body = text(state());
  return reply;
}

}  // namespace brv::sdidata
