/*
 * Plays a media file or network stream; a file runs against a clock made of a base, an anchor and
 * a rate. Decoded pictures and sound enter through the queue methods, wait under mutex_, and leave
 * through pick, popLive and handOffAudio. A seek or open raises generation_, so output decoded
 * earlier is refused, and holds the clock until new media is queued. A looping file queues its
 * next pass behind the current one, and followLoop later shifts the times back to the file's.
 */
#include "sources/media/media_source.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "app/thread_role.h"
#include "engine/mix/audio_types.h"
#include "sources/media/ffmpeg_info.h"
#include "sources/media/video_decoder.h"
#include "state/input_state.h"

namespace brv {

namespace {

// Counts frames, not samples: 2048 samples in 2 channels are 1024 frames. Zero channels give 0
// instead of a division by zero.
std::int64_t framesOf(const MediaSource::AudioChunk& chunk, int channels) {
  return channels > 0 ? static_cast<std::int64_t>(chunk.samples.size()) / channels : 0;
}

// Multiplies before dividing to keep the precision: 1024 frames give 21333 us.
std::int64_t framesToUs(std::int64_t frames) { return frames * 1000000 / kAudioRate; }

}  // namespace

int streamQueueDepth() {
  // Read once per process, so later changes to the variable have no effect. Text that is no number
  // gives 0 from atoi and falls back to 3, as do zero and negative values.
  static const int depth = [] {
    const char* text = std::getenv("BRV_STREAM_QUEUE");
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : 3;
  }();
  return depth;
}

MediaSource::MediaSource(const InputState& input, MediaOptions options)
    : Source(input), hasInputProtocol(&ffmpegHasProtocol), options_(std::move(options)) {
  address_ = options_.url;
  loop_ = options_.loop;
  rate_ = options_.rate;
  markIn_ = options_.markIn;
  markOut_ = options_.markOut;
  if (!audioRing.load()) audioRing.store(std::make_shared<AudioRing>(2, 96000));
}

MediaSource::~MediaSource() {
  {
    // The callback captures `this`, so it is taken off before the members go.
    std::lock_guard lock(feed->pullMutex);
    feed->pull = nullptr;
  }
  quit_ = true;
  wake();
  // The thread runs threadMain on this object, so it must have ended before the members are
  // destroyed.
  if (thread_.joinable()) thread_.join();
}

void MediaSource::wake() { wake_.notify_all(); }

// ---- transport ----------------------------------------------------------------

std::int64_t MediaSource::queueDropped() {
  if (options_.live && !options_.queued) return -1;
  return passedOver_.load();
}

bool MediaSource::netStats(NetStats& out) const {
  const std::int64_t start = netStart_.load();
  // Zero means no connection time is set yet; `out` is then left untouched.
  if (start == 0) return false;
  out.connectedMs = static_cast<double>(nowUs() - start) / 1000.0;
  out.bytes = netBytes_.load();
  out.mbps = netMbps_.load();
  out.lossPercent = netLoss_.load();
  out.rttMs = netRtt_.load();
  return true;
}

void MediaSource::play() {
  if (playing_) return;
  // After the end with nothing left queued, playing starts over from the mark-in, or from 0 when
  // it is unset (-1).
  if (endOfMedia_ && videoQueued() == 0 && !options_.live) seek(std::max(markIn_.load(), 0.0));
  endedSignalled_ = false;
  // Anchored before playing_ is set, or the time spent paused would count: a clock paused at 5 s
  // for 10 s would resume at 15 s.
  clockAnchor_ = nowUs();
  playing_ = true;
  wake();
}

void MediaSource::pause() {
  if (!playing_) return;
  // Read while playing_ is still true; after that clockAt returns the bare base and the progress
  // since the anchor would be lost.
  clockBase_ = clockUs();
  playing_ = false;
}

void MediaSource::restart() { seek(std::max(markIn_.load(), 0.0)); }

void MediaSource::seek(double ms) {
  if (options_.live) return;
  {
    // The queues are cleared and the generation raised under one lock, so a decoded picture from
    // before the seek either is cleared here or fails the generation check in queuePicture. The
    // clock stands at the target until releaseHold: seek(1500) holds it at 1500000 us.
    std::lock_guard lock(mutex_);
    const auto target = static_cast<std::int64_t>(std::max(ms, 0.0) * 1000.0);
    clockBase_ = target;
    clockAnchor_ = nowUs();
    clockHold_ = true;
    seekTarget_ = target;
    seekPending_ = true;
    ++generation_;
    video_.clear();
    audio_.clear();
    clearPasses();
  }
  endedSignalled_ = false;
  endOfMedia_ = false;
  // Sound already in the ring belongs to the old position and would still be heard.
  if (auto ring = audioRing.load()) ring->flush();
  wake();
}

void MediaSource::setLoop(bool loop) { loop_ = loop; }

void MediaSource::setRate(double rate) {
  rate = std::clamp(rate, 0.0625, 16.0);
  // The time so far is settled at the old rate first. After 10 s at rate 1, a change to 2 goes on
  // from 10 s; without this the clock would jump to 20 s. Paused or held, the base already is the
  // position.
  if (playing_ && !clockHold_) clockBase_ = clockUs();
  clockAnchor_ = nowUs();
  rate_ = rate;
}

double MediaSource::position() const {
  if (options_.live) return 0;
  const double ms = static_cast<double>(std::max<std::int64_t>(clockUs(), 0)) / 1000.0;
  // The clock runs on until the end is seen; the media ends at its duration.
  const double end = duration_.load();
  return end > 0 ? std::min(ms, end) : ms;
}

double MediaSource::duration() const { return duration_.load(); }
bool MediaSource::playing() const { return playing_.load(); }
bool MediaSource::live() const { return options_.live; }

void MediaSource::openUrl(const std::string& url, bool play) {
  {
    std::lock_guard lock(mutex_);
    address_ = url;
    video_.clear();
    audio_.clear();
    clearPasses();
    clockHold_ = true;
    ++generation_;
  }
  if (auto ring = audioRing.load()) ring->flush();
  const double markIn = markIn_.load();
  clockBase_ = markIn > 0 ? static_cast<std::int64_t>(markIn * 1000.0) : 0;
  clockAnchor_ = nowUs();
  endOfMedia_ = false;
  endedSignalled_ = false;
  // Forgotten because times of different files may coincide: a first picture at 0 would otherwise
  // count as already shown if the old file stopped at 0.
  lastPresented_ = kNoTime;
  reopen_ = true;
  playing_ = play;
  wake();
}

void MediaSource::start() {
  if (markIn_.load() > 0) clockBase_ = static_cast<std::int64_t>(markIn_.load() * 1000.0);
  {
    std::lock_guard lock(feed->pullMutex);
    if (options_.live && options_.queued) {
      feed->pull = [this] {
        if (clockSource) return;
        if (auto frame = popLive()) feed->setLatest(std::move(frame));
      };
    } else if (!options_.live) {
      // Both this callback and update take pictures through pick, whose lastPresented_ keeps one
      // picture from going out twice.
      feed->pull = [this] {
        if (auto frame = pick(clockUs(), nullptr)) publish(std::move(frame));
      };
    } else {
      feed->pull = nullptr;
    }
  }
  // Counted here, before the thread opens its decoder, so that inputs
  // started together see each other.
  ++mediaDecodeThreads();
  try {
    thread_ = std::thread([this] {
      setThreadRole(ThreadRole::Decoding, 0);
      threadMain();
      --mediaDecodeThreads();
    });
  } catch (const std::system_error& e) {
    // The thread never ran, so its own decrement will not come.
    --mediaDecodeThreads();
    throw std::system_error(e.code(), "thread constructor failed");
  }
}

// ---- clock and presentation -------------------------------------------------

std::int64_t MediaSource::clockUs() const { return clockAt(nowUs()); }

std::int64_t MediaSource::clockAt(std::int64_t steadyUs) const {
  // Paused or held, the clock is just its base. Otherwise a base of 2000000 with 400000 us since
  // the anchor at rate 0.5 gives 2200000.
  if (!playing_ || clockHold_) return clockBase_.load();
  // Never before the anchor: the clock does not run back past a seek.
  const auto elapsed = static_cast<double>(std::max<std::int64_t>(steadyUs - clockAnchor_.load(), 0));
  return clockBase_.load() + static_cast<std::int64_t>(rate_.load() * elapsed);
}

void MediaSource::setClock(std::int64_t us) {
  clockBase_ = us;
  clockAnchor_ = nowUs();
}

void MediaSource::releaseHold() {
  if (!clockHold_) return;
  // The anchor moves before the hold is lifted, so the time that opening or seeking took does not
  // count as played.
  clockAnchor_ = nowUs();
  clockHold_ = false;
}

std::shared_ptr<const VideoFrame> MediaSource::pick(std::int64_t tUs, bool* atEnd) {
  std::shared_ptr<const VideoFrame> result;
  {
    std::lock_guard lock(mutex_);
    const std::int64_t last = lastPresented_.load();
    // Drops pictures whose successor is due already, but keeps the last one: with 0, 40000 and
    // 80000 queued and tUs at 85000, only 80000 stays. A dropped picture counts as passed over
    // unless it was the one on show.
    while (video_.size() > 1 && video_[1].timeUs <= tUs) {
      if (playing_ && video_.front().timeUs != last) ++passedOver_;
      video_.pop_front();
    }
    if (!video_.empty()) {
      const QueuedPicture& first = video_.front();
      // While playing, a picture more than 15 ms ahead waits. When paused, or when none was shown
      // since the open, it goes out at once, so a seek in a paused file still shows its picture.
      const bool early = tUs + 15000 < first.timeUs && last != kNoTime && playing_;
      if (!early && first.timeUs != last) {
        result = first.frame;
        lastPresented_ = first.timeUs;
      }
    }
    if (atEnd)
      *atEnd = video_.empty() || (video_.size() == 1 && video_[0].timeUs <= tUs &&
                                  video_[0].timeUs == lastPresented_.load());
  }
  if (result) wake();
  return result;
}

std::shared_ptr<const VideoFrame> MediaSource::popLive() {
  std::lock_guard lock(mutex_);
  // Compares arrivals with every 120 calls, empty ones included. More than 144 pushed meanwhile
  // means the stream runs faster than it is taken, and the queue is then trimmed to 1 instead of
  // the configured depth.
  if (++livePopped_ % 120 == 0) {
    liveBehind_ = 120 * 1.2 < livePushed_;
    livePopped_ = 0;
    livePushed_ = 0;
  }
  if (liveQueue_.empty()) return nullptr;
  const std::size_t keep = liveBehind_ ? 1 : static_cast<std::size_t>(streamQueueDepth());
  while (liveQueue_.size() > keep) {
    liveQueue_.pop_front();
    // Only drops made to hold the normal depth are counted, not those of a stream known to be too
    // fast.
    if (!liveBehind_) ++passedOver_;
  }
  std::shared_ptr<const VideoFrame> frame = std::move(liveQueue_.front());
  liveQueue_.pop_front();
  return frame;
}

void MediaSource::update(double, const InputState& input) {
  loop_ = input.loop;
  markIn_ = input.markIn;
  markOut_ = input.markOut;
  if (options_.live) {
    if (!options_.queued) return;
    if (clockSource) {
      std::lock_guard lock(mutex_);
      liveQueue_.clear();
      return;
    }
    if (auto frame = popLive()) feed->setLatest(std::move(frame));
    return;
  }
  // Must come before the clock is read below, since it may shift both the clock base and the
  // queued times.
  followLoop();
  bool atEnd = false;
  // The picture due at this frame's slot, not at the moment the frame runs:
  // a late frame must not pass over a picture the next one then repeats.
  const std::int64_t slotUs = nowUs() - slotLateUs.load(std::memory_order_relaxed);
  if (auto frame = pick(clockAt(slotUs), &atEnd)) {
    publish(std::move(frame));
  } else if (atEnd && playing_ && !endOfMedia_) {
    // The slot repeats the picture before: the next one is not decoded yet.
    ++decoderLateSlots_;
  }

  if (!warned_ && playing_ && input.fps > 0) {
    const double now = static_cast<double>(nowUs()) / 1000.0;
    // A window older than 10 s was not kept up, for instance through a pause, and is started
    // afresh.
    if (windowStartMs_ < 0 || now - windowStartMs_ > 10000) {
      windowStartMs_ = now;
      windowPassedOver_ = passedOver_;
    }
    const double window = now - windowStartMs_;
    if (window >= 5000) {
      const std::int64_t d = passedOver_ - windowPassedOver_;
      const double expected = input.fps * window / 1000.0 * rate_.load();
      // Warns at 10 or more pictures that also exceed 5 percent of those expected: at 50 fps and
      // rate 1, a 5 s window expects 250, so 13 are needed. warned_ limits this to one warning per
      // source.
      if (d > 9 && expected * 0.05 < static_cast<double>(d)) {
        qWarning().noquote()
            << QStringLiteral("Video %1: decoding falls behind, %2 of %3 pictures passed over in %4 s (%5)")
                   .arg(QString::fromStdString(input.title))
                   .arg(d)
                   .arg(static_cast<std::int64_t>(expected))
                   .arg(window / 1000.0, 0, 'f', 0)
                   .arg(QString::fromStdString(decoderText()));
        warned_ = true;
      }
      windowStartMs_ = now;
      windowPassedOver_ = passedOver_;
    }
  }
  wake();

  if (!playing_) return;
  const double markOut = markOut_.load();
  const bool atMarkOut = markOut > 0 && markOut <= static_cast<double>(clockUs()) / 1000.0;
  // Goes on only when the decoder has finished and the last picture was shown, or when the clock
  // reached the mark-out.
  if (!(endOfMedia_ && atEnd) && !atMarkOut) return;
  if (loop_ && loopRestarts_) {
    seek(std::max(markIn_.load(), 0.0));
    return;
  }
  signalEnded();
}

// ---- a loop's passes ------------------------------------------------------------

bool MediaSource::beginPass(std::int64_t startUs, std::int64_t generation) {
  std::lock_guard lock(mutex_);
  // Checked under the mutex, so a seek cannot slip in between the check and the push.
  if (generation != generation_ || !loop_) return false;
  // Converts decode-thread time to queue time; the two differ by the passes already played.
  const std::int64_t start = startUs - passShift_;
  passStarts_.push_back(start);
  // Sound of the ending pass past its last picture would delay the next one.
  const int channels = ringChannels_.load();
  while (!audio_.empty() && audio_.back().timeUs >= start) audio_.pop_back();
  if (!audio_.empty() && channels > 0) {
    AudioChunk& last = audio_.back();
    // Cuts the chunk that crosses the boundary: one starting 10000 us before it keeps 480 frames.
    const std::int64_t keep = (start - last.timeUs) * kAudioRate / 1000000;
    if (keep < framesOf(last, channels)) last.samples.resize(static_cast<std::size_t>(keep * channels));
  }
  return true;
}

void MediaSource::clearPasses() {
  passStarts_.clear();
  passShift_ = 0;
  cutAtUs_ = kNoTime;
  passCut_ = false;
}

void MediaSource::followLoop() {
  bool cut = false;
  {
    // pullMutex is taken before mutex_; code that needs both has to keep this order.
    std::lock_guard pullLock(feed->pullMutex);
    std::lock_guard lock(mutex_);
    if (passStarts_.empty()) return;
    if (!loop_) {
      // Looping was switched off while the next pass is queued: the file
      // ends where this pass ends.
      const std::int64_t end = passStarts_.front();
      while (!video_.empty() && video_.back().timeUs >= end) video_.pop_back();
      while (!audio_.empty() && audio_.back().timeUs >= end) audio_.pop_back();
      passStarts_.clear();
      // Whatever of the cut pass the decode thread still delivers is refused by queuePicture and
      // queueAudioChunk through this time.
      cutAtUs_ = end;
      passCut_ = true;
      cut = true;
    } else {
      // The clock passed the start of the next pass: times become the
      // file's again.
      while (!passStarts_.empty() && clockUs() >= passStarts_.front()) {
        // Clock, queues, later starts and lastPresented_ move together, or comparisons between
        // them would break. With a pass starting at 10000000, a clock of 10020000 becomes 20000
        // and a picture at 10040000 becomes 40000; passShift_ makes later arrivals follow.
        const std::int64_t shift = passStarts_.front();
        passStarts_.pop_front();
        clockBase_ -= shift;
        for (QueuedPicture& p : video_) p.timeUs -= shift;
        for (AudioChunk& c : audio_) c.timeUs -= shift;
        for (std::int64_t& start : passStarts_) start -= shift;
        if (lastPresented_ != kNoTime) lastPresented_ -= shift;
        passShift_ += shift;
      }
    }
  }
  if (cut) wake();
}

void MediaSource::signalEnded() {
  // Ends once until play, seek or openUrl clears the flag.
  if (endedSignalled_.exchange(true)) return;
  const auto end = static_cast<std::int64_t>(duration_.load() * 1000.0);
  // Settled before playing_ goes false, and capped at the duration if that is known, because the
  // clock may have run past it.
  clockBase_ = end > 0 ? std::min(clockUs(), end) : clockUs();
  playing_ = false;
  if (endedAction)
    endedAction();
  else if (onCompleted)
    onCompleted();
}

// ---- hand-over from the decode thread -----------------------------------------

void MediaSource::queuePicture(std::shared_ptr<const VideoFrame> frame, std::int64_t timeUs,
                               std::int64_t generation) {
  {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;
    if (timeUs != kNoTime) {
      timeUs -= passShift_;
      if (cutAtUs_ != kNoTime && timeUs >= cutAtUs_) return;
    }
    // A picture without a time goes one frame interval after the last queued one. With an empty
    // queue it takes the seek target, or 0 if there is none, as kNoTime is the smallest value.
    if (timeUs == kNoTime) {
      if (!video_.empty())
        timeUs = video_.back().timeUs + frameIntervalUs_.load();
      else
        timeUs = std::max<std::int64_t>(seekTarget_.load(), 0);
    }
    video_.push_back({std::move(frame), timeUs});
    seekTarget_ = kNoTime;
  }
  // The first picture after an open or seek starts the clock; later calls find no hold and return.
  releaseHold();
}

bool MediaSource::passOver(std::int64_t timeUs, std::int64_t generation) {
  // A standing clock makes nothing late.
  if (timeUs == kNoTime || !playing_ || clockHold_) {
    decodingBehind_ = false;
    return false;
  }
  std::lock_guard lock(mutex_);
  if (generation != generation_) return false;
  const std::int64_t interval = frameIntervalUs_.load();
  // At an interval of 40000 us, a picture at 1000000 is late once the clock reads 1080000.
  const bool late = timeUs - passShift_ + 2 * interval <= clockUs();
  // 250000 / 40000 gives 6, so after six passed over in a row the seventh is let through. The
  // inner max avoids dividing by zero.
  const std::int64_t inQuarterSecond = std::max<std::int64_t>(1, 250000 / std::max<std::int64_t>(interval, 1));
  if (!late || lateRun_ >= inQuarterSecond) {
    lateRun_ = 0;
    decodingBehind_ = late;
    return false;
  }
  ++lateRun_;
  ++passedOver_;
  decodingBehind_ = true;
  return true;
}

void MediaSource::queueLive(std::shared_ptr<const VideoFrame> frame) {
  std::lock_guard lock(mutex_);
  liveQueue_.push_back(std::move(frame));
  ++livePushed_;
  // Bounds the queue even when nothing takes pictures: the seventh pushes out the oldest.
  if (liveQueue_.size() > 6) {
    liveQueue_.pop_front();
    ++passedOver_;
  }
}

void MediaSource::queueAudioChunk(std::vector<float> samples, std::int64_t timeUs,
                                  std::int64_t generation) {
  const int channels = ringChannels_.load();
  if (channels <= 0 || samples.empty()) return;
  const auto frames = static_cast<std::int64_t>(samples.size()) / channels;
  if (options_.live) {
    if (auto ring = audioRing.load(); ring && ring->channels() == channels)
      ring->write(samples.data(), static_cast<std::size_t>(frames));
    return;
  }
  const std::int64_t target = seekTarget_.load();
  // Sound ending more than 40 ms before a pending seek target is dropped: for a target of 2000000,
  // a chunk ending at 1921333 goes, one ending at 1970000 stays.
  if (timeUs != kNoTime && target != kNoTime && timeUs + framesToUs(frames) < target - 40000)
    return;
  {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;
    if (timeUs != kNoTime) {
      timeUs -= passShift_;
      if (cutAtUs_ != kNoTime && timeUs >= cutAtUs_) return;
    }
    if (timeUs == kNoTime)
      timeUs = audio_.empty() ? clockBase_.load()
                              : audio_.back().timeUs + framesToUs(framesOf(audio_.back(), channels));
    audio_.push_back({std::move(samples), timeUs});
    // Without video no picture will arrive, so sound ends the seek and, below, starts the clock.
    if (!hasVideo) seekTarget_ = kNoTime;
  }
  if (!hasVideo) releaseHold();
}

void MediaSource::handOffAudio() {
  const std::shared_ptr<AudioRing> ring = audioRing.load();
  if (!ring) return;
  const int channels = ringChannels_.load();
  std::lock_guard lock(mutex_);
  const std::int64_t t = clockUs();
  auto endOf = [&](const AudioChunk& c) { return c.timeUs + framesToUs(framesOf(c, channels)); };
  // Sound is written only at normal speed. Otherwise chunks the clock has passed are discarded and
  // the rest stay queued.
  if (!playing_ || clockHold_ || std::abs(rate_.load() - 1.0) > 0.001) {
    while (!audio_.empty() && endOf(audio_.front()) < t) audio_.pop_front();
    return;
  }
  while (!audio_.empty()) {
    const AudioChunk& chunk = audio_.front();
    if (endOf(chunk) < t - 40000) {
      lateAudioFrames_ += framesOf(chunk, channels);
      audio_.pop_front();
      continue;
    }
    // Chunks are in time order, so one more than 120 ms ahead ends the round.
    if (chunk.timeUs > t + 120000) break;
    if (ring->queued() > 5760) break;
    const std::int64_t frames = framesOf(chunk, channels);
    // A chunk over 20 ms late loses its missed start: 30000 us late skips 1440 frames, so 608 of
    // 2048 are written. A smaller delay is written whole.
    const std::int64_t skip =
        chunk.timeUs < t - 20000 ? std::min(frames, (t - chunk.timeUs) * kAudioRate / 1000000) : 0;
    lateAudioFrames_ += skip;
    if (ring->channels() == channels && frames > skip)
      ring->write(chunk.samples.data() + skip * channels, static_cast<std::size_t>(frames - skip));
    audio_.pop_front();
  }
}

// Takes the mutex itself, so it must not be called with mutex_ held; the same goes for audioQueued
// and decoderText.
std::size_t MediaSource::videoQueued() {
  std::lock_guard lock(mutex_);
  return video_.size();
}

std::size_t MediaSource::audioQueued() {
  std::lock_guard lock(mutex_);
  return audio_.size();
}

std::string MediaSource::decoderText() {
  std::lock_guard lock(mutex_);
  return decoderText_;
}

}  // namespace brv
