#include "state/call_origin.h"

#include <nlohmann/json.hpp>

namespace brv {

std::string_view CallOrigin::name() const {
  switch (surface_) {
    case Surface::None:
      return "local";
    case Surface::Tcp:
      return "tcp";
    case Surface::Http:
      return "http";
    case Surface::Osc:
      return "osc";
    case Surface::Other:
      break;
  }
  return "remote";
}

CallOrigin CallOrigin::fromName(std::string_view name) {
  if (name == "local") return Local;
  if (name == "tcp") return Tcp;
  if (name == "http") return Http;
  if (name == "osc") return Osc;
  return Remote;
}

std::string CallOrigin::label() const {
  switch (surface_) {
    case Surface::None:
      return {};
    case Surface::Tcp:
      return "from a remote caller (TCP)";
    case Surface::Http:
      return "from a remote caller (HTTP)";
    case Surface::Osc:
      return "from a remote caller (OSC)";
    case Surface::Other:
      break;
  }
  return "from a remote caller";
}

bool jsonConvert(const nlohmann::json& v, CallOrigin& out) {
  if (!v.is_string()) return false;
  out = CallOrigin::fromName(v.get_ref<const std::string&>());
  return true;
}

void jsonPut(nlohmann::json& j, const char* key, const CallOrigin& origin) {
  if (origin.remote()) j[key] = std::string(origin.name());
}

}  // namespace brv
