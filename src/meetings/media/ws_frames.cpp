/*
 * Builds outgoing frames and turns the received byte stream back into messages. The upgrade answer
 * and the frames share one buffer, so readWsHandshake has to return Accepted before
 * WsFrameReader::read is given that buffer. Between calls a partial frame stays in the buffer,
 * while a message still lacking its last fragment waits in the reader, so read can simply be
 * called again when more bytes arrive.
 */
#include "meetings/media/ws_frames.h"

#include <QCryptographicHash>
#include <QString>

namespace brv::media {

QByteArray wsFrame(int opcode, const QByteArray& payload, std::uint32_t key) {
  QByteArray f;
  const qint64 n = payload.size();
  // 14 is the longest header: 2 fixed bytes, 8 of extended length and 4 of mask.
  f.reserve(static_cast<int>(n + 14));
  f.append(static_cast<char>(0x80 | (opcode & 0x0F)));
  // Lengths up to 125 fit the second byte; 126 and 127 there announce a 16-bit or 64-bit
  // big-endian length. A payload of 300 bytes gives 0xFE, 0x01, 0x2C.
  if (n <= 125) {
    f.append(static_cast<char>(0x80 | n));
  } else if (n <= 65535) {
    f.append(static_cast<char>(0x80 | 126));
    f.append(static_cast<char>(n >> 8));
    f.append(static_cast<char>(n));
  } else {
    f.append(static_cast<char>(0x80 | 127));
    for (int i = 7; i >= 0; --i) f.append(static_cast<char>((quint64(n) >> (8 * i)) & 0xFF));
  }
  const char mask[4] = {static_cast<char>(key >> 24), static_cast<char>(key >> 16), static_cast<char>(key >> 8),
                        static_cast<char>(key)};
  f.append(mask, 4);
  const qsizetype start = f.size();
  f.append(payload);
  // Taken after the last append, since an append may move the bytes. Only the payload is masked,
  // not the header or the key.
  char* p = f.data() + start;
  for (qint64 i = 0; i < n; ++i) p[i] = static_cast<char>(p[i] ^ mask[i % 4]);
  return f;
}

QByteArray wsAccept(const QByteArray& key) {
  return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
      .toBase64();
}

WsHandshake readWsHandshake(QByteArray& buffer, const QByteArray& key, QString* reason) {
  const qsizetype end = buffer.indexOf("\r\n\r\n");
  if (end < 0) {
    if (buffer.size() <= 65536) return WsHandshake::Incomplete;
    *reason = QStringLiteral("bad WebSocket handshake");
    return WsHandshake::Failed;
  }
  const QByteArray head = buffer.left(end);
  // Frames that arrived together with the head remain at the front of the buffer.
  buffer.remove(0, end + 4);
  const qsizetype lineEnd = head.indexOf("\r\n");
  const QByteArray status = lineEnd < 0 ? head : head.left(lineEnd);
  if (!status.contains(" 101")) {
    *reason = QStringLiteral("WebSocket refused: ") + QString::fromLatin1(status);
    return WsHandshake::Failed;
  }
  if (!head.toLower().contains("sec-websocket-accept: " + wsAccept(key).toLower())) {
    *reason = QStringLiteral("bad WebSocket handshake");
    return WsHandshake::Failed;
  }
  return WsHandshake::Accepted;
}

void WsFrameReader::reset() {
  message_.clear();
  opcode_ = 0;
}

// The `fail` and `close` handlers are called without a test and must be set; `text`, `ping` and
// `open` may be empty.
void WsFrameReader::read(QByteArray& buffer) {
  while (buffer.size() >= 2) {
    const auto* b = reinterpret_cast<const unsigned char*>(buffer.constData());
    const bool fin = b[0] & 0x80;
    const int opcode = b[0] & 0x0F;
    const bool masked = b[1] & 0x80;
    const int code = b[1] & 0x7F;
    qint64 header = 2;
    quint64 length = static_cast<quint64>(code);
    if (code == 126) {
      // Nothing has been removed yet, so the next call parses this header again from its first
      // byte.
      if (buffer.size() < 4) return;
      length = (quint64(b[2]) << 8) | b[3];
      header = 4;
    } else if (code == 127) {
      if (buffer.size() < 10) return;
      length = 0;
      for (int i = 0; i < 8; ++i) length = (length << 8) | b[2 + i];
      header = 10;
    }
    // Checked before the payload has arrived, so an oversized frame is refused from its header
    // alone and the casts below stay in range.
    if (length > quint64(kWsMaxMessage)) {
      h_.fail(1009, QStringLiteral("WebSocket message too large"));
      return;
    }
    if (masked) {
      // A server never masks its frames (RFC 6455, 5.1).
      h_.fail(1002, QStringLiteral("WebSocket protocol error: masked frame from the server"));
      return;
    }
    if (quint64(buffer.size()) < quint64(header) + length) return;
    QByteArray payload = buffer.mid(header, static_cast<qsizetype>(length));
    buffer.remove(0, static_cast<qsizetype>(header + qint64(length)));
    switch (opcode) {
      case 0:
      case 1:
      case 2:
        if (opcode == 0) {
          // The limit holds for the whole message: fragments of 40 and 30 MiB each pass the check
          // above but fail here.
          if (message_.size() + payload.size() > kWsMaxMessage) {
            h_.fail(1009, QStringLiteral("WebSocket message too large"));
            return;
          }
          message_.append(payload);
        } else {
          opcode_ = opcode;
          message_ = payload;
        }
        if (fin) {
          QByteArray message;
          message.swap(message_);
          if (opcode_ == 1 && h_.text) h_.text(message);
          // The text handler may have closed the connection; the remaining bytes then stay unread.
          if (h_.open && !h_.open()) return;
        }
        break;
      case 8:
        h_.close(payload);
        return;
      case 9:
        if (h_.ping) h_.ping(payload);
        break;
      default:
        break;
    }
  }
}

}  // namespace brv::media
