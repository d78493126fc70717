// The media engine's peer link of one call, shared by its two halves:
// media_link.cpp answers a peer's offer and runs the media both ways
// (receivers into the call's input, senders of the return feed, the
// control channel); offer_link.cpp places a call to another Brivane with
// an offer of its own and takes that Brivane's answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call/peer_link.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"
#include "meetings/rtc/peer_connection.h"

namespace brv {
struct VideoFrame;
}

namespace brv::rtc {
class DataChannel;
class Track;
}  // namespace brv::rtc

namespace brv::call {

class MediaLink final : public PeerLink {
 public:
  MediaLink(const PeerSetup& setup, PeerEvents events);
  ~MediaLink() override;

  void answer(const std::string& offerSdp) override;
  void offer() override;
  void acceptAnswer(const std::string& answerSdp) override;
  std::string localSdp() const override;
  bool sendControl(const std::string& text) override;
  void setConfig(const CallConfig& config) override;
  void pushVideo(ReturnFrame& frame) override;
  void setTap(std::shared_ptr<AudioTap> tap) override;
  PeerCounters counters() const override;
  std::string statsLine() const override;
  void close() override;

 private:
  void onTrack(std::shared_ptr<rtc::Track> track);
  void onChannel(std::shared_ptr<rtc::DataChannel> channel);
  void onFrame(std::shared_ptr<const VideoFrame> f);
  void onAudio(const float* s, std::size_t n);
  void applyRates();
  // Why the return picture went out slower than the call's rate, from the
  // sender's figures; empty while it keeps the rate.
  std::string returnNote(const media::SendStats& out) const;
  // Receives and sends on a track whose description holds our SSRC and
  // the one payload type of `codec` ("h264", "vp8" or "opus").
  void attachBoth(const std::shared_ptr<rtc::Track>& track, bool video, int payloadType, bool h264);
  // Every 10 ms: the tap's new sound into the Opus sender.
  void soundLoop();

  const std::string key_;
  const std::uint64_t serial_;
  mutable std::mutex mutex_;
  CallConfig config_;
  const PeerEvents events_;
  std::atomic<bool> closed_{false};
  // The UDP port the peer connection was bound to (0: any).
  const int udpPort_;
  mutable rtc::PeerConnection pc_;
  media::VideoReceiver video_;
  media::AudioReceiver audio_;
  media::VideoSender videoOut_;
  media::AudioSender audioOut_;
  std::vector<std::shared_ptr<rtc::Track>> tracks_;
  std::shared_ptr<rtc::DataChannel> channel_;
  bool haveVideo_ = false, haveAudio_ = false;
  std::atomic<bool> sendingVideo_{false}, sendingAudio_{false};
  int lastWidth_ = 0, lastHeight_ = 0;  // the playout thread's
  std::atomic<float> audioPeak_{0};
  // The return sound.
  std::mutex tapMutex_;
  std::condition_variable tapCv_;
  std::shared_ptr<AudioTap> tap_;
  bool tapChanged_ = false;
  std::thread soundThread_;
};

}  // namespace brv::call
