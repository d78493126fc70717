#pragma once
// ICE on the process's shared UDP socket of one port (UdpMux), for peer
// connections configured with enableIceUdpMux: host candidates of that
// port (and server-reflexive ones from STUN servers), connectivity checks
// of our own, aggressive nomination when controlling and the peer's
// nomination when controlled. One thread per transport runs the checks,
// the 20 ms tick and every callback, as the libnice transport does.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "configuration.h"
#include "ice_link.h"
#include "udp_mux.h"

namespace brv::rtc {

class MuxIceTransport : public IceLink, private UdpMux::Listener {
 public:
  // Throws std::runtime_error when the port cannot be bound.
  MuxIceTransport(const Configuration& config, Callbacks callbacks, std::optional<std::string> ufrag,
                  std::optional<std::string> pwd);
  ~MuxIceTransport() override;
  MuxIceTransport(const MuxIceTransport&) = delete;
  MuxIceTransport& operator=(const MuxIceTransport&) = delete;

  std::string ufrag() const override;
  std::string pwd() const override;
  void setControlling(bool controlling) override;
  void setLocalCredentials(const std::string& ufrag, const std::string& pwd) override;
  bool onLoopThread() const override { return std::this_thread::get_id() == thread_.get_id(); }
  void gather() override;
  bool gathering() const override { return gatherRequested_; }
  void setRemoteCredentials(const std::string& ufrag, const std::string& pwd) override;
  bool addRemoteCandidate(const Candidate& candidate) override;
  void remoteGatheringDone() override {}
  bool send(const uint8_t* data, size_t size) override;
  bool selectedPair(Candidate& local, Candidate& remote) const override;
  std::vector<Candidate> localCandidates() const override;

  uint16_t port() const { return mux_->port(); }

 private:
  struct Remote {
    Endpoint at;
    uint32_t priority = 0;
    std::string type = "prflx";
    bool succeeded = false;
    int64_t nextCheckUs = 0;
    int checks = 0;
  };
  struct Pending {
    Endpoint to;
    int64_t sentUs = 0;
    bool server = false;  // a STUN server's binding, for a server-reflexive candidate
  };
  struct Datagram {
    Endpoint from;
    std::vector<uint8_t> bytes;
  };
  using Events = std::vector<std::function<void()>>;

  void muxDatagram(const Endpoint& from, const uint8_t* data, size_t size) override;
  void run();
  // Under mutex_; true when the datagram is the peer's payload.
  bool handle(const Datagram& d, int64_t now, Events& events);
  void onRequest(const Datagram& d, int64_t now, Events& events);
  void onResponse(const Datagram& d, int64_t now, Events& events);
  void timers(int64_t now, Events& events);
  void startGathering(int64_t now, Events& events);
  void endGathering(Events& events);
  void sendCheck(Remote& r, int64_t now);
  void select(const Endpoint& at, Events& events);
  void setState(State s, Events& events);
  Remote& remoteAt(const Endpoint& at);

  Configuration config_;
  Callbacks callbacks_;
  std::shared_ptr<UdpMux> mux_;
  uint64_t tiebreaker_ = 0;

  mutable std::mutex mutex_;  // everything of ICE below; never held while calling back
  std::string ufrag_, pwd_, remoteUfrag_, remotePwd_;
  bool controlling_ = false;
  std::vector<Remote> remotes_;
  std::unordered_map<std::string, Pending> pending_;
  std::optional<Endpoint> selected_;
  State state_ = State::New;
  bool gatherStarted_ = false, gatherDone_ = false;
  int64_t gatherDeadlineUs_ = 0;
  int serversWaiting_ = 0;
  std::vector<Candidate> local_;
  int64_t checkStartUs_ = 0, lastHeardUs_ = 0, nextKeepaliveUs_ = 0;

  std::mutex queueMutex_;  // taken by the mux's reader thread
  std::condition_variable wake_;
  std::deque<Datagram> queue_;

  std::atomic<bool> gatherRequested_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace brv::rtc
