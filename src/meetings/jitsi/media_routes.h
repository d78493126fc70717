// The receive side of a bridge connection: which SSRC carries whose stream.
// Every mapped video SSRC gets a receiver in feed mode, every audio SSRC an
// Opus receiver; retransmission SSRCs lead to the stream they repair. A
// removed source keeps its route with an empty endpoint, so its pictures
// and sound go nowhere. Routes live until `close`.
//
// Pictures leave on the receivers' playout threads only while the route is
// wanted (`applyTargets`) and only under the binding it was last given, so
// no picture of an earlier meaning of the SSRC reaches the sink.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/media/codec_map.h"
#include "meetings/media/recv_feedback.h"
#include "meetings/jitsi/media_peer.h"

namespace brv::media {
class AudioMixer;
class AudioReceiver;
class VideoReceiver;
}  // namespace brv::media

namespace brv::jitsi {

class MediaRoutes {
 public:
  struct VideoRoute {
    std::shared_ptr<media::VideoReceiver> receiver;
    std::string endpoint;
    std::string sourceName;
    bool desktop = false;
    bool active = false;
    std::uint64_t binding = 0;
    std::uint32_t rtx = 0;
  };
  struct AudioRoute {
    std::shared_ptr<media::AudioReceiver> receiver;
    std::string endpoint;
  };
  // What a packet's SSRC leads to; at most one of the two is set.
  struct Target {
    std::shared_ptr<media::VideoReceiver> video;
    std::shared_ptr<media::AudioReceiver> audio;
    std::uint32_t mediaSsrc = 0;
  };

  MediaRoutes(media::CodecMap videoCodecs, media::CodecMap audioCodecs, MediaSinks sinks);
  ~MediaRoutes();
  MediaRoutes(const MediaRoutes&) = delete;
  MediaRoutes& operator=(const MediaRoutes&) = delete;

  // `feedback` sends the RTCP a new video receiver builds.
  void mapVideo(std::uint32_t ssrc, std::uint32_t rtx, const std::string& endpoint, bool desktop,
                const std::string& source, const media::RtcpSend& feedback);
  void mapAudio(std::uint32_t ssrc, const std::string& endpoint);
  void applyTargets(const std::map<std::string, int>& wishes);
  std::map<std::string, std::vector<std::string>> shareSources() const;
  Target route(std::uint32_t ssrc) const;
  // The participants' mix; set before the first packet.
  void setMixer(media::AudioMixer* mixer);
  // "video" and "audio" arrays of the statistics.
  void statsInto(nlohmann::json& out) const;
  // Takes every route away and stops the receivers.
  void close();

  std::vector<std::uint32_t> videoSsrcs() const;
  VideoRoute videoRoute(std::uint32_t ssrc) const;

 private:
  void onFrame(std::uint32_t ssrc, std::uint64_t binding, std::shared_ptr<const VideoFrame> frame);
  void onSamples(std::uint32_t ssrc, const std::string& id, const float* samples, std::size_t frames);

  const media::CodecMap videoCodecs_;
  const media::CodecMap audioCodecs_;
  const MediaSinks sinks_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, VideoRoute> video_;
  std::map<std::uint32_t, std::uint32_t> rtxMap_;
  std::map<std::uint32_t, AudioRoute> audio_;
  std::uint64_t bindingCounter_ = 0;
  std::atomic<media::AudioMixer*> mixer_{nullptr};
  bool closed_ = false;
};

}  // namespace brv::jitsi
