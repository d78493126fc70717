#include "meetings/telemost/hosts.h"

#include <nlohmann/json.hpp>

#include "meetings/telemost/json_read.h"

namespace brv::telemost {

Hosts& hosts() {
  static Hosts h;
  return h;
}

void loadHosts(const nlohmann::json& blob) {
  Hosts h;
  auto take = [&](const char* key, QString& into) {
    const QString v = QString::fromStdString(jr::text(blob, key)).trimmed();
    if (!v.isEmpty()) into = v;
  };
  take("restFront", h.restFront);
  take("webHost", h.webHost);
  take("linkHost", h.linkHost);
  take("stunHost", h.stunHost);
  const nlohmann::json list = jr::array(blob, "linkHosts");
  QStringList names;
  for (const auto& v : list)
    if (v.is_string() && !v.get<std::string>().empty())
      names << QString::fromStdString(v.get<std::string>()).trimmed().toLower();
  if (!names.isEmpty()) h.linkHosts = names;
  h.linkHost = h.linkHost.toLower();
  if (!h.linkHosts.contains(h.linkHost)) h.linkHosts << h.linkHost;
  hosts() = h;
}

}  // namespace brv::telemost
