// The client of one MTS Link meeting session, joined as a guest: the REST
// chain (event, guest login, media token, configuration, conference place),
// one WebRTC connection to the media server with eight pinned camera slots
// and the meeting's sound, a player connection per wanted screen share, the
// participant polls and the data channel's slot messages, and the return
// picture and sound. Everything runs on the owner's (GUI) thread but the
// picture and sound callbacks and the return feed's pushes.
#pragma once

#include <QNetworkReply>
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
#include <string>
#include <vector>

#include "engine/sources/video_frame.h"
#include "meetings/media/video_sender.h"
#include "meetings/mtslink/links.h"
#include "meetings/mtslink/peer_list.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace brv::rtc {
class DataChannel;
class PeerConnection;
class Track;
struct Configuration;
}  // namespace brv::rtc

namespace brv::media {
class AudioMixer;
class AudioReceiver;
class AudioSender;
class VideoReceiver;
}  // namespace brv::media

namespace brv::mtslink {

struct ReceiveSlot {
  std::string mid;
  std::shared_ptr<media::VideoReceiver> receiver;
  std::string streamKey;
  std::string participantId;
  bool screen = false;
  std::uint64_t target = 0;
};

struct ScreenPlayer {
  std::string participantId;
  std::string peerId;
  std::shared_ptr<rtc::PeerConnection> peerConnection;
  std::shared_ptr<rtc::Track> track;
  std::shared_ptr<media::VideoReceiver> receiver;
};

class MtsLink : public QObject {
 public:
  struct Events {
    std::function<void(const std::string& state, const std::string& text)> onState;
    std::function<void()> onParticipants;
    // On a receiving thread; the frame is shared, keep it only as long as needed.
    std::function<void(const std::string& participantId, bool screen, std::shared_ptr<const VideoFrame> frame)>
        onFrame;
    // On the mixer's thread: 48 kHz interleaved stereo.
    std::function<void(const float* samples, std::size_t frames)> onAudio;
  };
  using ApiCallback = std::function<void(int status, const nlohmann::json& body)>;

  static constexpr int kLeaveWaitMs = 1500;
  static constexpr std::int64_t kAnswerTimeoutUs = 40'000'000;

  MtsLink(Events events, QObject* parent = nullptr);
  ~MtsLink() override;

  void join(const Link& link, const std::string& name, bool sendVideo, bool sendAudio);
  // Returns at once: the media server hears of it in the background, and a
  // join made meanwhile starts once it has (or after kLeaveWaitMs).
  void leave();
  void setState(const std::string& state, const std::string& text);
  void fail(const std::string& reason);
  void api(const char* method, const QString& path, const QByteArray& body, ApiCallback callback);

  // Participants, pins and slots.
  void pollPeers();
  void onBridge(const nlohmann::json& message);
  void applyTargets();
  void setWishes(const std::map<std::string, int>& wishes);

  // The media session.
  void startMedia();
  void onAnswer(const std::string& answer);
  void closeMedia();
  void setSending(bool video, bool audio);
  void setSendRate(int kbps, int fps);
  void pushVideo(media::SendPicture& picture);
  void pushAudio(const float* samples, std::size_t frames);

  // Screen-share players.
  void openPlayer(const std::string& streamKey, const std::string& participantId);
  void closePlayer(const std::string& streamKey);

  nlohmann::json statsJson() const;

  // A test's chance to fail the making of a track (by throwing).
  std::function<void(const std::string& mid)> trackHook;

  Events events;
  QNetworkAccessManager* network;
  QTimer pollTimer;
  QTimer watchdogTimer;
  std::string state = "idle";
  Link link;
  std::string nickname;
  std::string sessionId;
  std::string guestId;
  std::string joinToken;
  std::string peerId;
  std::string privateKey;
  std::string conferenceId;
  QString rtcBase;
  QString webBase;
  QString apiBase;
  QString mediaHost;
  bool direct = true;
  // The addresses the media may not send to: a remote caller's meeting's
  // (meetings/kit/remote_meeting.h); empty for the operator's.
  std::function<bool(const std::string& address, std::uint16_t port)> refusedAddress;
  std::string bindAddress;
  // Read by post() on the media threads as they queue work here.
  std::atomic<std::uint64_t> generation{0};
  std::int64_t connectStart = 0;

  std::vector<Peer> peers;
  StreamMap streams;
  std::string mainSpeaker;
  std::map<std::string, int> wishes;
  std::vector<std::string> pinned;
  std::vector<ReceiveSlot> slots;
  mutable std::mutex slotsMutex;
  std::map<std::string, ScreenPlayer> players;
  std::uint64_t targetCounter = 0;
  std::int64_t lastSeq = -1;

  std::unique_ptr<media::AudioMixer> mixer;
  bool sendVideo = false;
  bool sendAudio = false;

  std::shared_ptr<rtc::PeerConnection> peerConnection;
  std::shared_ptr<rtc::DataChannel> dataChannel;
  std::vector<std::shared_ptr<rtc::DataChannel>> serverChannels;
  std::vector<std::shared_ptr<rtc::Track>> tracks;
  std::shared_ptr<media::AudioReceiver> audioReceiver;
  mutable std::mutex sendersMutex;
  std::unique_ptr<media::VideoSender> videoSender;
  std::unique_ptr<media::AudioSender> audioSender;
  int sendBitrate = 1500;
  int sendFps = 30;

  // The close request of the last leave while it is on its way.
  bool closePending() const { return closeReply_ != nullptr; }

 private:
  struct Life;
  void beginChain();
  void requestEvent();
  void guestLogin();
  void joinToken_();
  void configuration();
  void conference();
  void watchdogTick();
  void onCloseDone();
  void sendJoin(const std::string& offer);
  void onConnectionState(int state);
  void readChannel(const std::shared_ptr<rtc::DataChannel>& channel);
  void onChannelText(const std::string& text);
  void handlePlayerReply(QNetworkReply* reply, const std::string& key, const rtc::PeerConnection* pc);
  void postClose(const QString& peer);
  rtc::Configuration mediaConfig() const;
  // Posts `f` to this object's thread, dropped when the object is gone or the
  // session moved on.
  void post(std::function<void()> f) const;
  QNetworkRequest mediaRequest(const QString& url, int timeoutMs, bool userAgent) const;

  std::shared_ptr<Life> life_;
  QPointer<QNetworkReply> closeReply_;
  QTimer closeWait_;
  bool joinWaiting_ = false;
};

}  // namespace brv::mtslink
