/*
 * Moves encoded packets from the session thread to one output. push fills queue_ under mutex_;
 * run, on the writer thread, opens the output and lets writeLoop take items out at their due time
 * for writeItem, which picks the packet to start from. finish and abort do not wait: they set
 * flags and deadlines that the loops and the I/O interrupt callback poll, so join comes after one
 * of them. The mutex also covers state and counters, and is released before a packet is written.
 */
#include "outputs/enc/sink.h"

#include <algorithm>
#include <chrono>

#include "app/thread_role.h"
#include "outputs/enc/clock.h"
#include "outputs/srt/srt_connection.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace brv::enc {

namespace {
constexpr std::int64_t kFinishUs = 3'000'000;
std::atomic<std::int64_t> gClockOffsetUs{0};
}  // namespace

void Sink::advanceClockForTesting(std::int64_t us) { gClockOffsetUs += us; }

std::int64_t Sink::clockUs() { return nowUs() + gClockOffsetUs.load(std::memory_order_relaxed); }

Sink::Sink(int id, const SinkSpec& setup, std::vector<StreamDesc> streams, int fpsNum, int fpsDen)
    : id_(id), setup_(setup), streams_(std::move(streams)), fpsNum_(fpsNum), fpsDen_(fpsDen) {
  for (const auto& s : streams_) hasVideo_ = hasVideo_ || s.isVideo;
}

// The writer thread must be gone before pending_ is freed, since no lock covers it.
Sink::~Sink() {
  abort();
  join();
  clearQueue();
  for (auto& item : pending_) freeItem(item);
  pending_.clear();
}

void Sink::freeItem(Item& item) { av_packet_free(&item.packet); }

// onError and onKeyframeNeeded are read by the new thread, so they have to be set before this
// call.
void Sink::start() {
  thread_ = std::thread([this] {
    setThreadRole(ThreadRole::Interactive, 0);
    run();
  });
}

void Sink::finish() {
  if (finishing_.exchange(true)) return;
  {
    std::lock_guard lock(mutex_);
    if (endedUs_ == 0) endedUs_ = clockUs();
  }
  // Only a network sink gets a time limit for draining, 3 s from here; a file writes its whole
  // queue however long that takes.
  if (setup_.network) finishDeadline_ = clockUs() + kFinishUs;
  cv_.notify_all();
}

void Sink::abort() {
  {
    std::lock_guard lock(mutex_);
    if (endedUs_ == 0 && startedUs_ != 0) endedUs_ = clockUs();
  }
  aborted_ = true;
  cv_.notify_all();
}

void Sink::join() {
  if (thread_.joinable()) thread_.join();
}

void Sink::clearQueue() {
  std::lock_guard lock(mutex_);
  for (auto& item : queue_) freeItem(item);
  queue_.clear();
}

bool Sink::interrupted() const {
  if (aborted_) return true;
  const std::int64_t now = clockUs();
  // A deadline of 0 means none is set. The write deadline covers a single write, or the teardown
  // after an error.
  const std::int64_t fd = finishDeadline_.load(), wd = writeDeadline_.load();
  return (fd > 0 && now > fd) || (wd > 0 && now > wd);
}

int Sink::interruptCb(void* opaque) { return static_cast<Sink*>(opaque)->interrupted() ? 1 : 0; }

void Sink::push(const AVPacket* packet, int streamIndex, int tbNum, int tbDen) {
  if (streamIndex < 0 || streamIndex >= static_cast<int>(streams_.size())) return;
  std::unique_lock lock(mutex_);
  if (finishing_ || done_ || aborted_) return;
  const bool video = isVideo(streamIndex);
  const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
  // After a drop or a reconnect, video can resume only at a keyframe, as later frames refer back
  // to it. Audio is skipped as well but not counted as dropped.
  if (waitKey_) {
    if (video && key) {
      waitKey_ = false;
    } else {
      if (video) dropped_ += 1;
      return;
    }
  }
  const std::int64_t now = clockUs();
  // Until a network output is open, a sink with video queues just the newest keyframe and what
  // followed it, so the stream starts near live. The latency limit below does not apply in this
  // phase.
  if (setup_.network && !running_) {
    if (video && key) {
      for (auto& item : queue_) freeItem(item);
      queue_.clear();
    } else if (hasVideo_ && queue_.empty()) {
      return;
    }
  } else if (setup_.maxLatencySeconds > 0 && !queue_.empty() &&
             now - static_cast<std::int64_t>(setup_.delaySeconds * 1e6) - queue_.front().queuedUs >
                 static_cast<std::int64_t>(setup_.maxLatencySeconds * 1e6)) {
    // The stream delay is allowed on top of the limit: with a delay of 5 s and a limit of 20 s,
    // the queue is dropped once its oldest packet is more than 25 s old. If the new packet is a
    // keyframe, it restarts the queue at once.
    for (auto& item : queue_) {
      if (isVideo(item.streamIndex)) dropped_ += 1;
      freeItem(item);
    }
    queue_.clear();
    if (!(video && key)) {
      // Only a sink that carries video waits for a keyframe; an audio-only
      // sink goes on with its next packet.
      if (hasVideo_) waitKey_ = true;
      if (video) dropped_ += 1;
      // This runs with mutex_ held, so the callback must not call push, stats or clearQueue on
      // this sink.
      if (hasVideo_ && onKeyframeNeeded) onKeyframeNeeded();
      if (hasVideo_) return;
    }
  }
  Item item;
  item.packet = av_packet_alloc();
  if (!item.packet || av_packet_ref(item.packet, packet) < 0) {
    av_packet_free(&item.packet);
    return;
  }
  item.streamIndex = streamIndex;
  item.timeBase = AVRational{tbNum, tbDen};
  item.queuedUs = now;
  item.key = key;
  queue_.push_back(item);
  lock.unlock();
  cv_.notify_one();
}

