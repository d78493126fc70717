// The frame layer of the WebSocket client (RFC 6455): building masked
// client frames and reading server frames out of a receive buffer,
// including message reassembly and the limits a client keeps against its
// server (64 MiB per message, no masked server frames).
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace brv::media {

inline constexpr std::int64_t kWsMaxMessage = 0x4000000;  // 64 MiB

// A final, masked client frame with `opcode`, `payload` and masking key `key`.
QByteArray wsFrame(int opcode, const QByteArray& payload, std::uint32_t key);
// The Sec-WebSocket-Accept value for a key.
QByteArray wsAccept(const QByteArray& key);

// Reads the server's upgrade answer at the front of `buffer` (bytes after
// its head stay there for the frame reader).
enum class WsHandshake { Incomplete, Accepted, Failed };
WsHandshake readWsHandshake(QByteArray& buffer, const QByteArray& key, QString* reason);

class WsFrameReader {
 public:
  struct Handlers {
    std::function<void(const QByteArray&)> text;   // one complete text message
    std::function<void(const QByteArray&)> ping;   // answer with a pong
    std::function<void(const QByteArray&)> close;  // a Close frame's payload
    // The server broke the protocol: close with `code` and end with `reason`.
    std::function<void(int code, const QString& reason)> fail;
    // Whether reading should go on after a callback (the owner may close).
    std::function<bool()> open;
  };

  explicit WsFrameReader(Handlers handlers) : h_(std::move(handlers)) {}
  // Consumes every complete frame at the front of `buffer`.
  void read(QByteArray& buffer);
  void reset();

 private:
  Handlers h_;
  QByteArray message_;
  int opcode_ = 0;
};

}  // namespace brv::media
