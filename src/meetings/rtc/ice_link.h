#pragma once
// What a peer connection asks of its ICE agent: gathering, remote
// credentials and candidates, and one path for its datagrams. Callbacks
// come from the agent's own thread, one at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "candidate.h"

namespace brv::rtc {

class IceLink {
 public:
  enum class State { New, Checking, Connected, Completed, Failed, Disconnected };

  struct Callbacks {
    std::function<void(const Candidate&)> candidate;
    std::function<void()> gatheringDone;
    std::function<void(State)> state;
    std::function<void(const uint8_t*, size_t)> packet;  // on the agent's thread
    std::function<void()> tick;                           // every 20 ms on the agent's thread
  };

  virtual ~IceLink() = default;
  virtual std::string ufrag() const = 0;
  virtual std::string pwd() const = 0;
  virtual void setControlling(bool controlling) = 0;
  // Before gathering only.
  virtual void setLocalCredentials(const std::string& ufrag, const std::string& pwd) = 0;
  virtual bool onLoopThread() const = 0;
  virtual void gather() = 0;  // once
  virtual bool gathering() const = 0;
  virtual void setRemoteCredentials(const std::string& ufrag, const std::string& pwd) = 0;
  // False when the agent does not understand the candidate.
  virtual bool addRemoteCandidate(const Candidate& candidate) = 0;
  virtual void remoteGatheringDone() = 0;
  virtual bool send(const uint8_t* data, size_t size) = 0;
  virtual bool selectedPair(Candidate& local, Candidate& remote) const = 0;
  virtual std::vector<Candidate> localCandidates() const = 0;
};

}  // namespace brv::rtc
