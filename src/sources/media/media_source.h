// The source of media files and network streams. One decode thread opens the
// address with FFmpeg, decodes video and audio into bounded queues with media
// times, and the playback clock decides which picture is shown and when audio
// goes into the input's ring. Live streams are read as they come and are
// reopened after a failure.
//
// Threads: the decode thread fills the queues; the engine's frame thread
// calls `update`; the render thread calls the feed's pull callback; the GUI
// thread calls the transport operations. The mutex guards the queues, the
// live queue, the address and the decoder text; everything else is atomic.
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

#include "engine/sources/source.h"
#include "sources/base/media_options.h"

namespace brv {

// A media time that is not known (FFmpeg's no-time value).
inline constexpr std::int64_t kNoTime = INT64_MIN;
inline constexpr int kAudioRate = 48000;

class MediaSource : public Source {
 public:
  struct QueuedPicture {
    std::shared_ptr<const VideoFrame> frame;
    std::int64_t timeUs = 0;
  };
  struct AudioChunk {
    std::vector<float> samples;  // interleaved, ringChannels per frame
    std::int64_t timeUs = 0;     // media time of the first frame
  };

  MediaSource(const InputState& input, MediaOptions options);
  ~MediaSource() override;

  // ---- transport (GUI thread) ----------------------------------------------
  std::int64_t queueDropped() override;
  bool netStats(NetStats& out) const override;
  void play() override;
  void pause() override;
  void restart() override;
  void seek(double ms) override;
  void setLoop(bool loop) override;
  void setRate(double rate) override;
  double position() const override;
  double duration() const override;
  bool playing() const override;
  bool live() const override;
  void start() override;
  void update(double nowMs, const InputState& input) override;

  // Plays another address, playing or paused.
  void openUrl(const std::string& url, bool play);

  // ---- clock and presentation -----------------------------------------------
  std::int64_t clockUs() const;
  // The clock's media time at a steady-clock time (not before its anchor).
  std::int64_t clockAt(std::int64_t steadyUs) const;
  void setClock(std::int64_t us);
  double rate() const { return rate_.load(); }
  // The picture due at `tUs`, each at most once; `atEnd` tells whether
  // nothing more is to come from the queue.
  std::shared_ptr<const VideoFrame> pick(std::int64_t tUs, bool* atEnd);
  // The next live picture under the latency control.
  std::shared_ptr<const VideoFrame> popLive();

  // ---- hand-over from the decode thread --------------------------------------
  // Appends a decoded picture of a file; kNoTime follows the last one.
  // Output of an older generation (before the last seek or open) is dropped.
  void queuePicture(std::shared_ptr<const VideoFrame> frame, std::int64_t timeUs,
                    std::int64_t generation);
  // Whether a decoded picture of a playing file at `timeUs` (decode-thread
  // time) comes too late to be shown: the clock has passed it and the one
  // after it. Such a picture is passed over (and counted) unconverted, so
  // that a decoder that fell behind catches up with the clock instead of
  // showing every picture later and later; after a quarter second's worth
  // of pictures in a row one is shown all the same, so a decoder slower
  // than the clock still moves the picture on.
  bool passOver(std::int64_t timeUs, std::int64_t generation);
  // Whether the decoder is behind the clock: its last picture came late.
  bool decodingBehind() const { return decodingBehind_.load(); }
  // Pictures the decode thread keeps queued ahead of the clock at most.
  static constexpr std::size_t kQueueDepth = 12;
  // Appends a live picture to the live queue (at most 6 kept).
  void queueLive(std::shared_ptr<const VideoFrame> frame);
  // Queues (files) or writes (live) one chunk of ringChannels() channels.
  void queueAudioChunk(std::vector<float> samples, std::int64_t timeUs, std::int64_t generation);
  // Writes the queued audio that is due into the ring.
  void handOffAudio();
  // A loop's next pass follows from `startUs` (decode-thread times, which run
  // on past the end); false when looping is off or a seek came between.
  bool beginPass(std::int64_t startUs, std::int64_t generation);