bool Sink::writeLoop(std::string* error) {
  const auto delayUs = static_cast<std::int64_t>(setup_.delaySeconds * 1e6);
  while (true) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      while (true) {
        if (aborted_) return true;
        const std::int64_t now = clockUs();
        if (!queue_.empty()) {
          // With a stream delay, a finishing network sink discards what it holds instead of
          // sending it early. Other sinks write the queue out without waiting for the due times.
          if (finishing_ && delayUs >= 1 && setup_.network) {
            for (auto& i : queue_) freeItem(i);
            queue_.clear();
            return true;
          }
          const std::int64_t due = queue_.front().queuedUs + delayUs;
          if (!finishing_ && now < due) {
            // The wait is capped at 100 ms because finish and abort set their flags without the
            // mutex, so their wake-up can fall between the checks above and the wait.
            cv_.wait_for(lock, std::chrono::microseconds(std::min<std::int64_t>(due - now, 100'000)));
            continue;
          }
          item = queue_.front();
          queue_.pop_front();
          break;
        }
        if (finishing_) return true;
        cv_.wait_for(lock, std::chrono::milliseconds(100));
      }
    }
    const bool ok = writeItem(item, error);
    freeItem(item);
    if (!ok) return false;
    // An expired finish deadline counts as a normal end, so run does not reconnect.
    if (interrupted()) return true;
  }
}

bool Sink::writeItem(Item& item, std::string* error) {
  if (started_) return writeRaw(item, error);
  const bool video = isVideo(item.streamIndex);
  if (hasVideo_ && !video) {
    // Audio ahead of the first keyframe is held, at most 401 packets with the oldest dropped
    // first, as some of it may belong after the keyframe's time.
    if (pending_.size() >= 401) {
      freeItem(pending_.front());
      pending_.pop_front();
    }
    pending_.push_back(item);
    // pending_ owns the packet now; the null pointer keeps writeLoop from freeing it.
    item.packet = nullptr;
    return true;
  }
  if (item.key || !hasVideo_) {
    started_ = true;
    // This time becomes the zero of the output. A keyframe with pts 90000 at 1/90000 gives 1000000
    // us; held audio at 1/48000 with pts 47000 (979167 us) is then dropped, while pts 48128
    // (1002667 us) is written.
    startUs_ = av_rescale_q(item.packet->pts, item.timeBase, AVRational{1, 1000000});
    bool ok = writeRaw(item, error);
    for (auto& p : pending_) {
      if (ok && av_rescale_q(p.packet->pts, p.timeBase, AVRational{1, 1000000}) >= startUs_) ok = writeRaw(p, error);
      freeItem(p);
    }
    pending_.clear();
    return ok;
  }
  std::lock_guard lock(mutex_);
  dropped_ += 1;
  return true;
}

SinkStats Sink::stats() {
  std::lock_guard lock(mutex_);
  const std::int64_t now = clockUs();
  if (rateTimeUs_ > 0) {
    // Rate samples lie at least 1 s apart: 1000000 bytes in 2 s give 4000 kbps. Calls in between
    // report the previous value.
    if (now - rateTimeUs_ >= 1'000'000) {
      kbps_ = static_cast<double>(bytes_ - rateBytes_) * 8 / (static_cast<double>(now - rateTimeUs_) / 1e6) / 1000;
      rateTimeUs_ = now;
      rateBytes_ = bytes_;
    }
  } else {
    rateTimeUs_ = now;
    rateBytes_ = bytes_;
  }
  SinkStats s;
  s.id = id_;
  s.tag = setup_.tag;
  s.label = setup_.label;
  s.target = setup_.target;
  const std::int64_t ws = writeStart_.load();
  s.state = (state_ == "Running" && ws >= 1 && now - ws >= kStalledUs) ? "Stalled" : state_;
  s.bytes = bytes_;
  s.dropped = dropped_;
  s.reconnects = reconnects_;
  s.connectedMs = connectedMs_;
  s.error = lastError_;
  s.kbps = kbps_;
  s.lossPct = lossPct_.load();
  s.rttMs = rttMs_.load();
  s.network = setup_.network;
  s.reached = reached_;
  s.listens = setup_.listens;
  if (startedUs_ != 0) {
    const std::int64_t end = judgedEndUs(now);
    std::int64_t undelivered = undeliveredUs_;
    if (undeliveredSinceUs_ != 0)
      undelivered += std::max<std::int64_t>(0, end - undeliveredSinceUs_);
    // A write held now counts once it is held for the stall time.
    if (ws >= 1 && end - ws >= kStalledUs && undeliveredSinceUs_ == 0) undelivered += end - ws;
    s.ranMs = static_cast<double>(std::max<std::int64_t>(0, end - startedUs_)) / 1000.0;
    s.undeliveredMs = static_cast<double>(std::min(undelivered, end - startedUs_)) / 1000.0;
  }
  return s;
}

std::int64_t Sink::judgedEndUs(std::int64_t now) const {
  return endedUs_ != 0 ? std::min(endedUs_, now) : now;
}

void Sink::undeliveredFrom(std::int64_t atUs) {
  if (undeliveredSinceUs_ == 0) undeliveredSinceUs_ = std::max<std::int64_t>(atUs, 1);
}

void Sink::deliveredAt(std::int64_t atUs) {
  if (undeliveredSinceUs_ == 0) return;
  // Time after the finish request is not counted: an interval open from 10 s, with the end asked
  // for at 12 s and delivery at 15 s, adds 2 s.
  const std::int64_t end = std::min(atUs, judgedEndUs(atUs));
  undeliveredUs_ += std::max<std::int64_t>(0, end - undeliveredSinceUs_);
  undeliveredSinceUs_ = 0;
}

bool Sink::waitSteps(int steps) {
  const std::int64_t deadline = clockUs() + static_cast<std::int64_t>(steps) * 50'000;
  std::unique_lock lock(mutex_);
  while (clockUs() < deadline) {
    if (aborted_ || finishing_) return false;
    cv_.wait_for(lock, std::chrono::milliseconds(50));
  }
  return !(aborted_ || finishing_);
}

void Sink::run() {
  {
    std::lock_guard lock(mutex_);
    startedUs_ = clockUs();
  }
  while (!aborted_) {
    int reconnects;
    {
      std::lock_guard lock(mutex_);
      reconnects = reconnects_;
      state_ = reconnects > 0 ? "Reconnecting" : "Connecting";
      // Until it is open its destination takes nothing.
      undeliveredFrom(clockUs());
    }
    std::string error;
    if (open(&error)) {
      {
        std::lock_guard lock(mutex_);
        state_ = "Running";
        reached_ = true;
        connectedMs_ = epochMs();
        running_ = true;
        deliveredAt(clockUs());
      }
      if (reconnects > 0 && onKeyframeNeeded) onKeyframeNeeded();
      const bool ok = writeLoop(&error);
      {
        std::lock_guard lock(mutex_);
        running_ = false;
      }
      if (ok) {
        close(true);
        break;
      }
      const bool quitting = aborted_ || finishing_;
      if (!quitting) {
        std::lock_guard lock(mutex_);
        lastError_ = error;
        state_ = setup_.reconnect ? "Reconnecting" : "Error";
      }
      // Closing can still try to send on the broken connection, so it gets at most 2 s before the
      // interrupt callback stops it.
      if (setup_.network) writeDeadline_ = clockUs() + 2'000'000;
      close(false);
      writeDeadline_ = 0;
      if (quitting) break;
      if (onError) onError(setup_.target + ": " + error, !setup_.reconnect);
      if (!setup_.reconnect || !waitSteps(40)) break;
    } else {
      close(false);
      if (aborted_ || finishing_) break;
      {
        std::lock_guard lock(mutex_);
        lastError_ = error;
        state_ = setup_.reconnect ? "Reconnecting" : "Error";
      }
      if (onError) onError(error, !setup_.reconnect);
      if (!setup_.reconnect || !waitSteps(60)) break;
    }
    std::lock_guard lock(mutex_);
    reconnects_ += 1;
    for (auto& item : queue_) freeItem(item);
    queue_.clear();
    // A sink without video has no keyframe to wait for.
    waitKey_ = hasVideo_;
  }
  if (fmt_) close(!aborted_);
  clearQueue();
  {
    std::lock_guard lock(mutex_);
    // Error stays as the final state, so stats still shows that the sink failed.
    if (state_ != "Error") state_ = "Stopped";
    // One that ended by itself (an error without reconnecting) is judged
    // until then.
    if (endedUs_ == 0) endedUs_ = clockUs();
  }
  // Set last, so that whoever sees done() return true finds the final state and end time already
  // stored.
  done_ = true;
}

}  // namespace brv::enc
