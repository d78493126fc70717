// One published video stream: the newest NV12 picture a client hands in is
// encoded on the sender's own thread (H.264 or VP8), at a bit rate that
// follows the loss the far end reports, and sent as RTP packets through
// the attached track. The front of the send chain lives here: packetising
// (VP8 descriptor or H.264 single NAL units and FU-A), the MID, RID and
// video layers allocation header extensions, and the reading of receiver
// reports and PLIs; the track does the rest (sender reports,
// retransmission, encryption).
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

#include "meetings/media/rate_control.h"
#include "meetings/media/send_feedback.h"
#include "meetings/media/video_encoder.h"

namespace brv::media {

struct SendPicture {
  std::vector<std::uint8_t> data;  // NV12, tightly packed
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t timeUs = 0;  // nowUs() at capture
  double programFps = 0;    // frames the program drew a second, 0 when not known
};

struct SendStats {
  std::int64_t frames = 0, bytes = 0, plis = 0;
  std::int32_t width = 0, height = 0, kbps = 0, loss = 0;
  std::string encoder;
  // Over the last second: pictures encoded, pictures handed in, and the
  // program's drawn frames; with why fewer than the rate went out, empty
  // while it keeps the rate.
  double sentFps = 0, handedFps = 0, programFps = 0;
  std::string rateNote;
};

// Why a sender limited to `limit` pictures a second sent `sent` of the
// `handed` pictures it was given while the program drew `program` frames a
// second (0: not known); empty when it keeps up with the rate it can reach.
std::string sendRateNote(double sent, double handed, double program, int limit);

// Header extension ids of sent video (≤ 0 = not written).
struct SendExt {
  std::string mid;
  std::int32_t midId = 0;
  std::string rid;
  std::int32_t ridId = 0;
  std::int32_t layersId = 0;
};

// What a track offers a sender.
struct SendTrack {
  std::function<bool()> isOpen;
  std::function<void(const std::vector<std::uint8_t>& rtp)> sendRtp;
  std::function<void()> resetCallbacks;
};

// The H.264 format parameters of the stream this sender produces.
inline constexpr const char* kH264Fmtp = "profile-level-id=42e01f;packetization-mode=1;level-asymmetry-allowed=1";

// How a sender encodes: its encoder, its loss steps, the shortest gap
// between forced key frames and the prefix of its encoder warnings. The
// defaults are the meeting sender's.
struct SenderPlan {
  EncoderPlan encoder;
  LossSteps loss;
  std::int64_t keyGapUs = 500000;
  std::string logPrefix = "Media: camera encoder:";
};

class VideoSender {
 public:
  VideoSender();
  VideoSender(const VideoSender&) = delete;
  VideoSender& operator=(const VideoSender&) = delete;
  ~VideoSender();

  const std::uint32_t ssrc;
  // The SSRC of this stream's retransmissions, where RTX is negotiated.
  const std::uint32_t rtxSsrc;
  std::atomic<bool> sending{true};
  std::atomic<std::int32_t> maxKbps{1500};
  std::atomic<std::int32_t> fps{30};
  std::atomic<std::int32_t> maxPixels{0};

  // Sets how pictures are encoded; takes effect when the encoder thread
  // starts, so it is called before the first attach.
  void setPlan(SenderPlan plan);
  // Builds the send chain for the track; starts the encoder thread on the
  // first call.
  void attach(SendTrack track, int payloadType, bool h264, SendExt ext = {});
  // Exchanges the picture with the pending slot (newest wins; no copy).
  void push(SendPicture& picture);
  // RTCP from the far end: PLIs for this stream and receiver reports.
  void rtcpIn(const std::uint8_t* data, std::size_t len);
  SendStats stats() const;
  // The next picture is encoded as a key frame (at most one forced key
  // frame per 500 ms).
  void requestKeyframe() { keyWish_ = true; }
  void stop();

 private:
  struct Chain;
  void loop();
  void sendEncoded(Chain& chain, const std::uint8_t* data, std::size_t size, std::uint32_t rtpTs);

  std::atomic<bool> stop_{false};
  std::atomic<bool> keyWish_{true};
  std::atomic<bool> h264_{false};
  mutable std::mutex trackMutex_;
  std::shared_ptr<Chain> chain_;
  std::thread thread_;
  std::mutex slotMutex_;
  std::condition_variable slotCv_;
  SendPicture slot_;
  bool hasPicture_ = false;
  std::atomic<std::int64_t> frames_{0}, bytes_{0}, plis_{0};
  // Times of the last second's pictures handed in and encoded, and the
  // program's rate the newest one came with (under statsMutex_).
  mutable std::deque<std::int64_t> handedUs_, sentUs_;
  double programFps_ = 0;
  std::atomic<std::int32_t> width_{0}, height_{0}, kbps_{0}, loss_{0};
  mutable std::mutex statsMutex_;
  std::string label_;
  SenderPlan plan_;
};

}  // namespace brv::media