  // ---- state for the decode thread and for checks ----------------------------
  int ringChannels() const { return ringChannels_.load(); }
  void setRingChannels(int channels) { ringChannels_ = channels; }
  std::int64_t generation() const { return generation_.load(); }
  std::int64_t seekTarget() const { return seekTarget_.load(); }
  // Whether the open media has video (audio then does not start the clock).
  std::atomic<bool> hasVideo{true};
  void setFrameInterval(std::int64_t us) { frameIntervalUs_ = us; }
  std::int64_t passedOver() const { return passedOver_.load(); }
  // Frame slots of the playing file that found no new picture because the
  // decoder had not made it yet.
  std::int64_t decoderLateSlots() const { return decoderLateSlots_.load(); }
  // Frames of the playing file's sound thrown away because the clock had
  // passed them before they reached the ring: a decode thread held off the
  // processor for longer than the ring holds leaves silence in their place.
  std::int64_t lateAudioFrames() const { return lateAudioFrames_.load(); }
  bool endOfMedia() const { return endOfMedia_.load(); }
  void setEndOfMedia(bool end) { endOfMedia_ = end; }
  void setDuration(double ms) { duration_ = ms; }
  bool clockHeld() const { return clockHold_.load(); }
  // Starts the clock after an open or seek once media is queued.
  void releaseHold();
  std::size_t videoQueued();
  std::size_t audioQueued();
  bool warned() const { return warned_; }
  std::string decoderText();
  const MediaOptions& options() const { return options_; }

  // Steady-clock microseconds; checks run the source on a virtual clock.
  std::function<std::int64_t()> nowUs = &Source::steadyMicros;
  // Called at the end instead of the ended callback when set.
  std::function<void()> endedAction;
  // Whether FFmpeg has an input protocol; checks fake FFmpeg without SRT.
  std::function<bool(const std::string&)> hasInputProtocol;
  // Set by an owner that installed its own ring: audio is mixed to stereo.
  bool fixedStereo = false;

 protected:
  void wake();
  void signalEnded();
  // Brings the times back to the file's once the clock passes into a
  // loop's next pass, or cuts that pass when looping was switched off.
  void followLoop();
  void clearPasses();  // under mutex()
  std::mutex& mutex() { return mutex_; }
  std::string& address() { return address_; }  // under mutex()
  // Loop restarts the media at its end; a list wraps itself instead.
  bool loopRestarts_ = true;

 private:
  friend class MediaDecodeThread;
  void threadMain();

  MediaOptions options_;
  std::deque<std::shared_ptr<const VideoFrame>> liveQueue_;
  int livePushed_ = 0;
  int livePopped_ = 0;
  bool liveBehind_ = false;
  std::atomic<int> ringChannels_{2};
  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QueuedPicture> video_;
  // Under the mutex: the starts of a loop's queued passes (in queue times),
  // what the decode thread's times are ahead of the queue's, and where a
  // cut pass begins (later pictures and sound are dropped).
  std::deque<std::int64_t> passStarts_;
  std::int64_t passShift_ = 0;
  std::int64_t cutAtUs_ = kNoTime;
  // The decode thread stops reading: the next pass was cut.
  std::atomic<bool> passCut_{false};
  std::deque<AudioChunk> audio_;
  std::atomic<bool> seekPending_{false};
  std::atomic<std::int64_t> seekTarget_{kNoTime};
  std::atomic<bool> reopen_{false};
  std::string address_;
  std::atomic<bool> playing_{false};
  std::atomic<bool> clockHold_{true};
  std::atomic<std::int64_t> clockBase_{0};
  std::atomic<std::int64_t> clockAnchor_{0};
  std::atomic<double> rate_{1.0};
  std::atomic<double> duration_{0};
  std::atomic<bool> endOfMedia_{false};
  std::atomic<bool> loop_{false};
  std::atomic<double> markIn_{-1};
  std::atomic<double> markOut_{-1};
  std::atomic<std::int64_t> generation_{0};
  std::atomic<std::int64_t> lastPresented_{kNoTime};
  std::atomic<bool> endedSignalled_{false};
  std::atomic<std::int64_t> passedOver_{0};
  std::atomic<std::int64_t> decoderLateSlots_{0};
  std::atomic<std::int64_t> lateAudioFrames_{0};
  std::string decoderText_;
  double windowStartMs_ = -1;
  std::int64_t windowPassedOver_ = 0;
  bool warned_ = false;
  std::atomic<std::int64_t> netStart_{0};
  std::atomic<std::int64_t> netBytes_{0};
  std::atomic<double> netMbps_{-1};
  std::atomic<double> netLoss_{-1};
  std::atomic<double> netRtt_{-1};
  std::atomic<std::int64_t> frameIntervalUs_{40000};
  // Under the mutex: late pictures passed over in a row.
  std::int64_t lateRun_ = 0;
  std::atomic<bool> decodingBehind_{false};
};

// Depth a live queue is trimmed to: BRV_STREAM_QUEUE, else 3.
int streamQueueDepth();

}  // namespace brv
