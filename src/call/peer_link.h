// The WebRTC side of a call session, as the session uses it: an offer in, an
// answer out, state changes, and a control channel of text messages. The
// media engine provides the real link by installing a factory; without one
// a call cannot be answered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "call/call_config.h"

namespace brv::call {

// The network settings a session is built with.
struct IceServer {
  std::string url;
  std::string username;
  std::string credential;
};
struct CallNet {
  std::vector<IceServer> iceServers;  // empty: the STUN setting, if any
  int udpPort = 0;                    // 0 or less: any port
};

// What the link reports, on any thread.
struct PeerEvents {
  std::function<void()> onGathered;                  // local candidates complete
  std::function<void(int)> onState;                  // 1 connected, 0 disconnected, -1 failed or closed
  std::function<void(const std::string&)> onControl; // one text message of the control channel
  std::function<void()> onControlOpen;               // the peer's control channel opened
  std::function<void(int, int)> onVideoSize;         // may be left empty
};

// Received media figures, read by supervision and the call list.
struct PeerCounters {
  std::uint64_t videoPackets = 0;
  std::uint64_t audioPackets = 0;
  std::uint64_t framesDecoded = 0;
  std::uint64_t framesDamaged = 0;
  float audioPeak = 0;
};

struct PeerSetup {
  std::string inputKey;
  std::uint64_t serial = 0;
  CallConfig config;
  CallNet net;
};

class PeerLink {
 public:
  virtual ~PeerLink() = default;
  // Sets the remote offer and creates the local answer; throws a standard
  // exception with the text the peer is shown.
  virtual void answer(const std::string& offerSdp) = 0;
  // The local description's SDP; empty while there is none.
  virtual std::string localSdp() const = 0;
  // Sends one text message; false when the channel is not open. Never throws.
  virtual bool sendControl(const std::string& text) = 0;
  virtual void setConfig(const CallConfig&) {}
  virtual PeerCounters counters() const { return {}; }
  virtual std::string statsLine() const { return {}; }
  // Ends the connection; no event is reported afterwards.
  virtual void close() = 0;
};

using PeerLinkFactory =
    std::function<std::unique_ptr<PeerLink>(const PeerSetup& setup, PeerEvents events)>;

// The process-wide factory; empty while no media engine is installed.
PeerLinkFactory& peerLinkFactory();

}  // namespace brv::call
