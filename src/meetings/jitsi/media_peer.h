// What the conference session needs of the media side of a meeting: a peer
// connection towards the video bridge started from the SDP offer, the
// answer handed back, the own senders' SSRCs and the bridge channel. The
// meeting media engine provides it; without one the session signals only.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/media/codec_map.h"
#include "meetings/media/video_sender.h"

namespace brv {
struct VideoFrame;
}

namespace brv::jitsi {

// Where the meeting's pictures and sound go, called on the media threads
// (pictures on each receiver's playout thread, a participant's sound on the
// transport thread, the participants' mix on the mixer's thread).
struct MediaSinks {
  std::function<void(const std::string& endpoint, bool desktop, std::shared_ptr<const VideoFrame> frame)> video;
  std::function<void(const std::string& endpoint, const float* samples, std::size_t frames)> audio;
  std::function<void(const float* samples, std::size_t frames)> mixed;
};

struct MediaStart {
  QString offerSdp;
  QString nick;
  // Addresses the media connection may not send to (rtc::Configuration).
  std::function<bool(const std::string& address, std::uint16_t port)> refusedAddress;
  QString bindAddress;
  int opusPayload = -1;
  int vp8Payload = -1;
  std::uint32_t twccId = 0;
  media::CodecMap audioCodecs;
  media::CodecMap videoCodecs;
  // What the new senders start with.
  int sendKbps = 1500;
  int sendFps = 30;
  bool sendVideo = false;
  bool sendAudio = false;
  MediaSinks sinks;
};

struct MediaCallbacks {
  // All on the session's thread; the media side queues them there.
  std::function<void(const QString& answerSdp)> answer;
  std::function<void()> connected;
  std::function<void(const QString& message)> failed;
  std::function<void()> bridgeOpen;
  std::function<void(const std::string& text)> bridgeText;
};

class MediaPeer {
 public:
  virtual ~MediaPeer() = default;
  // Throws on a refused offer; the text goes into the failure message.
  virtual void start(const MediaStart& start, MediaCallbacks callbacks) = 0;
  virtual std::uint32_t audioSsrc() const = 0;
  virtual std::uint32_t videoSsrc() const = 0;
  virtual bool sendBridge(const std::string& text) = 0;
  virtual void close() = 0;
  // The bridge's source maps: which SSRC carries whose stream.
  virtual void mapVideo(std::uint32_t ssrc, std::uint32_t rtx, const std::string& endpoint,
                        bool desktop, const std::string& source) = 0;
  virtual void mapAudio(std::uint32_t ssrc, const std::string& endpoint) = 0;
  // Screen-share source names of each endpoint's video routes, in SSRC order.
  virtual std::map<std::string, std::vector<std::string>> shareSources() const = 0;
  // Which routes deliver pictures: a route of endpoint E is wanted when
  // `wishes` holds E (E + "#share" for a screen share) above 0.
  virtual void applyTargets(const std::map<std::string, int>& wishes) {}
  virtual void setSending(bool video, bool audio) {}
  virtual void setSendRate(int kbps, int fps) {}
  // The return picture (NV12) and sound (interleaved stereo, 48 kHz).
  virtual void pushVideo(media::SendPicture& picture) {}
  virtual void pushAudio(const float* samples, std::size_t frames) {}
  // Counters of the transport, the routes and the senders.
  virtual nlohmann::json statsJson() const { return nlohmann::json::object(); }
};

using MediaPeerFactory = std::function<std::unique_ptr<MediaPeer>()>;

}  // namespace brv::jitsi
