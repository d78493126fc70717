#pragma once
// A WebRTC data channel (RFC 8831) on the connection's SCTP association.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "channel.h"

namespace brv::rtc {

struct DataChannelInit {
  Reliability reliability;
  bool negotiated = false;        // both ends create it with the same id, no DCEP
  std::optional<uint16_t> id;     // the SCTP stream
  std::string protocol;
};

class DataChannel final : public Channel, public std::enable_shared_from_this<DataChannel> {
 public:
  // Writes one message on the channel's stream; false when it cannot.
  using Sender = std::function<bool(uint16_t stream, const Message& message)>;
  using Closer = std::function<void(uint16_t stream)>;

  DataChannel(std::string label, DataChannelInit init, Sender sender, Closer closer);

  std::string label() const { return label_; }
  std::string protocol() const { return init_.protocol; }
  Reliability reliability() const { return init_.reliability; }
  std::optional<uint16_t> id() const;
  std::optional<uint16_t> stream() const { return id(); }
  bool negotiated() const { return init_.negotiated; }

  bool send(message_variant data);
  bool send(const std::byte* data, size_t size);
  bool isOpen() const override { return open_ && !closed_; }
  bool isClosed() const override { return closed_; }
  void close() override;

  // Called by the connection.
  void assignStream(uint16_t stream);
  void setOpen();
  void remoteClosed();
  void incoming(uint32_t ppid, std::vector<uint8_t> data);

 private:
  std::string label_;
  DataChannelInit init_;
  Sender sender_;
  Closer closer_;
  std::atomic<int> stream_{-1};
  std::atomic<bool> open_{false}, closed_{false};
};

}  // namespace brv::rtc
