// One guest session in a Jitsi Meet or Kontur Talk meeting: the XMPP stream,
// the conference request to the focus, the chat room's presence, the focus's
// Jingle media session and the bridge channel's messages. GUI thread.
#pragma once

#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/media/codec_map.h"
#include "meetings/jitsi/jingle.h"
#include "meetings/jitsi/links.h"
#include "meetings/jitsi/media_peer.h"
#include "meetings/jitsi/xml.h"

namespace brv::jitsi {

class Xmpp;

class Jitsi : public QObject {
 public:
  struct Events {
    std::function<void(const std::string& state, const std::string& text)> onState;
    std::function<void()> onParticipants;
    // The participants' pictures and sound, on the media threads.
    MediaSinks media;
  };

  struct Participant {
    std::string id;
    std::string name;
    bool audio = false;
    bool video = false;
    bool screen = false;
    bool speaking = false;
  };

  // Display names from the room are cut to this many characters.
  static constexpr int kMaxName = 128;

  Jitsi(Events events, QObject* parent = nullptr);
  ~Jitsi() override;

  void join(const JoinInfo& info, const std::string& name, bool sendVideo, bool sendAudio);
  void leave();
  void fail(const std::string& message);
  void setState(const std::string& state, const std::string& text);
  void closeMedia();

  void onStanza(const Xml& stanza);
  void onJingle(const Xml& iq, const Xml& jingle);
  void sendPresence();
  void onPresence(const Xml& presence);
  void startSession(const Xml& jingle);
  void sendAccept(const QString& answerSdp);
  void sendBridge(const nlohmann::json& message);
  void onBridge(const nlohmann::json& message);
  void sendConstraints();
  void setWishes(const std::map<std::string, int>& wishes);
  bool isDesktop(const std::string& source, bool fallback) const;
  // New send flags or display name: the room hears of them at once.
  void setSending(bool video, bool audio);
  void rename(const std::string& name);
  // The return path: the rate of the next and the current video sender, and
  // the program's picture (NV12) and sound, from any thread.
  void setSendRate(int kbps, int fps);
  void pushVideo(media::SendPicture& picture);
  void pushAudio(const float* samples, std::size_t frames);
  // The focus's announced streams handed to the media side.
  void jingleSources(const Xml& jingle, bool add);
  void applyTargets();
  nlohmann::json statsJson() const;

  // The direct-route rule of the media connection; set before `join`.
  bool direct = true;
  // For a remote caller's meeting (meetings/kit/remote_meeting.h), set
  // before `join`: what the signalling connects through and the addresses
  // the media may not send to.
  QNetworkProxy proxy{QNetworkProxy::DefaultProxy};
  std::function<bool(const std::string& address, std::uint16_t port)> refusedAddress;
  const QString& bindAddress() const { return bindAddress_; }

  // Where the participants' pictures and sound go.
  void setMediaSinks(MediaSinks sinks) { events_.media = std::move(sinks); }
  // The media side of each media session; none: signalling only.
  void setMediaFactory(MediaPeerFactory factory) { mediaFactory_ = std::move(factory); }

  const std::string& state() const { return state_; }
  const std::vector<Participant>& participants() const { return participants_; }
  const QString& nick() const { return nick_; }
  const QString& roomJid() const { return roomJid_; }
  const QString& sid() const { return sid_; }
  const std::vector<JingleContent>& contents() const { return contents_; }
  const QString& lastOffer() const { return lastOffer_; }
  const media::CodecMap& videoCodecs() const { return videoCodecs_; }
  const media::CodecMap& audioCodecs() const { return audioCodecs_; }
  std::uint32_t twccId() const { return twccId_; }
  const std::map<std::string, bool>& sourceDesktop() const { return sourceDesktop_; }
  const std::string& dominantSpeaker() const { return dominantSpeaker_; }
  Xmpp* xmpp() const { return xmpp_; }
  bool hasMedia() const { return media_ != nullptr; }

  static QString randomHex(int n);

 private:
  void conferenceRequest();
  void watchdogTick();
  void readSourceInfo(const Xml& sourceInfo, Participant& record);
  template <typename F>
  std::function<F> guarded(std::function<F> f);

  Events events_;
  Xmpp* xmpp_ = nullptr;
  QTimer watchdog_;
  std::string state_ = "idle";
  JoinInfo info_;
  QString roomJid_;
  QString focusJid_;
  QString nick_;
  QString sid_;
  QString initiator_;
  std::string displayName_;
  bool sendVideo_ = false;
  bool sendAudio_ = false;
  std::uint64_t generation_ = 0;
  std::int64_t joinedAt_ = 0;
  std::vector<Participant> participants_;
  std::string dominantSpeaker_;
  std::map<std::string, bool> sourceDesktop_;
  media::CodecMap videoCodecs_, audioCodecs_;
  std::vector<JingleContent> contents_;
  QString lastOffer_;
  std::uint32_t twccId_ = 0;
  QString bindAddress_;
  std::map<std::string, int> wishes_;
  int sendKbps_ = 1500;
  int sendFps_ = 30;
  MediaPeerFactory mediaFactory_;
  // Guards `media_` against the return path's threads; the GUI thread
  // replaces it only under this lock.
  mutable std::mutex pushMutex_;
  std::unique_ptr<MediaPeer> media_;
};

}  // namespace brv::jitsi
