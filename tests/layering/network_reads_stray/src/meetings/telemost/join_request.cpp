// A listed file whose first reader keeps its bound and whose second does
// not: the sweep names the second.
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/bounded_network.h"

void fetch(BoundedNetworkAccess& manager, const JoinLink& link) {
  QNetworkReply* reply = manager.get(joinRequest(link, displayName, timeoutMs));
  boundReply(reply, kMaxAnswerBytes);
}

QByteArray fetchWhole(const QNetworkRequest& request) {
  QNetworkAccessManager plain;
  QNetworkReply* reply = plain.get(request);
  return reply->readAll();
}
