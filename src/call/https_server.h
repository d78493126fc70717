// The web server that guests reach: the guest page's files from a folder and
// the call routes (POST handlers), over TLS on one port that also answers
// plain HTTP with a redirect to HTTPS. One request per connection; every
// connection ends at the latest 30 s after it was accepted, one whose
// request head has not arrived within kHeadTimeoutMs sooner, and one whose
// whole request (head and body) has not arrived within kRequestTimeoutMs.
// Each address holds at most its share of the places (the web API's rule,
// net/http/connection_shares.h); when every place is taken, the address
// holding the most gives up its oldest connection whose request has not
// all arrived, so a few peers that trickle heads or bodies never shut the
// guests out.
//
// The connections live on a thread of their own, so the guest page's files
// are served whatever the GUI thread does. The routes' handlers run on the
// thread that made the server (the GUI thread): a request the handler has
// not taken up within the bound of every door (net/limits.h's kGuiWaitMs)
// is answered 503 with {"ok": false, "busy": true, "error": kGuiCallBusy}
// and its handler never runs; the guest page shows the words. The server's
// own functions belong to the thread that made it.
#pragma once

#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "call/http_request.h"

class QThread;

namespace brv::call {

// Connections open at once, from every address together.
inline constexpr int kMaxCallConnections = 64;
// Time a connection has for its TLS handshake and its request head.
inline constexpr int kHeadTimeoutMs = 10000;
// Time a connection has for its whole request, from its handshake to the
// last byte of its body; a join's offer is a few kilobytes.
inline constexpr int kRequestTimeoutMs = 12000;

class HttpsServer : public QObject {
 public:
  using Handler = std::function<void(const HttpRequest&, std::shared_ptr<HttpReply>)>;

  explicit HttpsServer(QObject* parent = nullptr);
  ~HttpsServer() override;

  // The POST handler of an exact path; routes survive stop and start, and
  // are set before start.
  void route(const QByteArray& path, Handler handler);
  bool start(quint16 port, const QSslCertificate& certificate, const QSslKey& key,
             const QString& root, QString* error);
  void stop();
  // The port listened on; 0 while stopped.
  quint16 port() const { return port_; }
  int openConnections() const { return shared_->open.load(); }
  // Connections whose request head arrived and whose body is arriving.
  int bodiesArriving() const { return shared_->bodies.load(); }
  // For tests: the time a connection has for its request head and for its
  // whole request, and the bound a route's request waits for its handler's
  // thread.
  void setHeadTimeoutMs(int ms) { shared_->headTimeoutMs.store(ms); }
  void setRequestTimeoutMs(int ms) { shared_->requestTimeoutMs.store(ms); }
  void setGuiWaitMs(int ms) { shared_->guiWaitMs.store(ms); }

  // What the connections' thread and this one share.
  struct Shared {
    std::atomic<int> open{0};
    std::atomic<int> bodies{0};
    std::atomic<int> headTimeoutMs{kHeadTimeoutMs};
    std::atomic<int> requestTimeoutMs{kRequestTimeoutMs};
    std::atomic<int> guiWaitMs;
    Shared();
  };
  class Worker;

 private:
  // Runs the handler of `path` on this thread, unless the request was
  // answered busy first.
  void runRoute(const QByteArray& path, const HttpRequest& request,
                const std::shared_ptr<HttpReply>& reply);

  std::shared_ptr<Shared> shared_;
  QThread* thread_ = nullptr;
  Worker* worker_ = nullptr;
  quint16 port_ = 0;
  std::map<QByteArray, Handler> routes_;
};

}  // namespace brv::call
