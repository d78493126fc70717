// One remote video stream of a meeting: RTP packets in, decoded pictures out
// as pooled frames on the receiver's playout thread.
//
// Packets arrive in one of two ways. In feed mode the client demultiplexes a
// transport itself, calls `feedMode` once with the payload-type tables and a
// function that sends RTCP, then `push` for every packet; the receive
// feedback (NACK, reports, PLI) runs inside `push`. In track mode the
// client's track calls `trackMessage` with each byte message and runs the
// feedback handler that `attachTrack` returns in its own chain. The decode
// thread reorders, repairs, depacketises and decodes; the playout thread
// hands each picture to the callback when its display time comes, only
// while the receiver is active and only under the binding it was decoded
// for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/sources/video_frame.h"
#include "meetings/media/codec_map.h"
#include "meetings/media/recv_feedback.h"

struct AVFrame;

namespace brv::media {

class VideoReceiver {
 public:
  using FrameCallback =
      std::function<void(const std::string& id, std::uint64_t binding, std::shared_ptr<const VideoFrame> frame)>;

  // What a track offers the receiver in track mode.
  struct TrackLink {
    std::function<bool()> isOpen;
    std::function<bool()> requestKeyframe;           // true when a PLI went out
    std::function<void(unsigned)> requestBitrate;
    std::function<void()> resetCallbacks;
  };

  struct Stats {
    std::uint64_t packets = 0, frames = 0, shown = 0, damaged = 0, plis = 0, nacks = 0, recovered = 0,
                  rtx = 0, bytes = 0;
    std::uint32_t width = 0, height = 0;
    std::string codec;
  };

  // Largest picture size and coded picture a peer may send.
  static constexpr int kMaxWidth = 4096;
  static constexpr int kMaxHeight = 2304;

  VideoReceiver(std::string id, FrameCallback callback);
  VideoReceiver(const VideoReceiver&) = delete;
  VideoReceiver& operator=(const VideoReceiver&) = delete;
  ~VideoReceiver();

  // Track mode: returns the feedback handler the track's chain must run.
  std::shared_ptr<RecvFeedback> attachTrack(TrackLink link, CodecMap map);
  // A byte message from the track (ignored after stop).
  void trackMessage(const std::uint8_t* data, std::size_t len);
  // Feed mode: new tables and a fresh feedback handler.
  void feedMode(CodecMap map, RtcpSend sendRtcp);
  // Feed mode: one RTP packet from the client's transport.
  void push(const std::uint8_t* data, std::size_t len);
  // Which meaning the stream has now, and whether anybody wants it.
  void retarget(std::uint64_t binding, bool active);
  // Track mode: the REMB bit rate to ask for.
  void setBitrate(unsigned bitsPerSecond);
  // Asks the sender for a key picture; unless forced, at most every 300 ms.
  void requestKeyframe(bool force);
  Stats stats() const;
  void stop();

  const std::string id;

 private:
  struct Packet {
    std::int64_t arrivalUs;
    std::vector<std::uint8_t> bytes;
  };
  struct PendingFrame {
    std::int64_t displayUs;
    std::uint64_t binding;
    AVFrame* picture;
  };
  class DecodeState;
  friend class DecodeState;

  void enqueue(const std::uint8_t* data, std::size_t len);
  void decodeLoop();
  void playLoop();
  void schedule(AVFrame* picture, std::int64_t displayUs, std::uint64_t binding);
  void freePending();

  const FrameCallback callback_;
  mutable std::mutex configMutex_;
  TrackLink link_;
  bool haveLink_ = false;
  std::shared_ptr<RecvFeedback> feedback_;
  RtcpSend sendRtcp_;
  CodecMap map_;

  std::atomic<bool> stopped_{false};
  std::atomic<bool> active_{false};
  std::atomic<std::uint64_t> binding_{0};

  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::deque<Packet> queue_;
  std::mutex frameMutex_;
  std::condition_variable frameCv_;
  std::deque<PendingFrame> pending_;

  std::atomic<std::int64_t> lastKeyframeUs_{0};
  std::atomic<std::uint64_t> accepted_{0};  // packets accepted since creation
  std::atomic<std::uint64_t> packets_{0}, frames_{0}, shown_{0}, damaged_{0}, plis_{0}, recovered_{0},
      rtx_{0}, bytes_{0};
  std::atomic<std::uint32_t> width_{0}, height_{0};
  mutable std::mutex statsMutex_;
  std::string codecName_;

  std::thread decodeThread_;
  std::thread playThread_;
};

}  // namespace brv::media
