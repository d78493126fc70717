// The web server that guests reach: the guest page's files from a folder and
// the call routes (POST handlers), over TLS on one port that also answers
// plain HTTP with a redirect to HTTPS. One request per connection; every
// connection ends at the latest 30 s after it was accepted, and one whose
// request head has not arrived within kHeadTimeoutMs sooner. When every
// place is taken, an address holding more than one beyond a newcomer's
// gives up its oldest connection still waiting for its head, so a few
// peers that trickle headers never shut the guests out. GUI thread.
#pragma once

#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <functional>
#include <map>
#include <memory>

#include "call/http_request.h"

class QSslSocket;
class QTcpServer;

namespace brv::call {

// Connections open at once, and from one address.
inline constexpr int kMaxCallConnections = 64;
// Time a connection has for its TLS handshake and its request head.
inline constexpr int kHeadTimeoutMs = 10000;

class HttpsServer : public QObject {
 public:
  using Handler = std::function<void(const HttpRequest&, std::shared_ptr<HttpReply>)>;

  explicit HttpsServer(QObject* parent = nullptr);
  ~HttpsServer() override;

  // The POST handler of an exact path; routes survive stop and start.
  void route(const QByteArray& path, Handler handler);
  bool start(quint16 port, const QSslCertificate& certificate, const QSslKey& key,
             const QString& root, QString* error);
  void stop();
  // The port listened on; 0 while stopped.
  quint16 port() const { return port_; }
  int openConnections() const { return open_; }
  // For tests: the time a connection has for its request head.
  void setHeadTimeoutMs(int ms) { headTimeoutMs_ = ms; }

 private:
  void accept(QSslSocket* socket);
  // `state` is the connection's own record, a child of the socket.
  void onData(QSslSocket* socket, QObject* state);
  void dispatch(QSslSocket* socket, const HttpRequest& request);
  void serveFile(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply);

  QTcpServer* listener_ = nullptr;
  QSslCertificate certificate_;
  QSslKey key_;
  QString root_;
  quint16 port_ = 0;
  int open_ = 0;
  std::map<QString, int> perAddress_;
  // The connections open, with their own records.
  std::map<QSslSocket*, QObject*> conns_;
  int headTimeoutMs_ = kHeadTimeoutMs;
  // The oldest connection of `peer` still waiting for its request head.
  QSslSocket* oldestWaiting(const QString& peer) const;
  std::map<QByteArray, Handler> routes_;
};

}  // namespace brv::call
