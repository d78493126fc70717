// A listed file whose first reader keeps its bound and whose second does
// not: the sweep names the second.
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/bounded_network.h"

void fetch(const QNetworkRequest& request) {
  static BoundedNetworkAccess* network =
      new BoundedNetworkAccess(QCoreApplication::instance(), kMaxDownloadBytes);
  QNetworkReply* reply = c.network->get(request);
  brv::boundReply(reply, kMaxDownloadBytes);
}

QByteArray fetchWhole(const QNetworkRequest& request) {
  QNetworkAccessManager plain;
  QNetworkReply* reply = plain.get(request);
  return reply->readAll();
}
