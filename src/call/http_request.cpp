/*
 * Parses the header block of a request and builds the bytes that answer it. The server's worker
 * hands the block to parseHead; a plain HTTP connection is then answered with redirectResponse at
 * the address ownAuthority reads from the socket. Over TLS, a GET or HEAD path goes through
 * fileFor and contentTypeOf, and the answer leaves through HttpReply::send, which puts
 * responseHead in front of the body and closes the connection.
 */
#include "call/http_request.h"

#include <QDir>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <map>

#include "app/queued_call.h"

namespace brv::call {

namespace {

const char* reasonOf(int status) {
  switch (status) {
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "OK";
  }
}

// Bytes that may not stand raw in a header or a link are percent-encoded.
QByteArray uriSafe(const QByteArray& text) {
  // A "%" passes unchanged, so text that is already encoded is not encoded twice. A space becomes
  // %20, and a CR or LF becomes %0D or %0A and cannot end the header line.
  QByteArray out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7E || c == '"' || c == '<' || c == '>')
      out += '%' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
    else
      out += c;
  }
  return out;
}

}  // namespace

QByteArray responseHead(int status, const QByteArray& contentType, qint64 length) {
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) +
         "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(length) +
         "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: "
         "close\r\n\r\n";
}

void HttpReply::send(int status, const QByteArray& contentType, const QByteArray& body) {
  if (sent_.exchange(true)) return;
  // A HEAD answer still states the size of the body it leaves out.
  QByteArray bytes = responseHead(status, contentType, body.size()) + (head_ ? QByteArray() : body);
  // The lambda holds its own socket pointer and bytes, not the reply, so a queued write may
  // outlive the reply; the pointer reads null once the socket is deleted.
  const auto write = [socket = socket_, bytes = std::move(bytes)] {
    if (!socket) return;
    socket->write(bytes);
    socket->disconnectFromHost();
  };
  if (!home_ || home_->thread() == QThread::currentThread()) {
    write();
    return;
  }
  queueCall(home_.data(), write);
}

void sendJson(HttpReply& reply, int status, const QByteArray& body) {
  reply.send(status, "application/json", body);
}

bool parseHead(const QByteArray& block, HttpRequest& request) {
  const QList<QByteArray> lines = block.split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  if (first.size() < 2) return false;
  request.method = first[0].toUpper();
  const QByteArray& target = first[1];
  // The split comes before the decoding, so a %3F in the path does not start a query: "/call?x=1"
  // gives the path "/call" and the query "x=1".
  const qsizetype mark = target.indexOf('?');
  request.rawPath = mark < 0 ? target : target.left(mark);
  request.query = mark < 0 ? QByteArray() : target.mid(mark + 1);
  request.path = QByteArray::fromPercentEncoding(request.rawPath);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon < 1) continue;
    request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  }
  return true;
}

QByteArray ownAuthority(const QTcpSocket& socket, quint16 port) {
  QHostAddress local = socket.localAddress();
  bool mapped = false;
  // An IPv4 peer of a dual-stack listener can show up as a mapped IPv6 address; it is turned back
  // to IPv4 so that it gets no brackets.
  if (const quint32 v4 = local.toIPv4Address(&mapped); mapped) local = QHostAddress(v4);
  if (local.isNull()) return {};
  QByteArray text = local.toString().toUtf8();
  if (local.protocol() == QAbstractSocket::IPv6Protocol) text = "[" + text + "]";
  return text + ":" + QByteArray::number(port);
}

QByteArray redirectResponse(const QByteArray& host, const QByteArray& rawPath, quint16 port) {
  const QByteArray where = host.isEmpty() ? "localhost:" + QByteArray::number(port) : host;
  const QByteArray location =
      "https://" + uriSafe(where) + (rawPath.isEmpty() ? QByteArray("/call") : uriSafe(rawPath));
  const QByteArray body = "<a href=\"" + location + "\">" + location + "</a>";
  return "HTTP/1.1 301 Moved Permanently\r\nLocation: " + location +
         "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

QString fileFor(const QString& root, const QByteArray& path) {
  QString p = QString::fromUtf8(path);
  if (p == "/" || p == "/call" || p == "/call/")
    p = "/index.html";
  else if (p.startsWith("/call/"))
    p = p.mid(5);
  // A NUL or a backslash names no file of the page.
  if (p.contains(QChar(0)) || p.contains('\\')) return {};
  // cleanPath resolves ".." first. The slash in the prefix test keeps out siblings: with root
  // "/srv/page", "/../page2/a" becomes "/srv/page2/a" and is refused. The root must come cleaned,
  // without a trailing slash.
  const QString full = QDir::cleanPath(root + p);
  return full.startsWith(root + '/') ? full : QString();
}

QByteArray contentTypeOf(const QString& fileName) {
  static const std::map<QString, QByteArray> types = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"ico", "image/x-icon"},
      {"json", "application/json"},
      {"woff2", "font/woff2"},
      {"webmanifest", "application/manifest+json"},
  };
  // A dot in a folder name matches no type, since the text after it contains a slash.
  const qsizetype dot = fileName.lastIndexOf('.');
  const auto it = dot < 0 ? types.end() : types.find(fileName.mid(dot + 1).toLower());
  return it == types.end() ? QByteArray("application/octet-stream") : it->second;
}

}  // namespace brv::call
