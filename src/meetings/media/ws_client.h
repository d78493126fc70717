// A small WebSocket client (RFC 6455) over TLS for the meeting clients'
// signalling, on the thread that owns it. The server's certificate and host
// name are always verified; `BRV_TEST_CA` names extra trusted CA
// certificates (PEM), honoured only for loopback hosts. Text messages reach
// `onText` whole; binary ones are dropped; the end is reported once.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>
#include <functional>
#include <memory>

#include "meetings/media/ws_frames.h"

class QSslSocket;

namespace brv::media {

class WsClient : public QObject {
 public:
  static constexpr int kCloseAnswerMs = 2000;

  explicit WsClient(QObject* parent = nullptr);
  ~WsClient() override;

  std::function<void()> onOpen;
  std::function<void(const QByteArray&)> onText;
  std::function<void(const QString&)> onClosed;

  // The proxy the next open connects through (app/remote_connector.h for
  // a remote caller's meeting); the default: none of its own.
  QNetworkProxy proxy{QNetworkProxy::DefaultProxy};
  void open(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers = {});
  void sendText(const QByteArray& text);
  // Lets written bytes leave and the answer be read (bounded waits).
  void settle(int ms);
  // Ends without calling onClosed. When open, sends a Close 1000 and waits
  // (at most kCloseAnswerMs) for the server's Close, so that every message
  // sent before has been read by the server when the socket closes; called
  // from onText or onOpen it closes at once.
  void close();
  bool isOpen() const { return open_; }

  // The CA certificates a host may be verified against besides the system's:
  // those of BRV_TEST_CA for loopback hosts, none otherwise. Shared by every
  // TLS client of the meeting code.
  static QList<QSslCertificate> testCaFor(const QString& host);

 private:
  void sendRequest();
  void readAvailable();
  bool readHandshake();
  void sendFrame(int opcode, const QByteArray& payload);
  void failWithClose(int code, const QString& reason);
  void fail(const QString& reason);
  void flushWrites();
  void awaitCloseAnswer();

  QSslSocket* socket_;
  QUrl url_;
  QList<QPair<QByteArray, QByteArray>> headers_;
  QByteArray receive_;
  QByteArray key_;
  std::unique_ptr<WsFrameReader> reader_;
  bool open_ = false;
  bool handshakeDone_ = false;
  bool closing_ = false;
  bool ended_ = false;
  bool awaitingClose_ = false;  // our Close is sent, the server's not read yet
  bool reading_ = false;        // inside readAvailable (and the handlers it calls)
};

}  // namespace brv::media
