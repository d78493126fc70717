// An encoder session: turns the captured pictures of one output and the
// sound of one audio tap into packets on its own thread, and hands every
// packet to the sinks attached to it.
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
#include <utility>
#include <vector>

#include "outputs/enc/audio_path.h"
#include "outputs/enc/lag_watch.h"
#include "outputs/enc/picture_clock.h"
#include "outputs/enc/sink.h"
#include "outputs/enc/tap_reader.h"
#include "outputs/enc/types.h"
#include "outputs/enc/video_config.h"

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace brv::enc {

class Session {
 public:
  using FramePtr = std::shared_ptr<const CapturedFrame>;

  Session(std::string name, VideoSpec video, AudioSpec audio, std::shared_ptr<TapReader> tap, bool globalHeader);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // (message, fatal, sink tag or -1); called on the session's or a sink's thread.
  std::function<void(const std::string&, bool, int)> onError;
  std::function<void()> onEnded;
  // Called on the session thread after each picture went to the encoder
  // (checks stand in for a slow encoder with it).
  std::function<void(std::int64_t pts)> onPictureEncoded;

  // A slot that waited longer than this for the encoder is not encoded: its
  // time goes to the picture before it, and it counts as dropped. It bounds
  // what a crash of a busy machine loses besides what the encoder and the
  // container hold, so that the last second before it survives.
  static constexpr std::int64_t kMaxEncodeLagUs = 300'000;

  void start();
  // Render thread: queues a picture; a full queue turns it away (a queued
  // picture is never dropped). The session encodes one picture per output
  // period: the last one again when none came in time.
  void pushVideo(FramePtr frame);
  int addSink(const SinkSpec& setup);
  void removeSink(int id);
  std::vector<int> sinkIds();
  // Asks the session to end; its pictures and sound end at `atUs` (steady
  // time, now when not given). Only the first request sets the end.
  void requestStop(std::int64_t atUs = INT64_MIN);
  // The end at or after `atUs` that keeps the slot of every picture given
  // to this session. A picture may stand for a time a little after the
  // stop is asked (a frame is stamped with the time it is shown); taken in
  // before the stop it runs this file a period past files stopped at
  // `atUs`, so files that end together (a take's) stop at the latest of
  // their ends.
  std::int64_t endCovering(std::int64_t atUs) const;
  void join();
  SessionStats stats();
  // Sets the time origin instead of the first picture's time. Before
  // `start` it applies at once; once running, any thread may call it and the
  // session thread takes it up (the first origin wins).
  void setT0(std::int64_t t0);
  // Before `start`: a session without pictures waits for `setT0` instead of
  // taking its start as the origin, so its sound lines up with pictures
  // recorded by other sessions.
  void awaitOrigin() { awaitOrigin_ = true; }

  const std::string& name() const { return name_; }
  const VideoSpec& video() const { return video_; }
  int queueBound() const { return std::max(2, video_.queueDepth); }
  // Pictures waiting in the queue.
  size_t queuedFrames();

  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> failed{false};
  std::atomic<bool> forceKeyframe{false};
  std::atomic<bool> ready{false};

 private:
  void run();
  bool openVideo(std::string* error);
  bool configureVideo(AVCodecContext* ctx, const std::string& name, struct AVDictionary** options);
  // Places a queued picture (or, without one, the time) on the picture
  // clock and encodes the slots it fills.
  void takePicture(const FramePtr& frame, std::int64_t arrivedUs);
  void encodeSlots();
  // Returns whether the slot's picture went to the encoder for the first time.
  bool encodeSlot(const PictureClock::Slot& slot);
  AVFrame* convertPicture(const FramePtr& frame);
  void sendVideo(AVFrame* frame);
  void dispatch(AVPacket* packet, int streamIndex, int tbNum, int tbDen);
  void fail(const std::string& message);
  void closeEncoders();
  void setOrigin(std::int64_t t0);
  std::shared_ptr<Sink> makeSink(int id, const SinkSpec& setup);
  void reportError(const std::string& message, bool fatal, int tag);

  std::string name_;
  VideoSpec video_;
  AudioSpec audioSpec_;
  std::shared_ptr<TapReader> tap_;
  bool globalHeader_;

  std::thread thread_;
  std::mutex frameMutex_;
  std::condition_variable frameCv_;
  struct Queued {
    FramePtr frame;
    std::int64_t arrivedUs = 0;
  };
  std::deque<Queued> frames_;
  std::atomic<std::int64_t> queueDropped_{0};  // frames a full queue refused
  std::atomic<std::int64_t> given_{0};         // frames handed to pushVideo
  std::atomic<std::int64_t> newestUs_{kNoOrigin};  // the latest capture time handed to it

  std::mutex sinksMutex_;
  std::vector<std::shared_ptr<Sink>> running_;
  std::vector<std::shared_ptr<Sink>> retiring_;
  std::vector<std::pair<int, SinkSpec>> pending_;
  int nextSinkId_ = 1;
  bool opened_ = false;

  std::vector<StreamDesc> streams_;

  // Video encoding state (session thread).
  AVCodecContext* videoCtx_ = nullptr;
  int frameFormat_ = -1;
  HwContexts hw_;
  AVBufferPool* pool_ = nullptr;
  SwsContext* scaler_ = nullptr;
  PictureClock clock_;
  std::vector<PictureClock::Slot> slots_;
  // The last encoded picture, converted, and the capture it came from:
  // repeats send it again.
  AVFrame* lastOut_ = nullptr;
  FramePtr lastSource_;

  // Time origin.
  static constexpr std::int64_t kNoOrigin = INT64_MIN;
  bool awaitOrigin_ = false;
  std::atomic<std::int64_t> pendingT0_{kNoOrigin};
  std::atomic<std::int64_t> stopAtUs_{kNoOrigin};  // when the stop was asked
  std::int64_t t0_ = 0;
  bool t0Set_ = false;
  std::int64_t t0Wall_ = 0;

  AudioPath audio_;
  LagWatch lag_;  // session thread; read under statsMutex_

  std::mutex statsMutex_;
  std::string encoder_;
  std::string audioEncoder_;
  std::int64_t bytes_ = 0;
  std::int64_t framesOut_ = 0;
  std::int64_t dropped_ = 0;     // slots the encoder was too far behind for
  std::int64_t duplicated_ = 0;  // slots written with the picture before
  std::int64_t written_ = 0;     // pictures that went to the encoder, each once
  double startedMs_ = 0;
  std::string error_;
  std::int64_t rateFrames_ = 0;
  std::int64_t rateBytes_ = 0;
  double fps_ = 0;
  double kbps_ = 0;
  bool behind_ = false;
  std::int64_t lagUs_ = 0;
};

}  // namespace brv::enc
