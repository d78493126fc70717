// A listed file whose readers keep their bounds, one on a plain manager
// that starts the request before the bound is set: the sweep names the
// plain manager, not the bounded one.
#include <QNetworkReply>

#include "app/bounded_network.h"

void fetchPlain(QNetworkAccessManager& network, const QNetworkRequest& request) {
  QNetworkReply* reply = c.network->get(request);
  boundReply(reply, kMaxDownloadBytes);
}

void fetch(Cache& c, const QNetworkRequest& request) {
  if (!c.network)
    c.network = new BoundedNetworkAccess(QCoreApplication::instance(), kMaxDownloadBytes);
  QNetworkReply* reply = c.network->get(request);
  boundReply(reply, kMaxDownloadBytes);
}
