#include "sources/browser/remote_page_guard.h"

#include "app/remote_address.h"
#include "state/masked_address.h"

namespace brv::browser {

bool remotePageMayRequest(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // The machine's files and the application's own resources are never a
  // remote caller's page's to read.
  if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc")) return false;
  return remoteAddressRefusal(url.toString(QUrl::FullyEncoded)).isEmpty();
}

void RemotePageGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!active || remotePageMayRequest(info.requestUrl())) return;
  qWarning("Web Browser: a request of a remote caller's page to %s is refused%s",
           maskedAddress(info.requestUrl().toString().toStdString()).c_str(), kRemoteAddressRule);
  info.block(true);
  if (refused) refused(info.requestUrl());
}

}  // namespace brv::browser
