// The Teams service's hosts: meeting-link hosts, token endpoints, push
// service, conversation controllers, media-route probe and the service's
// own domain. Each accepts "host" or "host:port"; they are settings, read
// from the settings' "teams" blob (members of the wrong type keep the
// defaults).
#pragma once

#include <QString>
#include <QUrl>
#include <nlohmann/json_fwd.hpp>

namespace brv::teams {

struct Hosts {
  QString consumerMeeting = QStringLiteral("teams.live.com");
  QString enterpriseMeeting = QStringLiteral("teams.microsoft.com");
  QString cloudMeeting = QStringLiteral("teams.cloud.microsoft");
  QString consumerToken = QStringLiteral("teams.live.com");
  QString enterpriseToken = QStringLiteral("teams.microsoft.com");
  QString push = QStringLiteral("go.trouter.teams.microsoft.com");
  QString consumerController = QStringLiteral("teams.live.com");
  QString enterpriseController = QStringLiteral("teams.microsoft.com");
  QString probe = QStringLiteral("worldaz.tr.teams.microsoft.com");
  QString serviceDomain = QStringLiteral("microsoft.com");
};

// The process's hosts (GUI thread).
Hosts& hosts();
// Replaces the hosts by the defaults overlaid with the string members of
// `settings` ("consumerMeeting", ..., "serviceDomain").
void readHosts(const nlohmann::json& settings);

// The host part of a "host" or "host:port" setting, lower case.
QString hostPart(const QString& setting);
// "https://" + setting + path, so a port in the setting is kept.
QUrl serviceUrl(const QString& setting, const QString& path);
// True for an https URL whose host is one of the configured hosts, or the
// service domain or one of its sub-domains: the only places the guest
// token is sent.
bool trustedUrl(const QUrl& url);

}  // namespace brv::teams
