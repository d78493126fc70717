// One request of the call web server and the handle its answer goes out
// through, with the pure pieces of the protocol: the header block, the
// redirect of plain HTTP, the files a path may name.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <atomic>
#include <memory>

namespace brv::call {

// Limits that keep one connection's memory bounded.
inline constexpr qsizetype kMaxHeaderBytes = 65536;
inline constexpr qint64 kMaxBodyBytes = 2097152;

struct HttpRequest {
  QByteArray method;  // upper case
  QByteArray path;    // before the first "?", percent-decoded
  QByteArray rawPath; // the same, as received
  QByteArray query;   // after the first "?", as received
  QByteArray body;
  QHash<QByteArray, QByteArray> headers;  // by lower-case name; the last value wins
  QString peer;
};

// The answer of one request; a handler may keep it and answer later on the
// GUI thread. Only the first send counts, whichever thread sends it. The
// socket belongs to the thread of `home` (the connections' thread): a send
// from another thread is written there; without a home it is written at
// once, on the socket's own thread.
class HttpReply {
 public:
  explicit HttpReply(QTcpSocket* socket, bool head = false, QObject* home = nullptr)
      : socket_(socket), home_(home), head_(head) {}
  void send(int status, const QByteArray& contentType, const QByteArray& body);
  bool sent() const { return sent_.load(); }

 private:
  QPointer<QTcpSocket> socket_;
  QPointer<QObject> home_;
  bool head_ = false;  // the headers of a GET, no body
  std::atomic<bool> sent_{false};
};

void sendJson(HttpReply& reply, int status, const QByteArray& body);

// The status line and headers of an answer.
QByteArray responseHead(int status, const QByteArray& contentType, qint64 length);

// Parses the header block (the bytes before "\r\n\r\n"); false when its
// request line has fewer than two parts.
bool parseHead(const QByteArray& block, HttpRequest& request);

// "address:port" of the server's own end of `socket` (IPv6 in brackets);
// empty when the socket has no address.
QByteArray ownAuthority(const QTcpSocket& socket, quint16 port);
// The whole answer that sends a plain HTTP request to the HTTPS address at
// `host` ("address:port"; localhost and `port` when empty).
QByteArray redirectResponse(const QByteArray& host, const QByteArray& rawPath, quint16 port);

// The file of `root` that a request path names: empty when the path leaves
// the root (403), else the cleaned full path (which may not exist).
QString fileFor(const QString& root, const QByteArray& path);

// The content type of a file name by its suffix.
QByteArray contentTypeOf(const QString& fileName);

}  // namespace brv::call
