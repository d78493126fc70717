/*
 * Builds requests whose redirects wait for approval and answers each redirect of the resulting
 * reply. The two functions belong together: under this policy a redirect is not followed until
 * guardRedirects() emits redirectAllowed.
 */
#include "updater/update/updater_request.h"

#include <QNetworkReply>

#include "updater/update/feed.h"

namespace brv::updater {

QNetworkRequest updaterRequest(const QUrl& url, int timeoutMs) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setTransferTimeout(timeoutMs);
  return request;
}

void guardRedirects(QNetworkReply* reply, std::function<void()> refused) {
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, refused](const QUrl& to) {
    if (addressAllowed(to)) {
      Q_EMIT reply->redirectAllowed();
      return;
    }
    // The callback runs first because abort() makes the reply finish, and the caller's finished
    // handler may need to know the cause.
    if (refused) refused();
    reply->abort();
  });
}

}  // namespace brv::updater
