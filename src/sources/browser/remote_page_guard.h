// The requests a page given by a remote caller makes: its navigations,
// redirects, frames, pictures, scripts and fetches are each judged by the
// remote callers' address rule (app/remote_address.h) as the page makes
// them, so a page elsewhere cannot lead the application's browser into
// this machine's services by a redirect, a meta refresh, script or a
// subresource. Pages the operator gave are not judged. GUI thread.
#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

namespace brv::browser {

// Whether a remote caller's page may make a request of `url`.
bool remotePageMayRequest(const QUrl& url);

class RemotePageGuard : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  // True while the page shown is a remote caller's.
  bool active = false;
  // Told of each request it refused.
  std::function<void(const QUrl&)> refused;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

}  // namespace brv::browser
