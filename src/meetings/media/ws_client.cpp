/*
 * Runs a WebSocket connection over TLS, driven by the socket's signals: encryption done sends the
 * upgrade request, and arriving bytes go first to the handshake check, then to the frame reader,
 * which calls the handlers set in the constructor. The flags open_, closing_, awaitingClose_ and
 * ended_ track the connection's end. Failures meet in fail, which reports through onClosed at most
 * once per open; a close by the client ends without that report. The closing calls block for
 * bounded times while they wait on the socket.
 */
#include "meetings/media/ws_client.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QSslConfiguration>
#include <QSslSocket>
#include <algorithm>

namespace brv::media {

namespace {

// Takes the high byte of four draws. Each frame gets a fresh key, as client frames must be masked.
std::uint32_t randomKey() {
  std::uint32_t k = 0;
  for (int i = 0; i < 4; ++i) k = (k << 8) | (QRandomGenerator::global()->generate() >> 24);
  return k;
}

// Accepts the name localhost or a literal loopback address such as 127.0.0.1. Other names aren't
// resolved: they give a null address and count as remote.
bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

// The extra certificates apply to loopback hosts only; for other hosts the list is empty whatever
// the variable holds.
QList<QSslCertificate> WsClient::testCaFor(const QString& host) {
  const QByteArray path = qgetenv("BRV_TEST_CA");
  if (path.isEmpty() || !isLoopbackHost(host)) return {};
  return QSslCertificate::fromPath(QString::fromLocal8Bit(path), QSsl::Pem);
}

WsClient::WsClient(QObject* parent) : QObject(parent), socket_(new QSslSocket(this)) {
  WsFrameReader::Handlers h;
  h.text = [this](const QByteArray& m) {
    // While our Close awaits its answer, late messages are still parsed, to reach that answer, but
    // not delivered.
    if (onText && !awaitingClose_) onText(m);
  };
  h.ping = [this](const QByteArray& p) { sendFrame(10, p); };
  h.close = [this](const QByteArray& p) {
    if (awaitingClose_) {
      awaitingClose_ = false;  // the server's answer to our Close
      return;
    }
    // Echoes the two-byte status code, then flushes, because fail aborts the socket and would
    // discard the reply. Text after the code goes into the reason: 03 E8 followed by "bye" gives
    // "closed by the server: bye".
    if (!closing_) {
      closing_ = true;
      sendFrame(8, p.left(2));
      socket_->flush();
    }
    QString reason = QStringLiteral("closed by the server");
    if (p.size() > 2) reason += QStringLiteral(": ") + QString::fromUtf8(p.mid(2));
    fail(reason);
  };
  h.fail = [this](int code, const QString& reason) {
    // Lets a close that is waiting for its answer stop as soon as the stream turns out to be
    // broken.
    awaitingClose_ = false;
    failWithClose(code, reason);
  };
  h.open = [this] { return open_ || awaitingClose_; };
  reader_ = std::make_unique<WsFrameReader>(std::move(h));

  connect(socket_, &QSslSocket::encrypted, this, [this] { sendRequest(); });
  connect(socket_, &QSslSocket::readyRead, this, [this] { readAvailable(); });
  connect(socket_, &QSslSocket::disconnected, this, [this] { fail(QStringLiteral("the connection was closed")); });
  connect(socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    // A bounded wait that saw nothing (settle) is no failure of the link.
    if (error == QAbstractSocket::SocketTimeoutError && socket_->state() == QAbstractSocket::ConnectedState) return;
    fail(socket_->errorString());
  });
  connect(socket_, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
    // Never ignored: the socket aborts the handshake and reports the error.
    if (!errors.isEmpty()) fail(errors.first().errorString());
  });
}

// The socket is a child object, deleted by the QObject base after this class's members are gone.
// Without the disconnect, its last signals would run handlers on destroyed members.
WsClient::~WsClient() {
  ended_ = true;
  socket_->disconnect(this);
}

void WsClient::open(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers) {
  ended_ = true;  // a connection still up ends without a report
  socket_->abort();
  url_ = url;
  headers_ = headers;
  receive_.clear();
  reader_->reset();
  // Cleared only after the abort, whose signals must still find ended_ set.
  open_ = handshakeDone_ = closing_ = ended_ = awaitingClose_ = false;
  const QString host = url.host(QUrl::FullyDecoded);
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (const QList<QSslCertificate> extra = testCaFor(host); !extra.isEmpty()) conf.addCaCertificates(extra);
  socket_->setSslConfiguration(conf);
  socket_->setProxy(proxy);
  socket_->connectToHostEncrypted(host, static_cast<quint16>(url.port(443)));
}

