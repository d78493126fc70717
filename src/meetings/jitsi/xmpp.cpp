/*
 * Logs in to an XMPP server over one WebSocket and then carries stanzas both ways. onText() drives
 * the login from what the server sends: features lead to the anonymous login, success restarts the
 * stream, and the second features lead to binding, session and onReady. After that, answers go to
 * the callbacks in pending_, and other stanzas go to the owner. The socket callbacks, the ping
 * timer and the owner's calls share the same state, which close() resets before a new connection.
 */
#include "meetings/jitsi/xmpp.h"

#include <QDebug>
#include <algorithm>

#include "meetings/media/ws_client.h"
#include "meetings/jitsi/trace.h"
#include "meetings/kit/test_hosts.h"

namespace brv::jitsi {
namespace {
const QString kFraming = QStringLiteral("urn:ietf:params:xml:ns:xmpp-framing");
}

Xmpp::Xmpp(QObject* parent) : QObject(parent) {
  pingTimer_.setInterval(10000);
  // The ping carries no callback, so its answer finds no entry in pending_ and is dropped. The
  // timer runs only from the end of the login until the connection ends.
  connect(&pingTimer_, &QTimer::timeout, this, [this] {
    Xml iq(QStringLiteral("iq"));
    iq.set(QStringLiteral("to"), domain_).set(QStringLiteral("type"), QStringLiteral("get"));
    iq.add(Xml(QStringLiteral("ping"), QStringLiteral("urn:xmpp:ping")));
    request(std::move(iq), {});
  });
}

// Drops a previous connection first, so open() also serves to reconnect. The callbacks are set
// before the socket starts connecting, and the subprotocol header is appended to the caller's own.
void Xmpp::open(const QUrl& url, const QString& domain,
                const QList<QPair<QByteArray, QByteArray>>& headers) {
  close();
  domain_ = domain;
  client_ = new media::WsClient(this);
  client_->proxy = proxy;
  client_->onOpen = [this] { openStream(); };
  client_->onText = [this](const QByteArray& bytes) { onText(bytes); };
  client_->onClosed = [this](const QString& reason) {
    pending_.clear();
    ended(reason);
  };
  QList<QPair<QByteArray, QByteArray>> all = headers;
  all.append({QByteArrayLiteral("Sec-WebSocket-Protocol"), QByteArrayLiteral("xmpp")});
  client_->open(meet::testRedirect(url), all);
}

// State is reset before the owner hears of the end, so ready() is already false inside onClosed.
// The address remains until close().
void Xmpp::ended(const QString& reason) {
  ready_ = false;
  pingTimer_.stop();
  if (onClosed) onClosed(reason);
}

QString Xmpp::framing(const char* element) const {
  Xml e(QString::fromLatin1(element));
  // The domain is escaped like any attribute value: a domain from a server's
  // page cannot add elements to the stream.
  if (qstrcmp(element, "open") == 0)
    e.set(QStringLiteral("to"), domain_).set(QStringLiteral("version"), QStringLiteral("1.0"));
  e.set(QStringLiteral("xmlns"), kFraming);
  return e.str();
}

void Xmpp::openStream() { sendRaw(framing("open")); }

void Xmpp::sendRaw(const QString& text) {
  if (client_ && client_->isOpen()) client_->sendText(text.toUtf8());
}

void Xmpp::send(const Xml& xml) {
  if (!client_ || !client_->isOpen()) return;
  const QString text = xml.str();
  if (!text.contains(QLatin1String("urn:xmpp:ping"))) traceLine("Jitsi >>", text);
  client_->sendText(text.toUtf8());
}

// Ids run brv1, brv2 and so on, and the counter is not reset on reconnect, so an answer to an
// earlier connection's request cannot match a new one. The callback is stored before sending and
// gets error answers as well as results; when the connection closes it is discarded without being
// called.
void Xmpp::request(Xml iq, Result callback) {
  const QString id = QStringLiteral("brv%1").arg(nextId_++);
  iq.set(QStringLiteral("id"), id);
  // Each WebSocket message is a document of its own and inherits no default namespace from the
  // stream, so the iq has to name it.
  if (std::none_of(iq.attrs.begin(), iq.attrs.end(),
                   [](const auto& a) { return a.first == QLatin1String("xmlns"); }))
    iq.set(QStringLiteral("xmlns"), QStringLiteral("jabber:client"));
  if (callback) pending_[id] = std::move(callback);
  send(iq);
}

// Answers a received iq with an empty result: same id, addressed to its sender.
void Xmpp::ack(const Xml& iq) {
  Xml r(QStringLiteral("iq"), QStringLiteral("jabber:client"));
  r.set(QStringLiteral("id"), iq.attr(QStringLiteral("id")))
      .set(QStringLiteral("to"), iq.attr(QStringLiteral("from")))
      .set(QStringLiteral("type"), QStringLiteral("result"));
  send(r);
}

void Xmpp::onText(const QByteArray& bytes) {
  Xml x;
  const Xml::Parse parsed = Xml::parseMessage(bytes, x);
  if (parsed == Xml::Parse::Refused) {
    // A document type, entity declarations, absurd nesting or size: not a
    // stream this client talks to. Hang up; the owner logs the reason once.
    if (client_) {
      // Detached before closing, so the owner gets only the specific reason given below.
      client_->onClosed = nullptr;
      client_->close();
    }
    pending_.clear();
    ended(QStringLiteral("the server sent an unacceptable stanza"));
    return;
  }
  // Empty or malformed messages are skipped and the connection stays up.
  if (parsed != Xml::Parse::Ok) return;
  if (!(x.name == QLatin1String("iq") && x.children.empty()))
    traceLine("Jitsi <<", QString::fromUtf8(bytes));
  const QString& n = x.name;
  if (n == QLatin1String("open")) return;
  if (n == QLatin1String("close")) {
    if (client_) {
      client_->onClosed = nullptr;
      client_->close();
    }
    ended(QStringLiteral("the server closed the stream"));
    return;
  }
  // Both spellings are needed because the parser keeps prefixes as part of the name.
  if (n == QLatin1String("features") || n == QLatin1String("stream:features")) {
    // Features arrive twice: before the login they lead to authentication, after it to binding.
    if (!authenticated_) {
      Xml auth(QStringLiteral("auth"), QStringLiteral("urn:ietf:params:xml:ns:xmpp-sasl"));
      auth.set(QStringLiteral("mechanism"), QStringLiteral("ANONYMOUS"));
      send(auth);
      return;
    }
    Xml iq(QStringLiteral("iq"));
    iq.set(QStringLiteral("type"), QStringLiteral("set"));
    iq.add(Xml(QStringLiteral("bind"), QStringLiteral("urn:ietf:params:xml:ns:xmpp-bind")));
    request(std::move(iq), [this](const Xml& answer) {
      // An error answer also lands here; it has no jid, so the login stops instead of going on
      // without an address.
      const Xml* bind = answer.child(QStringLiteral("bind"));
      const Xml* jid = bind ? bind->child(QStringLiteral("jid")) : nullptr;
      jid_ = jid ? jid->text : QString();
      if (jid_.isEmpty()) {
        if (onClosed) onClosed(QStringLiteral("the XMPP server gave no address"));
        return;
      }
      Xml session(QStringLiteral("iq"));
      session.set(QStringLiteral("type"), QStringLiteral("set"));
      session.add(
          Xml(QStringLiteral("session"), QStringLiteral("urn:ietf:params:xml:ns:xmpp-session")));
      // The answer is not examined: a result or an error both make the client ready.
      request(std::move(session), [this](const Xml&) {
        ready_ = true;
        pingTimer_.start();
        if (onReady) onReady();
      });
    });
    return;
  }
  if (n == QLatin1String("success")) {
    // Set before the stream restarts, since the features that follow must take the binding branch.
    authenticated_ = true;
    openStream();
    return;
  }
  if (n == QLatin1String("failure")) {
    if (onClosed) onClosed(QStringLiteral("the XMPP server refused the anonymous login"));
    return;
  }
  const QString type = x.attr(QStringLiteral("type"));
  if (n == QLatin1String("iq") &&
      (type == QLatin1String("result") || type == QLatin1String("error"))) {
    const auto it = pending_.find(x.attr(QStringLiteral("id")));
    if (it == pending_.end()) return;
    // Taken out of the map before the call, because the callback may itself send a request or
    // close the connection and so change pending_. A repeated answer finds nothing and is dropped.
    Result callback = std::move(it->second);
    pending_.erase(it);
    if (callback) callback(x);
    return;
  }
  if (onStanza) onStanza(x);
}

void Xmpp::close() {
  pingTimer_.stop();
  ready_ = false;
  authenticated_ = false;
  pending_.clear();
  jid_.clear();
  if (!client_) return;
  // The closing frame must go out while the socket is still open. The callbacks are then cleared
  // so that the owner's own close() is not reported back through onClosed, and deletion is left to
  // the event loop.
  if (client_->isOpen()) client_->sendText(framing("close").toUtf8());
  client_->onOpen = nullptr;
  client_->onText = nullptr;
  client_->onClosed = nullptr;
  client_->close();
  client_->deleteLater();
  client_ = nullptr;
}

}  // namespace brv::jitsi
