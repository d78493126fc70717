// What the conference session needs of the media side of a meeting: a peer
// connection towards the video bridge started from the SDP offer, the
// answer handed back, the own senders' SSRCs and the bridge channel. The
// meeting media engine provides it; without one the session signals only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brv::jitsi {

struct MediaStart {
  QString offerSdp;
  QString nick;
  QString bindAddress;
  int opusPayload = -1;
  int vp8Payload = -1;
  std::uint32_t twccId = 0;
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
};

using MediaPeerFactory = std::function<std::unique_ptr<MediaPeer>()>;

}  // namespace brv::jitsi
