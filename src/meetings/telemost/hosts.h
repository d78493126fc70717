// The outside hosts of the Telemost service: its REST front, its web
// origin, the meeting-link hosts and the STUN host probed for a way past a
// VPN. Each takes "host" or "host:port"; the module reads them from the
// settings' "telemost" blob ("restFront", "webHost", "linkHost",
// "linkHosts", "stunHost").
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

namespace brv::telemost {

struct Hosts {
  QString restFront = QStringLiteral("cloud-api.yandex.ru");
  QString webHost = QStringLiteral("telemost.yandex.ru");
  // The host of canonical links made from a bare meeting number.
  QString linkHost = QStringLiteral("telemost.yandex.ru");
  // Every host whose "/j/<digits>" links are meeting links.
  QStringList linkHosts{QStringLiteral("telemost.yandex.ru"), QStringLiteral("telemost.yandex.com"),
                        QStringLiteral("telemost.360.yandex.ru")};
  QString stunHost = QStringLiteral("stun.rtc.yandex.net");

  // "https://" and the web host, without a trailing "/".
  QString origin() const { return QStringLiteral("https://") + webHost; }
  // The sample link of the function help and messages.
  QString sampleLink() const { return QStringLiteral("https://") + linkHost + QStringLiteral("/j/…"); }
};

// The process's hosts (GUI thread; set at module start, read afterwards).
Hosts& hosts();
// Members of `blob` that are non-empty texts replace the defaults; the
// link host is always one of the accepted link hosts.
void loadHosts(const nlohmann::json& blob);

}  // namespace brv::telemost
