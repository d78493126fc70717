/*
 * Holds the process's host settings and builds and checks https URLs against them. readHosts()
 * replaces the whole set at once, and serviceUrl() and trustedUrl() work on the settings as they
 * are at the time of the call.
 */
#include "meetings/teams/hosts.h"

#include <nlohmann/json.hpp>

namespace brv::teams {

Hosts& hosts() {
  static Hosts value;
  return value;
}

// Starts from fresh defaults, so a key that is gone from the settings falls back instead of
// keeping its previous value. Empty strings count as absent too.
void readHosts(const nlohmann::json& settings) {
  Hosts h;
  if (settings.is_object()) {
    const auto take = [&](const char* key, QString& field) {
      const auto it = settings.find(key);
      if (it != settings.end() && it->is_string() && !it->get<std::string>().empty())
        field = QString::fromStdString(it->get<std::string>());
    };
    take("consumerMeeting", h.consumerMeeting);
    take("enterpriseMeeting", h.enterpriseMeeting);
    take("cloudMeeting", h.cloudMeeting);
    take("consumerToken", h.consumerToken);
    take("enterpriseToken", h.enterpriseToken);
    take("push", h.push);
    take("consumerController", h.consumerController);
    take("enterpriseController", h.enterpriseController);
    take("probe", h.probe);
    take("serviceDomain", h.serviceDomain);
  }
  hosts() = h;
}

// "Example.com:8443" gives "example.com" and "[::1]:8443" gives "::1". A text with several colons
// and no brackets is taken as a bare IPv6 address and stays whole.
QString hostPart(const QString& setting) {
  QString s = setting.trimmed().toLower();
  if (s.startsWith(QLatin1Char('['))) {
    const int end = s.indexOf(QLatin1Char(']'));
    return end > 0 ? s.mid(1, end - 1) : s;
  }
  const int colon = s.indexOf(QLatin1Char(':'));
  return colon >= 0 && s.indexOf(QLatin1Char(':'), colon + 1) < 0 ? s.left(colon) : s;
}

QUrl serviceUrl(const QString& setting, const QString& path) {
  return QUrl(QStringLiteral("https://") + setting.trimmed() + path, QUrl::StrictMode);
}

// Ports are not compared. URLs with a user name or password are refused.
bool trustedUrl(const QUrl& url) {
  if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty())
    return false;
  const QString host = url.host(QUrl::FullyDecoded).toLower();
  if (host.isEmpty()) return false;
  const Hosts& h = hosts();
  // `probe` is not in this list; its host passes only if it falls under the service domain.
  for (const QString* s :
       {&h.consumerMeeting, &h.enterpriseMeeting, &h.cloudMeeting, &h.consumerToken,
        &h.enterpriseToken, &h.push, &h.consumerController, &h.enterpriseController})
    if (host == hostPart(*s)) return true;
  const QString domain = hostPart(h.serviceDomain);
  // The added dot keeps "notexample.com" from matching "example.com".
  return !domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}

}  // namespace brv::teams
