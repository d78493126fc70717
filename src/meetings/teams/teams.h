// The Teams guest client: one meeting joined as an anonymous guest. It
// signs in with a guest token, holds the service's push channel, asks the
// conversation controller to join, waits in the lobby, answers the media
// renegotiation on its own peer connection and asks the meeting for the
// participant streams its owner wants. All of it runs on the thread that
// owns the object, except the send controls (media threads) and the media
// handlers (the peer connection's threads).
#pragma once

#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "meetings/media/codec_map.h"
#include "meetings/media/video_sender.h"
#include "meetings/teams/links.h"
#include "meetings/teams/peer.h"
#include "meetings/teams/send_pace.h"
#include "meetings/rtc/media_handler.h"

class QNetworkAccessManager;

namespace brv {
struct VideoFrame;
}
namespace brv::media {
class AudioMixer;
class AudioReceiver;
class AudioSender;
class VideoReceiver;
class WsClient;
}  // namespace brv::media
namespace brv::rtc {
class DataChannel;
class PeerConnection;
class Track;
}  // namespace brv::rtc

namespace brv::teams {

// The send-side bandwidth seed the media controller is given with each answer.
inline constexpr const char* kBandwidthSeed =
    "{\"sendSideBWSeed\":{\"seedValueBitsPerSec\":600000}}";

using json = nlohmann::json;

class RtcpPump;

// The fixed client identification of every service request.
extern const char* const kClientId;

class Teams : public QObject {
 public:
  struct Events {
    std::function<void(const std::string& state, const std::string& detail)> onState;
    std::function<void()> onPeers;
    std::function<void(const std::string& participantId, bool share,
                       const std::shared_ptr<const VideoFrame>& frame)>
        onVideo;
    std::function<void(const float* samples, size_t frames)> onAudio;
  };

  class Demux;

  struct Leg {
    std::shared_ptr<rtc::PeerConnection> pc;
    std::shared_ptr<rtc::DataChannel> dc;
    std::shared_ptr<Demux> demux;
    std::vector<std::shared_ptr<rtc::Track>> tracks;
    std::string ngc;
    std::set<std::string> videoMids;
    std::map<std::string, std::uint32_t> sendSsrcs;
    std::string sendVideoMid;
    bool capsSent = false;
    std::int32_t controlSourceId = -2;
    bool controlReady = false;
    std::uint16_t controlSeq = 0;
  };

  Teams(Events events, QObject* parent = nullptr);
  ~Teams() override;

  void join(const Link& link, const std::string& name, bool sendVideo, bool sendAudio);
  void leave();

  // Written by the owner before `join`: media may take the direct route
  // around a VPN tunnel.
  bool directMedia = true;
  // A remote caller's meeting (meetings/kit/remote_meeting.h): the REST
  // calls and the signalling connect through this proxy, and the media goes
  // to no address `refusedAddress` refuses. Set before join().
  void setRoute(const QNetworkProxy& proxy,
                std::function<bool(const std::string& address, std::uint16_t port)> refusedAddress);

  void setSending(bool video, bool audio);
  void setSendRate(int kbps, int fps);
  void pushVideo(media::SendPicture& picture);
  void pushAudio(const float* samples, size_t frames);

  void setWishes(const std::map<std::string, int>& wishes);
  std::vector<Peer> peers() const;
  json statsJson() const;

  const std::string& state() const { return state_; }
  std::uint64_t generation() const { return generation_.load(); }

  // Exposed for the tests of the signalling.
  QString callback(const QString& kind);
  void onCallback(const std::string& kind, const json& body);
  void onTrouter(const QByteArray& frame);
  void onRoster(const json& roster);
  void onMcp(const json& message);
  void applyTargets();
  const std::string& callAgent() const { return callAgentId_; }
  int capKbps() const { return capKbps_; }
  int capFps() const { return capFps_; }
  bool inLobby() const { return inLobby_; }
  bool admitted() const { return admitted_; }

  static std::string newUuid();
  static int traceLevel();
  static std::string renameMid(std::string text, const std::string& from, const std::string& to);

 private:
  friend class Demux;
  friend struct TeamsProbe;  // the tests' view of the inside
  using Done = std::function<void(int status, const json& body, const QByteArray& raw)>;

  void setState(const std::string& state, const std::string& detail);
  void fail(const std::string& message);
  void requestToken(std::uint64_t gen);
  void onToken(const QByteArray& body, const QString& error);
  void http(const char* method, const QString& url, const json& body, Done done);
  void watchdog();
  QString redact(QString text) const;

  // Push channel.
  void openTrouter();
  void emitEvent(const std::string& name, const json& args, bool ack);
  void onServerRequest(const json& request);

  // Call start and the control channel.
  void startCall();
  std::shared_ptr<rtc::PeerConnection> makePc();
  void setupDataChannel(Leg& leg);
  void sendJoin(const std::string& offer);
  void onAcceptance(const json& body);
  void onRenegotiation(const json& body);
  void postCaps(const json& body);
  void applyLimits(const json& body);
  void onCallEnd(const json& body);

