// A listed file whose readers keep their bounds near them, one on a plain
// manager that starts the request before the bound is set: the sweep names
// the plain manager, not the bounded one.
#include <QNetworkReply>

#include "app/bounded_network.h"

void fetchPlain(QNetworkAccessManager& network, const JoinLink& link) {
  QNetworkReply* reply = network.get(joinRequest(link, displayName, timeoutMs));
  boundReply(reply, kMaxAnswerBytes);
}

void fetch(BoundedNetworkAccess& manager, const JoinLink& link) {
  QNetworkReply* reply = manager.get(joinRequest(link, displayName, timeoutMs));
  boundReply(reply, kMaxAnswerBytes);
}
