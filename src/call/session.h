// One call with one peer: the checked offer, the peer link that answers it,
// the control channel and the configuration the call runs with. The call
// service creates every session as a shared object and closes it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "call/peer_link.h"

namespace brv::call {

class Session : public std::enable_shared_from_this<Session> {
 public:
  struct Events {
    std::function<void()> onGathered;
    std::function<void(int)> onState;
    std::function<void(const std::string&)> onControl;
    std::function<void(int, int)> onVideoSize;
  };

  static std::shared_ptr<Session> create(std::string id, std::uint64_t serial, CallConfig config,
                                         Events events, CallNet net);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Answers a peer's offer; throws std::exception with the text the peer is
  // shown. Blocks: the service runs it on its worker.
  void open(const std::string& offerSdp);
  // The calling side: builds the local offer (answerSdp() reads it once
  // gathered), then takes the called peer's answer. Both block and throw
  // like open().
  void openOffer();
  void acceptAnswer(const std::string& answerSdp);
  std::string answerSdp() const;
  void setConfig(const CallConfig& config);
  CallConfig config() const;
  // Sends one control message; false when the channel is not open.
  bool sendControl(const std::string& text);
  // The return picture and sound (see PeerLink); pushVideo from any thread.
  void pushVideo(ReturnFrame& frame);
  void setTap(std::shared_ptr<AudioTap> tap);
  PeerCounters counters() const;
  std::string statsLine() const;
  // Idempotent; also run by the destructor.
  void close();

  const std::string id;
  const std::uint64_t serial;

 private:
  Session(std::string id, std::uint64_t serial, CallConfig config, Events events, CallNet net);
  std::shared_ptr<PeerLink> link() const;
  std::shared_ptr<PeerLink> makeLink(bool answering);

  const Events events_;
  const CallNet net_;
  mutable std::mutex configMutex_;
  CallConfig config_;
  mutable std::mutex linkMutex_;
  std::shared_ptr<PeerLink> link_;
  std::shared_ptr<AudioTap> tap_;  // under linkMutex_
  std::atomic<bool> stopping_{false};
  std::atomic<bool> closed_{false};
};

}  // namespace brv::call
