// One published sound stream: interleaved stereo float at 48 kHz queued
// by the client's audio pump, encoded into 20 ms Opus packets on the
// sender's own thread and sent as RTP through the attached track. While
// `sending` is off it sends silence, so the timeline stays continuous.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "meetings/media/video_sender.h"

namespace brv::media {

// The Opus format parameters of the stream this sender produces.
inline constexpr const char* kOpusFmtp = "minptime=10;maxaveragebitrate=96000;stereo=1;sprop-stereo=1;useinbandfec=1";

class AudioSender {
 public:
  AudioSender();
  AudioSender(const AudioSender&) = delete;
  AudioSender& operator=(const AudioSender&) = delete;
  ~AudioSender();

  const std::uint32_t ssrc;
  std::atomic<bool> sending{true};
  std::atomic<std::int64_t> packets{0};

  void attach(SendTrack track, int payloadType);
  // Queues `frames` stereo frames; a backlog over 0.5 s is cut to 40 ms.
  void push(const float* samples, std::size_t frames);
  std::size_t queued();
  void stop();

 private:
  struct Link;
  void loop();

  std::atomic<bool> stop_{false};
  std::mutex trackMutex_;
  std::shared_ptr<Link> link_;
  std::thread thread_;
  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::deque<float> queue_;
};

}  // namespace brv::media