  // The meeting leg and its media.
  void startAnsweringLeg(const std::string& offer, const QString& answerUrl,
                         const std::string& mediaLegId);
  void sendAnswer(const QString& url, const std::string& ngc, const std::string& mediaLegId);
  void closeLeg(Leg& leg);
  void closeMedia();
  void onMediaState(int state);

  // Control plane.
  void sendMcp(Leg& leg, const json& message);
  void sendMcp(const json& message) { sendMcp(meetingLeg_, message); }
  void onControlOpen(bool meeting);

  struct VideoSlot {
    std::string mid;
    std::int32_t msid = 0;
    bool share = false;
    std::uint32_t ssrc = 0;
    std::uint32_t rtxSsrc = 0;
    std::shared_ptr<media::VideoReceiver> receiver;
    std::string peerId;
    std::int32_t source = -1;
    std::int32_t askedSource = -1;
    std::int32_t askedHeight = 0;
    std::uint64_t targetSerial = 0;
  };

  const Events events_;
  QNetworkAccessManager* network_;
  media::WsClient* trouter_ = nullptr;
  QTimer pingTimer_;
  QTimer watchdogTimer_;
  std::string state_ = "idle";
  Link link_;
  std::string displayName_;
  std::string bindAddress_;
  QNetworkProxy proxy_{QNetworkProxy::DefaultProxy};
  std::function<bool(const std::string& address, std::uint16_t port)> refusedAddress_;
  std::atomic<std::uint64_t> generation_{0};
  std::int64_t startUs_ = 0;
  std::string skypeToken_;
  std::string skypeId_;
  std::string endpointId_;
  std::string participantId_;
  std::string callAgentId_;
  std::string mediaLegId_;
  QString trouterUrl_;
  json conversationLinks_;
  json callLinks_;
  int eventSeq_ = 1;
  bool inLobby_ = false;
  bool admitted_ = false;
  std::map<std::string, Peer> roster_;
  std::vector<std::string> rosterOrder_;
  std::string selfId_;
  std::map<int, std::string> participantBySource_;
  Leg lobbyLeg_;
  Leg meetingLeg_;
  mutable std::mutex mediaMutex_;
  std::vector<VideoSlot> videoSlots_;
  std::uint32_t audioSsrc_ = 0;
  std::shared_ptr<media::AudioReceiver> audioReceiver_;
  std::unique_ptr<media::AudioMixer> mixer_;
  media::CodecMap videoCodecs_;
  media::CodecMap audioCodecs_;
  std::map<std::string, int> wishes_;
  std::uint64_t targetSerial_ = 0;
  int videoControlSeq_ = 0;
  int channelParamsSeq_ = 0;
  mutable std::mutex sendMutex_;
  std::unique_ptr<media::VideoSender> videoSender_;
  std::unique_ptr<media::AudioSender> audioSender_;
  bool sendVideo_ = false;
  bool sendAudio_ = false;
  int sendKbps_ = 1500;
  int sendFps_ = 30;
  int capKbps_ = 0;
  int capFps_ = 0;
  SendPace sendPace_;  // under sendMutex_
  media::SendExt sendExt_;
  bool pendingJoin_ = false;
};

// The handler of all media of one leg: RTP goes to the receiver that owns
// its SSRC, arrivals feed the transport-wide feedback, RTCP leaves through
// the pump on the leg's flush track.
class Teams::Demux final : public rtc::MediaHandler {
 public:
  explicit Demux(Teams* owner);
  ~Demux() override;
  void incoming(rtc::message_vector& messages, const rtc::message_callback& send) override;
  // As `incoming`, at the time given (microseconds of the media clock).
  void incomingAt(rtc::message_vector& messages, std::int64_t nowUs);
  void queueRtcp(const std::vector<std::uint8_t>& packet);
  void detach();
  void setTrack(std::shared_ptr<rtc::Track> track, bool onlyWhenNone);
  std::shared_ptr<rtc::Track> track() const;

  const std::shared_ptr<RtcpPump> pump;
  std::atomic<std::int32_t> twccId{0};
  std::atomic<std::uint64_t> packets{0};
  std::atomic<std::uint64_t> unmatched{0};
  std::atomic<std::uint32_t> feedbackSsrc{1};

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The last link of the flush track's chain: a bit-rate request sends the
// queued RTCP packets.
class RtcpPump final : public rtc::MediaHandler {
 public:
  bool requestBitrate(unsigned int bitrate, const rtc::message_callback& send) override;
  // False when the queue already holds its 400 packets.
  bool queue(std::vector<std::uint8_t> packet);
  size_t queued() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> queue_;
};

// Control frames of the data channel: a 16-byte header, then JSON.
std::vector<std::uint8_t> controlFrame(std::uint16_t seq, std::int32_t sourceId,
                                       const std::string& text);
// The JSON payload of a control frame; false when it is none.
bool readControlFrame(const std::uint8_t* data, size_t size, std::string& payload);
// 16:9 macroblocks of a picture `height` lines high.
int macroblocks(int height);
// The number after `name` + "=" in an fmtp-like text; -1 when absent.
double fmtpValue(const std::string& text, const std::string& name);
// A gzip member's content (RFC 1952), at most `limit` bytes; empty when the
// data is no gzip member, is broken or unpacks to more.
QByteArray gunzip(const QByteArray& data, qint64 limit);

}  // namespace brv::teams