// The key is 16 random bytes in Base64, kept in key_ because the handshake check needs it to judge
// the server's answer. For host h, port 8443, path /a and query x=1, the request reads GET /a?x=1
// with Host h:8443; port 443 is left out.
void WsClient::sendRequest() {
  QByteArray raw(16, 0);
  for (int i = 0; i < 16; ++i) raw[i] = static_cast<char>(QRandomGenerator::global()->generate() >> 24);
  key_ = raw.toBase64();
  QByteArray target = url_.path(QUrl::FullyEncoded).toUtf8();
  if (target.isEmpty()) target = "/";
  if (url_.hasQuery()) target += "?" + url_.query(QUrl::FullyEncoded).toUtf8();
  QByteArray host = url_.host(QUrl::FullyEncoded).toUtf8();
  if (url_.port(443) != 443) host += ":" + QByteArray::number(url_.port());
  QByteArray req = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_ +
                   "\r\nSec-WebSocket-Version: 13\r\n";
  for (const auto& [name, value] : headers_) req += name + ": " + value + "\r\n";
  req += "\r\n";
  socket_->write(req);
}

void WsClient::readAvailable() {
  // Marks that message handlers may be on the stack, which close checks before waiting. The
  // earlier value comes back on every return path.
  const QScopedValueRollback<bool> reading(reading_, true);
  receive_.append(socket_->readAll());
  if (!handshakeDone_ && !readHandshake()) return;
  // Frames that arrived together with the handshake answer are read in this same pass, as no
  // further signal need come for them.
  if (handshakeDone_ && (open_ || awaitingClose_)) reader_->read(receive_);
}

bool WsClient::readHandshake() {
  QString reason;
  switch (readWsHandshake(receive_, key_, &reason)) {
    case WsHandshake::Incomplete:
      return false;
    case WsHandshake::Failed:
      fail(reason);
      return false;
    case WsHandshake::Accepted:
      break;
  }
  // Set before onOpen, so the handler can send at once. It may also close the connection, hence
  // the return of open_ rather than true.
  open_ = handshakeDone_ = true;
  if (onOpen) onOpen();
  return open_;
}

void WsClient::sendFrame(int opcode, const QByteArray& payload) {
  // Tests the handshake and not open_, so that Close and pong frames can still go out while the
  // connection is ending.
  if (socket_->state() != QAbstractSocket::ConnectedState || !handshakeDone_) return;
  socket_->write(wsFrame(opcode, payload, randomKey()));
}

void WsClient::sendText(const QByteArray& text) {
  if (open_) sendFrame(1, text);
}

// Waits at most ten rounds of 50 ms, about half a second. Both counters matter: data that has left
// the plain buffer may still sit encrypted in the socket's.
void WsClient::flushWrites() {
  for (int i = 0; i < 10; ++i) {
    if (socket_->state() != QAbstractSocket::ConnectedState) return;
    if (socket_->bytesToWrite() == 0 && socket_->encryptedBytesToWrite() == 0) return;
    socket_->flush();
    socket_->waitForBytesWritten(50);
  }
}

// Blocks the caller until pending data is written, then up to ms for incoming data, whose handlers
// run inside this call. Zero skips the second wait.
void WsClient::settle(int ms) {
  if (socket_->state() != QAbstractSocket::ConnectedState) return;
  flushWrites();
  if (ms > 0) socket_->waitForReadyRead(ms);
}

void WsClient::close() {
  // Set first, so that nothing that happens to the socket from here on is reported through
  // onClosed.
  ended_ = true;
  if (open_ && !closing_) {
    closing_ = true;
    // The payload is status 1000, normal closure, in network byte order.
    sendFrame(8, QByteArray("\x03\xE8", 2));
    open_ = false;
    // From inside a message's handler the socket reads nothing more until
    // the handler returns: such a close (the server's stream ended or broke
    // the protocol) does not wait.
    if (!reading_) awaitCloseAnswer();
  }
  open_ = false;
  flushWrites();
  socket_->disconnectFromHost();
  // Gives the orderly disconnect 300 ms, then drops the connection.
  if (socket_->state() != QAbstractSocket::UnconnectedState && !socket_->waitForDisconnected(300))
    socket_->abort();
}

void WsClient::awaitCloseAnswer() {
  // The server answers our Close once it has read every frame sent before
  // it. Hanging up sooner closes the socket under data the server is still
  // sending, and the reset that follows can cost the server the last
  // messages it had not read yet (a leave that never arrives).
  awaitingClose_ = true;
  flushWrites();
  const QDeadlineTimer deadline(kCloseAnswerMs);
  // The reader's close handler clears the flag from inside waitForReadyRead. The wait is kept at 1
  // ms or more even when the deadline runs out between the check and the call.
  while (awaitingClose_ && socket_->state() == QAbstractSocket::ConnectedState &&
         !deadline.hasExpired())
    socket_->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
  awaitingClose_ = false;
}

void WsClient::failWithClose(int code, const QString& reason) {
  if (!closing_) {
    closing_ = true;
    QByteArray payload;
    // High byte first: 1002 is sent as 03 EA. The flush must precede fail, whose abort throws away
    // unsent data.
    payload.append(static_cast<char>(code >> 8));
    payload.append(static_cast<char>(code & 0xFF));
    sendFrame(8, payload);
    flushWrites();
  }
  fail(reason);
}

void WsClient::fail(const QString& reason) {
  open_ = false;
  if (ended_) return;
  // Set before the abort, which can signal a disconnect and enter this method again; the second
  // entry then returns without a report.
  ended_ = true;
  socket_->abort();
  if (onClosed) onClosed(reason);
}

}  // namespace brv::media
