#pragma once
// A link of a track's (or the whole connection's) media handler chain.
// Incoming batches walk the chain from its last link to its first, outgoing
// ones from the first to the last; a key-frame or bit-rate request walks
// from the first link until one answers it.

#include <memory>
#include <mutex>

#include "description.h"
#include "message.h"

namespace brv::rtc {

class MediaHandler : public std::enable_shared_from_this<MediaHandler> {
 public:
  virtual ~MediaHandler() = default;

  // The track's media description, when it is set or changes.
  virtual void media(const Description::Media& description) {}
  // Received RTP (Binary) and RTCP (Control) messages; a handler may remove,
  // change or add messages, and send replies with `send`.
  virtual void incoming(message_vector& messages, const message_callback& send) {}
  // Messages on their way out; `send` writes a message to the transport
  // directly, past the links after this one.
  virtual void outgoing(message_vector& messages, const message_callback& send) {}
  // True when this link handled the request and the walk stops.
  virtual bool requestKeyframe(const message_callback& send) { return false; }
  virtual bool requestBitrate(unsigned int bitrate, const message_callback& send) { return false; }

  // Appends `handler` (and the chain behind it) at the end of this chain.
  void addToChain(std::shared_ptr<MediaHandler> handler);
  void setNext(std::shared_ptr<MediaHandler> handler);
  std::shared_ptr<MediaHandler> next() const;
  std::shared_ptr<MediaHandler> last();

  void mediaChain(const Description::Media& description);
  void incomingChain(message_vector& messages, const message_callback& send);
  void outgoingChain(message_vector& messages, const message_callback& send);
  bool requestKeyframeChain(const message_callback& send);
  bool requestBitrateChain(unsigned int bitrate, const message_callback& send);

 private:
  mutable std::mutex nextMutex_;
  std::shared_ptr<MediaHandler> next_;
};

}  // namespace brv::rtc
