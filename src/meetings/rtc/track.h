#pragma once
// One media section of a peer connection: RTP and RTCP of that section pass
// through its media handler chain, in both directions.

#include <atomic>
#include <memory>
#include <mutex>

#include "channel.h"
#include "description.h"
#include "media_handler.h"

namespace brv::rtc {

class Track final : public Channel, public std::enable_shared_from_this<Track> {
 public:
  // Writes one finished RTP (Binary) or RTCP (Control) message to the
  // transport; false when it is not open.
  using Sender = std::function<bool(message_ptr)>;

  Track(Description::Media description, Sender sender);

  std::string mid() const;
  Description::Direction direction() const;
  Description::Media description() const;
  // Replaces the description (the mid stays); the handler chain is told.
  void setDescription(Description::Media description);

  void setMediaHandler(std::shared_ptr<MediaHandler> handler);
  void chainMediaHandler(std::shared_ptr<MediaHandler> handler);  // appends
  std::shared_ptr<MediaHandler> getMediaHandler() const;

  // An RTP packet (or, as a Control message, RTCP) through the chain.
  bool send(message_variant data);
  bool send(const std::byte* data, size_t size);
  // A whole media frame for the chain's packetiser.
  bool sendFrame(binary frame, FrameInfo info);
  bool sendFrame(const std::byte* data, size_t size, FrameInfo info);
  bool requestKeyframe();
  bool requestBitrate(unsigned int bitrate);

  bool isOpen() const override { return open_ && !closed_; }
  bool isClosed() const override { return closed_; }
  void close() override;

  // Called by the connection.
  void setOpen();
  void setTransportClosed();
  void incoming(message_vector messages);
  uint64_t received() const { return received_; }

 private:
  bool sendThroughChain(message_ptr message);
  message_callback directSend();

  mutable std::mutex mutex_;
  Description::Media description_;
  std::shared_ptr<MediaHandler> handler_;
  Sender sender_;
  std::atomic<bool> open_{false}, closed_{false};
  std::atomic<uint64_t> received_{0};
};

}  // namespace brv::rtc
