// A small XMPP client over a WebSocket (RFC 7395 framing): anonymous SASL
// login, resource binding, session, a ping every 10 s, IQ results matched
// to their requests and every other stanza handed to `onStanza`.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <map>

#include "meetings/jitsi/xml.h"

namespace brv::media {
class WsClient;
}

namespace brv::jitsi {

class Xmpp : public QObject {
 public:
  using Result = std::function<void(const Xml&)>;
  explicit Xmpp(QObject* parent);

  std::function<void()> onReady;
  std::function<void(const Xml&)> onStanza;
  std::function<void(const QString&)> onClosed;

  // What the socket connects through.
  QNetworkProxy proxy{QNetworkProxy::DefaultProxy};
  void open(const QUrl& url, const QString& domain,
            const QList<QPair<QByteArray, QByteArray>>& headers);
  void close();
  void openStream();
  void send(const Xml& xml);
  void request(Xml iq, Result callback);
  void ack(const Xml& iq);
  void onText(const QByteArray& bytes);

  bool ready() const { return ready_; }
  const QString& jid() const { return jid_; }

 private:
  void ended(const QString& reason);
  void sendRaw(const QString& text);
  QString framing(const char* element) const;

  media::WsClient* client_ = nullptr;
  QTimer pingTimer_;
  QString domain_;
  QString jid_;
  bool ready_ = false;
  bool authenticated_ = false;
  std::uint64_t nextId_ = 1;
  std::map<QString, Result> pending_;
};

}  // namespace brv::jitsi
