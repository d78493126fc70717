#pragma once
// A WebRTC peer connection: ICE, DTLS-SRTP for the bundled media sections
// (tracks) and SCTP for the data channels, negotiated with session
// descriptions. Callbacks run on the connection's transport threads; the
// connection must not be destroyed from inside one of its callbacks.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "candidate.h"
#include "configuration.h"
#include "data_channel.h"
#include "description.h"
#include "ice_link.h"
#include "media_handler.h"
#include "rtp_demux.h"
#include "track.h"

namespace brv::rtc {

class Certificate;
class DtlsTransport;
class SctpTransport;
class SrtpSession;

class PeerConnection final {
 public:
  enum class State { New, Connecting, Connected, Disconnected, Failed, Closed };
  enum class GatheringState { New, InProgress, Complete };

  struct LocalDescriptionInit {
    std::optional<std::string> iceUfrag;
    std::optional<std::string> icePwd;
  };

  // What the connection dropped, for statistics and tests.
  struct Counters {
    uint64_t rtpTooShort = 0;    // RTP shorter than its 12-byte header
    uint64_t rtpUnrouted = 0;    // RTP no track takes
    uint64_t srtpRejected = 0;   // failed authentication or replay check
    uint64_t dcepRejected = 0;   // malformed or oversized channel opens
  };

  explicit PeerConnection(Configuration config = {});
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  void close();
  const Configuration& config() const { return config_; }
  State state() const { return state_; }
  GatheringState gatheringState() const { return gatheringState_; }
  std::optional<Description> localDescription() const;
  std::optional<Description> remoteDescription() const;

  // Unspec makes an answer while a remote offer waits, otherwise an offer.
  void setLocalDescription(Description::Type type = Description::Type::Unspec, LocalDescriptionInit init = {});
  // Throws std::invalid_argument for a description without ICE credentials
  // or DTLS fingerprint. New media sections of an offer become tracks,
  // announced through onTrack before this returns.
  void setRemoteDescription(Description description);
  // Throws std::invalid_argument for a candidate ICE does not understand.
  void addRemoteCandidate(Candidate candidate);

  // A track of this mid, or the existing one re-described. Throws
  // std::invalid_argument when the mid is the data channels'.
  std::shared_ptr<Track> addTrack(Description::Media description);
  std::shared_ptr<DataChannel> createDataChannel(std::string label, DataChannelInit init = {});
  // A handler that sees every received RTP and RTCP packet before the
  // tracks do; what it leaves in the batch goes on to the tracks.
  void setMediaHandler(std::shared_ptr<MediaHandler> handler);
  std::shared_ptr<MediaHandler> getMediaHandler() const;

  bool getSelectedCandidatePair(Candidate* local, Candidate* remote) const;
  std::vector<Candidate> localCandidates() const;
  Counters counters() const;

  void onLocalDescription(std::function<void(Description)> callback);
  void onLocalCandidate(std::function<void(Candidate)> callback);
  void onStateChange(std::function<void(State)> callback);
  void onGatheringStateChange(std::function<void(GatheringState)> callback);
  void onTrack(std::function<void(std::shared_ptr<Track>)> callback);
  void onDataChannel(std::function<void(std::shared_ptr<DataChannel>)> callback);
  void resetCallbacks();

 private:
  struct Callbacks {
    std::function<void(Description)> localDescription;
    std::function<void(Candidate)> localCandidate;
    std::function<void(State)> state;
    std::function<void(GatheringState)> gathering;
    std::function<void(std::shared_ptr<Track>)> track;
    std::function<void(std::shared_ptr<DataChannel>)> dataChannel;
  };

  void ensureIce(bool controlling, const LocalDescriptionInit& init);
  std::unique_ptr<IceLink> makeIce(IceLink::Callbacks cb, const LocalDescriptionInit& init);
  void ensureDtls();
  void changeState(State state);
  void onIceState(int state);
  void onPacket(const uint8_t* data, size_t size);
  void onSrtp(const uint8_t* data, size_t size);
  void onDtlsConnected();
  void dispatch(message_vector batch);
  bool sendMedia(message_ptr message);
  std::shared_ptr<SctpTransport> makeSctpLocked();
  void startSctp(const std::shared_ptr<SctpTransport>& sctp);
  void onSctpConnected();
  void onSctpMessage(uint16_t stream, uint32_t ppid, std::vector<uint8_t> data);
  void openChannel(const std::shared_ptr<DataChannel>& channel);
  uint16_t nextStream();
  Callbacks callbacksCopy() const;

  // Whether the configuration leaves the candidate out (and logs it).
  bool refused(const Candidate& candidate) const;
  Configuration config_;
  std::shared_ptr<Certificate> certificate_;
  mutable std::mutex mutex_;
  mutable std::mutex callbackMutex_;
  Callbacks callbacks_;
  std::shared_mutex gate_;  // held by transport callbacks; close() waits for them
  std::atomic<bool> closing_{false};
  std::atomic<State> state_{State::New};
  std::atomic<GatheringState> gatheringState_{GatheringState::New};

  std::optional<Description> local_, remote_;
  bool remoteOfferPending_ = false;
  std::vector<Candidate> pendingCandidates_;
  std::vector<std::shared_ptr<Track>> tracks_;
  std::map<std::string, std::shared_ptr<Track>> tracksByMid_;
  std::vector<std::shared_ptr<DataChannel>> pendingChannels_;
  std::map<uint16_t, std::shared_ptr<DataChannel>> channels_;
  std::shared_ptr<MediaHandler> handler_;
  RtpDemux demux_;
  std::atomic<uint64_t> dcepRejected_{0};
  bool dtlsClient_ = false;

  std::unique_ptr<IceLink> ice_;
  std::atomic<IceLink*> iceRaw_{nullptr};  // for the senders, without the lock
  std::shared_ptr<DtlsTransport> dtls_;
  std::shared_ptr<SrtpSession> srtp_;
  std::shared_ptr<SctpTransport> sctp_;
};

std::string toString(PeerConnection::State state);

}  // namespace brv::rtc
