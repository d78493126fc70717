// The WebRTC side of a call session, as the session uses it: an offer in, an
// answer out, state changes, and a control channel of text messages. The
// media engine provides the real link by installing a factory; without one
// a call cannot be answered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "call/call_config.h"

namespace brv {
struct AudioTap;
}

namespace brv::call {

// One picture of the return feed: NV12, the luma plane of width x height
// bytes followed by the interleaved chroma of width x height / 2 bytes.
struct ReturnFrame {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  std::int64_t timeUs = 0;  // steady clock
  double programFps = 0;    // frames the program drew over the last second, 0 when not known
};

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
  std::uint64_t framesSent = 0;       // return pictures encoded and sent
  std::uint64_t audioPacketsOut = 0;  // return sound packets sent
  // Return pictures sent over the last second, and why fewer than the
  // call's rate went out (empty while it keeps the rate).
  double sentFps = 0;
  std::string rateNote;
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
  // The calling side: creates the local offer and starts gathering; then
  // takes the called peer's answer. Both throw a standard exception with
  // the reason when the link cannot call out.
  virtual void offer() { throw std::runtime_error("This Brivane cannot place calls"); }
  virtual void acceptAnswer(const std::string&) {
    throw std::runtime_error("This Brivane cannot place calls");
  }
  // The local description's SDP; empty while there is none.
  virtual std::string localSdp() const = 0;
  // Sends one text message; false when the channel is not open. Never throws.
  virtual bool sendControl(const std::string& text) = 0;
  virtual void setConfig(const CallConfig&) {}
  // The newest return picture, exchanged with the link's own buffer (the
  // caller gets the previous one back for reuse). Any thread.
  virtual void pushVideo(ReturnFrame&) {}
  // The mix the peer hears; null stops the return sound.
  virtual void setTap(std::shared_ptr<AudioTap>) {}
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
