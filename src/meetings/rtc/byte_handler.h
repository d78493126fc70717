#pragma once
// A media handler made of functions over plain bytes, for code that keeps
// its RTP and RTCP logic free of this layer's types: it is shown every
// incoming RTP (control = false) and RTCP (control = true) packet and may
// send packets back out through the track's transport.

#include <cstdint>
#include <functional>
#include <vector>

#include "media_handler.h"

namespace brv::rtc {

class ByteHandler final : public MediaHandler {
 public:
  // Writes one complete RTP or RTCP packet to the transport.
  using Send = std::function<void(const std::vector<uint8_t>& packet, bool control)>;
  // One incoming packet; true keeps it in the batch for the rest of the
  // chain and the track's onMessage, false takes it out.
  using Incoming = std::function<bool(const uint8_t* data, size_t size, bool control, const Send& send)>;
  using Request = std::function<bool(const Send& send)>;
  using BitrateRequest = std::function<bool(unsigned int bitrate, const Send& send)>;

  explicit ByteHandler(Incoming incoming, Request keyframe = nullptr, BitrateRequest bitrate = nullptr);

  void incoming(message_vector& messages, const message_callback& send) override;
  bool requestKeyframe(const message_callback& send) override;
  bool requestBitrate(unsigned int bitrate, const message_callback& send) override;

 private:
  static Send bytesSender(const message_callback& send);
  Incoming incoming_;
  Request keyframe_;
  BitrateRequest bitrate_;
};

}  // namespace brv::rtc
