// The media side of a Jitsi session on our own peer connection: one
// transport to the video bridge that every media section shares, answered
// from the SDP the session wrote from the focus's offer. The connection-wide
// `Demux` routes the participants' streams to receivers behind the bridge's
// source maps; the program goes back through one VP8 and one Opus sender
// on the offered sections; the bridge's data channel carries its JSON.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>

#include "meetings/jitsi/media_peer.h"

namespace brv::media {
class AudioMixer;
class AudioSender;
class VideoSender;
}  // namespace brv::media

namespace brv::rtc {
class DataChannel;
class PeerConnection;
class Track;
}  // namespace brv::rtc

namespace brv::jitsi {

class Demux;
class MediaRoutes;

class BridgeMedia final : public MediaPeer {
 public:
  BridgeMedia();
  ~BridgeMedia() override;

  void start(const MediaStart& start, MediaCallbacks callbacks) override;
  std::uint32_t audioSsrc() const override;
  std::uint32_t videoSsrc() const override;
  bool sendBridge(const std::string& text) override;
  void close() override;
  void mapVideo(std::uint32_t ssrc, std::uint32_t rtx, const std::string& endpoint, bool desktop,
                const std::string& source) override;
  void mapAudio(std::uint32_t ssrc, const std::string& endpoint) override;
  std::map<std::string, std::vector<std::string>> shareSources() const override;
  void applyTargets(const std::map<std::string, int>& wishes) override;
  void setSending(bool video, bool audio) override;
  void setSendRate(int kbps, int fps) override;
  void pushVideo(media::SendPicture& picture) override;
  void pushAudio(const float* samples, std::size_t frames) override;
  nlohmann::json statsJson() const override;

 private:
  void onTrack(const std::shared_ptr<rtc::Track>& track);
  // Runs `f` on the session's thread unless the media side closed first.
  void post(std::function<void()> f);

  MediaStart start_;
  MediaCallbacks callbacks_;
  std::unique_ptr<QObject> context_;
  std::atomic<bool> closed_{false};
  std::shared_ptr<MediaRoutes> routes_;
  std::shared_ptr<Demux> demux_;
  std::unique_ptr<media::AudioMixer> mixer_;
  mutable std::mutex senderMutex_;
  std::unique_ptr<media::VideoSender> videoSender_;
  std::unique_ptr<media::AudioSender> audioSender_;
  std::vector<std::shared_ptr<rtc::Track>> tracks_;
  std::shared_ptr<rtc::DataChannel> channel_;
  std::unique_ptr<rtc::PeerConnection> pc_;
};

// The factory the session is given for real meetings.
MediaPeerFactory bridgeMediaFactory();

}  // namespace brv::jitsi
