// One remote Opus stream: each RTP packet is decoded on the thread that
// hands it in and delivered as 48 kHz interleaved stereo float. No threads
// and no jitter buffer of its own. `ringWriter` turns a source's audio ring
// into the callback, for streams that play as an input's sound.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "meetings/media/codec_map.h"
#include "meetings/media/recv_feedback.h"

namespace brv {
class Source;
}

namespace brv::media {

class AudioReceiver {
 public:
  using Callback = std::function<void(const std::string& id, const float* samples, std::size_t frames)>;
  struct TrackLink {
    std::function<void()> resetCallbacks;
  };

  AudioReceiver(std::string id, Callback callback);
  AudioReceiver(const AudioReceiver&) = delete;
  AudioReceiver& operator=(const AudioReceiver&) = delete;
  ~AudioReceiver();

  // Track mode: returns the feedback handler (reports, no NACK) for the
  // track's chain; the track's byte messages go to `decode`.
  std::shared_ptr<RecvFeedback> attachTrack(TrackLink link, CodecMap map);
  void feedMode(CodecMap map);
  // One RTP packet.
  void decode(const std::uint8_t* data, std::size_t len);
  void stop();

  const std::string id;
  std::atomic<std::uint64_t> packets{0};

 private:
  struct OpusState;
  const Callback callback_;
  std::mutex configMutex_;
  TrackLink link_;
  std::unique_ptr<OpusState> state_;
  bool stateMade_ = false;
  CodecMap map_;
  std::atomic<bool> stopped_{false};
};

// A callback that writes the sound into the source's stereo ring (made with
// ensureAudioRing, 2 s long); frames that do not fit are dropped. The source
// must outlive the receiver that calls it.
AudioReceiver::Callback ringWriter(Source& source);

}  // namespace brv::media
