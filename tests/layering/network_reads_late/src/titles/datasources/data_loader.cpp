// A listed file whose readers keep their bounds near them, one on a plain
// manager that starts the request before the bound is set: the sweep names
// the plain manager, not the bounded one.
#include <QNetworkReply>

#include "app/bounded_network.h"

void fetchPlain(QNetworkAccessManager& network, const QNetworkRequest& request) {
  QNetworkReply* reply = network.get(request);
  boundReply(reply, kMaxContentBytes);
}

void fetch(BoundedNetworkAccess& network, const QNetworkRequest& request) {
  QNetworkReply* reply = network.get(request);
  boundReply(reply, kMaxContentBytes);
}
