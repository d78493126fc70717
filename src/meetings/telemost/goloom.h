// The session with the Goloom media platform that Telemost meetings run
// on: the signalling WebSocket with its hello, acknowledgements, pings and
// watchdog, the remote participants, the publisher and subscriber peer
// connections, the slots the server fills with participants' video, and
// the session's statistics. Lives on its owner's thread (the GUI thread);
// the four events come from there, except `onFrame` (receivers' playout
// threads) and `onAudio` (the mixer's thread).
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
#include <utility>
#include <vector>

#include "meetings/telemost/links.h"

namespace brv {
struct VideoFrame;
}
namespace brv::rtc {
class DataChannel;
class PeerConnection;
class Track;
}  // namespace brv::rtc
namespace brv::media {
class AudioMixer;
class AudioReceiver;
class AudioSender;
class VideoReceiver;
class VideoSender;
class WsClient;
struct SendPicture;
}  // namespace brv::media

namespace brv::telemost {

struct Peer {
  std::string id;
  std::string name;
  bool sendAudio = false;
  bool sendVideo = false;
  bool sendSharing = false;
  std::string networkScore;
};

// One slot of the server's last slot configuration.
struct SlotTarget {
  std::string peer;
  std::string mid;
  bool sharing = false;
};

// What one video receiver shows now.
struct Assignment {
  std::string peer;
  bool sharing = false;
  std::uint64_t tag = 0;
  bool active = false;
};

// Participant key ("<id>" or "<id>#share") to the wanted width and height.
using Wishes = std::map<std::string, std::pair<int, int>>;

class Goloom : public QObject {
 public:
  struct Events {
    std::function<void(const QString& state, const QString& detail)> onState;
    std::function<void()> onParticipants;
    std::function<void(const std::string& peer, bool sharing, std::shared_ptr<const VideoFrame> frame)> onFrame;
    std::function<void(const float* samples, std::size_t frames)> onAudio;
  };

  Goloom(Events events, QObject* parent = nullptr);
  ~Goloom() override;

  void join(const JoinInfo& info, const QString& displayName, bool publish, bool video, bool audio);
  // Ends the session without an event; state "idle".
  void leave();
  void send(const std::string& type, nlohmann::json payload);
  // Ends the session with "closed" and the reason (once).
  void fail(const QString& reason);

  // Look for a local address past a VPN when no bind address is set.
  bool direct = true;
  // A remote caller's meeting (meetings/kit/remote_meeting.h): the media
  // server's signalling connects through this proxy, and the media goes to
  // no address this refuses.
  QNetworkProxy proxy{QNetworkProxy::DefaultProxy};
  std::function<bool(const std::string& address, std::uint16_t port)> refusedAddress;

  QString state() const { return state_; }
  std::string bindAddress() const { return bindAddress_; }
  std::string selfNetworkScore() const { return selfNetworkScore_; }
  int pingIntervalMs() const { return pingTimer_.interval(); }
  bool pinging() const { return pingTimer_.isActive(); }

  // Sending switches and rates, and the return feeds' hand-over (any thread).
  void setSending(bool video, bool audio);
  void setSendRate(int kbps, int fps);
  void pushVideo(media::SendPicture& picture);
  void pushAudio(const float* samples, std::size_t frames);

  // Slots and wishes.
  void setWishes(const Wishes& wanted);
  std::set<std::string> inSlots() const;
  std::vector<Peer> peers() const { return participants_; }
  void rename(const std::string& name);
  std::vector<SlotTarget> slotTargets() const { return slotTargets_; }

  nlohmann::json statsJson() const;
  std::string statsLine() const;

  // One watchdog check at `nowUs` (the timer calls it every 3 s).
  void checkWatchdog(std::int64_t nowUs);

  // The ping interval a server hello asks for, clamped to 1–30 s.
  static int pingInterval(const nlohmann::json& hello);
  // Slots for `participants` of whom `sharing` share a screen.
  static int slotCount(int participants, int sharing);

 private:
  // Tests drive the dispatcher without a server.
  friend struct GoloomProbe;

  void onMessage(const QByteArray& bytes);
  void handle(const std::string& type, const nlohmann::json& payload);
  void setState(const QString& state, const QString& detail);
  void sendHello();
  void closeMedia();
  void readDescriptions(const std::string& type, const nlohmann::json& payload);

  // Peer connections (goloom_media.cpp).
  std::shared_ptr<rtc::PeerConnection> createPc(bool subscriber);
  void startPublisher();
  void onSubscriberOffer(const nlohmann::json& message, bool retry);
  void sendTrackDescriptions();
  void onRemoteCandidate(const nlohmann::json& payload);
  void onPublisherAnswer(const nlohmann::json& payload);
  void onPcState(bool subscriber, int state);
  void onLocalDescription(bool subscriber, const std::string& sdp);
  void onLocalCandidate(bool subscriber, std::string candidate, const std::string& mid);
  void onTrack(std::shared_ptr<rtc::Track> track);
  void onVideoFrame(const std::string& mid, std::uint64_t tag, std::shared_ptr<const VideoFrame> frame);
  // Runs `work` on the session's thread unless the session moved on.
  void post(std::function<void()> work);

  // Slots (goloom_slots.cpp).
  void updateSlots(bool force);
  void onSlotsConfig(const nlohmann::json& message);
  void applyTargets();
  void sendMe();

  Events events_;
  media::WsClient* ws_ = nullptr;
  QTimer pingTimer_;
  QTimer watchdogTimer_;
  QString state_ = QStringLiteral("idle");
  JoinInfo info_;
  std::string displayName_;
  bool publish_ = false, sendVideo_ = false, sendAudio_ = false;
  std::atomic<std::uint64_t> generation_{0};
  std::int64_t lastMessageUs_ = 0;
  std::int64_t joinUs_ = 0;
  nlohmann::json iceServers_;
  std::vector<Peer> participants_;
  std::string selfNetworkScore_;
  std::unique_ptr<media::AudioMixer> mixer_;
  std::mutex mixerMutex_;
  std::string bindAddress_;
  std::set<std::string> loggedTypes_;

  std::shared_ptr<rtc::PeerConnection> subscriberPc_, publisherPc_;
  std::shared_ptr<rtc::DataChannel> subscriberChannel_;
  std::vector<std::shared_ptr<rtc::Track>> tracks_;
  int subscriberPcSeq_ = 1;
  mutable std::mutex receiversMutex_;
  std::map<std::string, std::shared_ptr<media::VideoReceiver>> videoReceivers_;
  std::map<std::string, std::shared_ptr<media::AudioReceiver>> audioReceivers_;
  std::map<std::string, Assignment> assignments_;
  mutable std::mutex sendersMutex_;
  std::unique_ptr<media::VideoSender> videoSender_;
  std::unique_ptr<media::AudioSender> audioSender_;
  int sendBitrate_ = 1500;
  int sendFps_ = 30;

  std::vector<SlotTarget> slotTargets_;
  Wishes wishes_;
  int slotsKey_ = 0;
  std::vector<std::pair<int, int>> lastSlots_;
  std::uint64_t tagCounter_ = 0;
};

}  // namespace brv::telemost
