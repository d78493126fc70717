/*
 * Declares the libnice-backed ICE agent whose callbacks arrive on a loop thread that the object
 * owns. Owner threads call the public methods while the static handlers run on that thread, so the
 * candidate list is shared under a mutex and the start and stop flags are atomic. Credentials have
 * to be settled before gather(), which takes effect once.
 */
#pragma once
// ICE (RFC 8445) over libnice: one UDP component for the whole bundle, its
// own GLib main loop on one thread, which also runs the connection's timers
// and delivers every received datagram.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "candidate.h"
#include "configuration.h"
#include "ice_link.h"

// Repeats the typedefs of libnice and GLib so that users of this header need not include theirs;
// the names must stay identical to those.
typedef struct _NiceAgent NiceAgent;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace brv::rtc {

class IceTransport : public IceLink {
 public:
  // `ufrag` and `pwd` replace the drawn credentials when both are given.
  IceTransport(const Configuration& config, Callbacks callbacks, std::optional<std::string> ufrag,
               std::optional<std::string> pwd);
  ~IceTransport() override;
  // The running thread and the agent's handlers hold this object's address, so it can be neither
  // copied nor moved.
  IceTransport(const IceTransport&) = delete;
  IceTransport& operator=(const IceTransport&) = delete;

  std::string ufrag() const override { return ufrag_; }
  std::string pwd() const override { return pwd_; }
  void setControlling(bool controlling) override;
  void setLocalCredentials(const std::string& ufrag, const std::string& pwd) override;
  // Lets a caller find out whether it is inside a callback, where waiting for the loop would block
  // the loop itself.
  bool onLoopThread() const override { return std::this_thread::get_id() == thread_.get_id(); }
  void gather() override;
  // True from the first gather() on, and it stays true after gathering is done.
  bool gathering() const override { return gatherStarted_; }
  void setRemoteCredentials(const std::string& ufrag, const std::string& pwd) override;
  bool addRemoteCandidate(const Candidate& candidate) override;
  void remoteGatheringDone() override;
  bool send(const uint8_t* data, size_t size) override;
  bool selectedPair(Candidate& local, Candidate& remote) const override;
  std::vector<Candidate> localCandidates() const override;

 private:
  static void onCandidate(NiceAgent*, void* candidate, IceTransport* self);
  static void onGatheringDone(NiceAgent*, unsigned stream, IceTransport* self);
  static void onStateChanged(NiceAgent*, unsigned stream, unsigned component, unsigned state, IceTransport* self);
  static void onReceive(NiceAgent*, unsigned stream, unsigned component, unsigned len, char* buf, void* self);
  static int onTimer(void* self);

  Configuration config_;
  Callbacks callbacks_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  NiceAgent* agent_ = nullptr;
  unsigned stream_ = 0;
  // GLib source id, valid only within context_.
  unsigned timer_ = 0;
  std::thread thread_;
  std::string ufrag_, pwd_;
  std::atomic<bool> gatherStarted_{false};
  bool remoteCredentialsSet_ = false;
  // Guards local_, which the loop thread appends to while other threads copy it.
  mutable std::mutex mutex_;
  std::vector<Candidate> local_;
  std::atomic<bool> stopping_{false};
};

}  // namespace brv::rtc
