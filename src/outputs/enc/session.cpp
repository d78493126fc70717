#include "outputs/enc/session.h"

#include <algorithm>
#include <cmath>

#include "app/thread_role.h"
#include "outputs/enc/clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libswscale/swscale.h>
}

namespace brv::enc {

Session::Session(std::string name, VideoSpec video, AudioSpec audio, std::shared_ptr<TapReader> tap,
                 bool globalHeader)
    : name_(std::move(name)),
      video_(std::move(video)),
      audioSpec_(std::move(audio)),
      tap_(std::move(tap)),
      globalHeader_(globalHeader),
      clock_(video_.fpsNum, video_.fpsDen),
      audio_(audioSpec_, tap_, [this](AVPacket* p, int stream) { dispatch(p, stream, 1, 48000); }) {
  video_.width &= ~1;
  video_.height &= ~1;
  if (!tap_) audioSpec_.enabled = false;
}

Session::~Session() {
  stop = true;
  frameCv_.notify_all();
  join();
  std::vector<std::shared_ptr<Sink>> all;
  {
    std::lock_guard lock(sinksMutex_);
    all = running_;
    all.insert(all.end(), retiring_.begin(), retiring_.end());
    for (auto& s : all) s->abort();
    running_.clear();
    retiring_.clear();
  }
  for (auto& s : all) s->join();
  all.clear();
  closeEncoders();
}

void Session::start() {
  {
    std::lock_guard lock(statsMutex_);
    startedMs_ = epochMs();
  }
  thread_ = std::thread([this] { run(); });
}

void Session::pushVideo(FramePtr frame) {
  if (!video_.enabled || stop) return;
  given_.fetch_add(1);
  // Pictures come from the render thread alone, in time order but for a
  // late one: the newest time only moves on.
  if (frame && frame->timeUs > newestUs_.load(std::memory_order_relaxed))
    newestUs_.store(frame->timeUs, std::memory_order_relaxed);
  {
    std::lock_guard lock(frameMutex_);
    if (frames_.size() >= static_cast<size_t>(queueBound())) {
      queueDropped_.fetch_add(1);
      return;
    }
    // Stamped under the lock: the session thread's batch holds every picture
    // stamped before its own time.
    frames_.push_back({std::move(frame), nowUs()});
  }
  frameCv_.notify_one();
}

size_t Session::queuedFrames() {
  std::lock_guard lock(frameMutex_);
  return frames_.size();
}

std::shared_ptr<Sink> Session::makeSink(int id, const SinkSpec& setup) {
  auto sink = std::make_shared<Sink>(id, setup, streams_, video_.fpsNum, video_.fpsDen);
  const int tag = setup.tag;
  sink->onError = [this, tag](const std::string& message, bool fatal) { reportError(message, fatal, tag); };
  sink->onKeyframeNeeded = [this] { forceKeyframe = true; };
  return sink;
}

void Session::reportError(const std::string& message, bool fatal, int tag) {
  if (onError) onError(message, fatal, tag);
}

int Session::addSink(const SinkSpec& setup) {
  std::lock_guard lock(sinksMutex_);
  const int id = nextSinkId_++;
  if (opened_) {
    auto sink = makeSink(id, setup);
    running_.push_back(sink);
    sink->start();
    forceKeyframe = true;
  } else {
    pending_.emplace_back(id, setup);
  }
  return id;
}

void Session::removeSink(int id) {
  std::lock_guard lock(sinksMutex_);
  std::erase_if(pending_, [id](const auto& p) { return p.first == id; });
  for (auto it = running_.begin(); it != running_.end(); ++it) {
    if ((*it)->id() == id) {
      (*it)->finish();
      retiring_.push_back(*it);
      running_.erase(it);
      break;
    }
  }
}

std::vector<int> Session::sinkIds() {
  std::lock_guard lock(sinksMutex_);
  std::vector<int> ids;
  for (auto& p : pending_) ids.push_back(p.first);
  for (auto& s : running_) ids.push_back(s->id());
  return ids;
}

std::int64_t Session::endCovering(std::int64_t atUs) const {
  const std::int64_t newest = newestUs_.load(std::memory_order_relaxed);
  if (!video_.enabled || newest == kNoOrigin) return atUs;
  // Half a period past the picture: the stop's last pictures that still
  // wait are taken up to there, and no later slot begins before it.
  const double periodUs = 1e6 * video_.fpsDen / std::max(video_.fpsNum, 1);
  return std::max(atUs, newest + static_cast<std::int64_t>(std::ceil(periodUs / 2)));
}

void Session::requestStop(std::int64_t atUs) {
  std::int64_t none = kNoOrigin;
  stopAtUs_.compare_exchange_strong(none, atUs != INT64_MIN ? atUs : nowUs());
  stop = true;
  frameCv_.notify_all();
}

void Session::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Session::setOrigin(std::int64_t t0) {
  t0_ = t0;
  t0Set_ = true;
  t0Wall_ = nowUs();
  clock_.setOrigin(t0);
  audio_.align(t0_, t0Wall_);
}

void Session::setT0(std::int64_t t0) {
  if (!thread_.joinable()) {
    setOrigin(t0);
    return;
  }
  pendingT0_.store(t0);
}

SessionStats Session::stats() {
  SessionStats s;
  {
    std::lock_guard lock(statsMutex_);
    s.encoder = encoder_;
    s.audioEncoder = audioEncoder_;
    s.frames = framesOut_;
    s.dropped = dropped_;
    s.duplicated = duplicated_;
    s.written = written_;
    s.bytes = bytes_;
    s.fps = fps_;
    s.kbps = kbps_;
    s.startedMs = startedMs_;
    s.error = error_;
    s.behind = behind_;
    s.lagMs = static_cast<double>(lagUs_) / 1000.0;
  }
  s.given = given_.load();
  s.running = !ended;
  std::vector<std::shared_ptr<Sink>> sinks;
  {
    std::lock_guard lock(sinksMutex_);
    sinks = running_;
  }
  for (auto& sink : sinks) {
    s.sinks.push_back(sink->stats());
    s.dropped += s.sinks.back().dropped;
  }
  return s;
}

void Session::dispatch(AVPacket* packet, int streamIndex, int tbNum, int tbDen) {
  {
    std::lock_guard lock(statsMutex_);
    bytes_ += packet->size;
    if (streamIndex == 0 && video_.enabled) framesOut_ += 1;
  }
  std::vector<std::shared_ptr<Sink>> sinks;
  {
    std::lock_guard lock(sinksMutex_);
    sinks = running_;
  }
  for (auto& sink : sinks) sink->push(packet, streamIndex, tbNum, tbDen);
}

void Session::fail(const std::string& message) {
  {
    std::lock_guard lock(statsMutex_);
    error_ = message;
  }
  failed = true;
  reportError(message, true, -1);
}

void Session::run() {
  std::string error;
  bool ok = true;
  const bool audioOn = audioSpec_.enabled;
  if (!video_.enabled && !audioOn) {
    error = "Nothing to encode";
    ok = false;
  }
  // The encoders' own threads, made while they open, take the priority of
  // this thread: ahead of other programs' work, or a busy machine starves
  // the encoder and the output repeats pictures; behind the renderer, which
  // on a software renderer draws on the same processors.
  setThreadRole(ThreadRole::Encoding, 0);
  if (ok && video_.enabled) ok = openVideo(&error);
  if (ok && audioOn) {
    ok = audio_.open(video_.enabled, globalHeader_, &error);
    if (ok) {
      std::lock_guard lock(statsMutex_);
      audioEncoder_ = audio_.encoderName();
    }
  }
  if (!ok) {
    fail(error);
    closeEncoders();
    ended = true;
    if (onEnded) onEnded();
    return;
  }
  // Raised only now: the session thread hands every period's picture on,
  // while the encoders' threads keep the lower priority they were made with.
  setThreadRole(ThreadRole::Interactive, 0);

  if (videoCtx_) {
    StreamDesc d;
    d.params = avcodec_parameters_alloc();
    avcodec_parameters_from_context(d.params, videoCtx_);
    d.timeBase = videoCtx_->time_base;
    d.isVideo = true;
    streams_.push_back(d);
  }
  for (const auto& t : audio_.tracks()) {
    StreamDesc d;
    d.params = avcodec_parameters_alloc();
    avcodec_parameters_from_context(d.params, t.codec);
    d.timeBase = AVRational{1, 48000};
    streams_.push_back(d);
  }
  // Without video the origin is now. It is set before the session says it is
  // ready, because setting it empties the tap: sound written once the session
  // is ready must be kept.
  if (!video_.enabled && !awaitOrigin_ && !t0Set_) setOrigin(nowUs());
  {
    std::lock_guard lock(sinksMutex_);
    opened_ = true;
    ready = true;
    for (auto& [id, setup] : pending_) {
      auto sink = makeSink(id, setup);
      running_.push_back(sink);
      sink->start();
    }
    pending_.clear();
  }

  std::int64_t lastStats = nowUs();
  while (!stop && !failed) {
    std::deque<Queued> batch;
    std::int64_t takenUs = 0;
    {
      std::unique_lock lock(frameMutex_);
      frameCv_.wait_for(lock, std::chrono::milliseconds(5),
                        [this] { return !frames_.empty() || stop || failed; });
      batch.swap(frames_);
      // Every picture that came by now is in the batch.
      takenUs = nowUs();
    }
    for (auto& q : batch) {
      if (failed) break;
      takePicture(q.frame, q.arrivedUs);
    }
    // Slots whose picture did not come in time repeat the last one.
    if (!stop && !failed) takePicture(nullptr, takenUs);
    // How far the encoding runs behind the pictures: the wait of the oldest
    // picture of the round, or the round's own time without one.
    {
      const std::int64_t doneUs = nowUs();
      lag_.update(doneUs, doneUs - (batch.empty() ? takenUs : batch.front().arrivedUs), queueDropped_.load());
      std::lock_guard lock(statsMutex_);
      behind_ = lag_.behind();
      lagUs_ = lag_.lagUs();
    }
    batch.clear();
    if (const std::int64_t t = pendingT0_.exchange(kNoOrigin); t != kNoOrigin && !t0Set_) setOrigin(t);
    const std::int64_t stopAt = stopAtUs_.load();
    audio_.pump(nowUs(), false, stopAt != kNoOrigin ? stopAt : INT64_MIN);

    std::vector<std::shared_ptr<Sink>> finished;
    {
      std::lock_guard lock(sinksMutex_);
      for (auto it = retiring_.begin(); it != retiring_.end();) {
        if ((*it)->done()) {
          finished.push_back(*it);
          it = retiring_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& s : finished) s->join();
    finished.clear();

    const std::int64_t now = nowUs();
    if (now - lastStats > 999999) {
      const double seconds = static_cast<double>(now - lastStats) / 1e6;
      std::lock_guard lock(statsMutex_);
      fps_ = static_cast<double>(framesOut_ - rateFrames_) / seconds;
      kbps_ = static_cast<double>(bytes_ - rateBytes_) * 8 / seconds / 1000;
      rateFrames_ = framesOut_;
      rateBytes_ = bytes_;
      lastStats = now;
    }
  }

  if (!failed) {
    const std::int64_t stopAt = stopAtUs_.load();
    audio_.pump(nowUs(), true, stopAt != kNoOrigin ? stopAt : INT64_MIN);
    if (videoCtx_) {
      // The pictures captured before the stop that still wait are the
      // recording's last ones: they go in before the end is filled.
      std::deque<Queued> rest;
      {
        std::lock_guard lock(frameMutex_);
        rest.swap(frames_);
      }
      const double periodUs = 1e6 * video_.fpsDen / std::max(video_.fpsNum, 1);
      for (auto& q : rest) {
        if (failed) break;
        if (stopAt == kNoOrigin ||
            static_cast<double>(q.frame->timeUs) + periodUs / 2 <= static_cast<double>(stopAt))
          takePicture(q.frame, q.arrivedUs);
      }
      rest.clear();
    }
    if (videoCtx_ && !failed) {
      // Sessions stopped together end on the same period, however late
      // each thread gets here.
      clock_.finish(slots_, stopAt != kNoOrigin ? stopAt : nowUs());
      encodeSlots();
      sendVideo(nullptr);
    }
    audio_.flush();
  }
  std::vector<std::shared_ptr<Sink>> all;
  {
    std::lock_guard lock(sinksMutex_);
    all = running_;
    all.insert(all.end(), retiring_.begin(), retiring_.end());
  }
  for (auto& s : all) {
    if (failed)
      s->abort();
    else
      s->finish();
  }
  for (auto& s : all) s->join();
  ended = true;
  if (onEnded) onEnded();
}

void Session::closeEncoders() {
  av_frame_free(&lastOut_);
  lastSource_.reset();
  avcodec_free_context(&videoCtx_);
  audio_.close();
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_buffer_pool_uninit(&pool_);
  hw_.release();
  for (auto& d : streams_) avcodec_parameters_free(&d.params);
  streams_.clear();
}

}  // namespace brv::enc
