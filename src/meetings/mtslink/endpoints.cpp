/*
 * Reads the service's hosts from the settings, with built-in defaults, and answers host and URL
 * questions for the link and request code. Nothing is cached: each endpoints() call reads the
 * settings again, so a change applies from the next call.
 */
#include "meetings/mtslink/endpoints.h"

#include "app/module_ext.h"
#include "meetings/kit/test_hosts.h"

namespace brv::mtslink {
namespace {

// A member that is absent or not a string gives the fallback, as does `o` when it is not an
// object.
QString textMember(const nlohmann::json& o, const char* key, const char* fallback) {
  if (o.is_object()) {
    const auto it = o.find(key);
    if (it != o.end() && it->is_string() && !it->get<std::string>().empty())
      return QString::fromStdString(it->get<std::string>()).trimmed().toLower();
  }
  return QString::fromLatin1(fallback);
}

}  // namespace

Endpoints endpoints() {
  const nlohmann::json s = settingsExt("mtslink");
  Endpoints e;
  if (s.is_object() && s.contains("serviceDomains") && s["serviceDomains"].is_array())
    for (const auto& d : s["serviceDomains"])
      if (d.is_string() && !d.get<std::string>().empty())
        e.serviceDomains << QString::fromStdString(d.get<std::string>()).trimmed().toLower();
  // The defaults apply only when no entry was usable; a single configured domain replaces both.
  if (e.serviceDomains.isEmpty()) e.serviceDomains = {QStringLiteral("mts-link.ru"), QStringLiteral("webinar.ru")};
  e.webHost = textMember(s, "webHost", "my.mts-link.ru");
  e.apiHost = textMember(s, "apiHost", "my.mts-link.ru");
  e.mediaHost = textMember(s, "mediaHost", "rtc.mts-link.ru");
  return e;
}

bool isServiceHost(const QString& host, const Endpoints& e) {
  const QString h = host.toLower();
  for (const QString& d : e.serviceDomains)
    if (!d.isEmpty() && h.endsWith(d)) return true;
  return false;
}

// Strict parsing makes a malformed address an invalid URL instead of repairing it.
QUrl requestUrl(const QString& url) { return meet::testRedirect(QUrl(url, QUrl::StrictMode)); }

}  // namespace brv::mtslink
