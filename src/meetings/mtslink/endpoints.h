// Where the MTS Link service lives: its two service domains, the host of its
// web pages, of its REST API and of its media servers. They are settings
// (settingsExt "mtslink": "serviceDomains", "webHost", "apiHost",
// "mediaHost"); a host may carry ":port". GUI thread, like the settings.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace brv::mtslink {

struct Endpoints {
  QStringList serviceDomains;
  QString webHost;
  QString apiHost;
  QString mediaHost;
};

// The settings, each missing or empty member at its default.
Endpoints endpoints();
// True when the lower-cased host ends with one of the service domains.
bool isServiceHost(const QString& host, const Endpoints& e);
// The URL a request really goes to (the tests' loopback redirection applied).
QUrl requestUrl(const QString& url);

}  // namespace brv::mtslink
