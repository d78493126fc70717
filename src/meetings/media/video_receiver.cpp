/*
 * Turns received RTP packets into pictures delivered to a callback at their display time. The
 * receiving call stamps and queues each packet; a decode thread repairs, reorders, assembles and
 * decodes them; a play thread waits until a picture is due, converts it and delivers it. The
 * packet queue, the pending pictures and the configuration each have their own mutex, and the
 * caller's functions are run outside them. A binding number marks the target a picture was decoded
 * for, so pictures from before a retarget are dropped. After a damaged picture, a codec change or
 * a pause, decoding resumes only at a key frame.
 */
#include "meetings/media/video_receiver.h"

#include <QString>
#include <QDebug>
#include <bitset>
#include <cstdio>
#include <cstdlib>

#include "meetings/media/clock.h"
#include "meetings/media/depacketizer.h"
#include "meetings/media/picture_decoder.h"
#include "meetings/media/reorder_buffer.h"
#include "meetings/media/rtp.h"
#include "sources/media/frame_conv.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace brv::media {

namespace {

constexpr std::size_t kQueueBound = 4000;
constexpr std::size_t kPendingBound = 30;

bool dumpPackets() {
  static const bool on = std::getenv("BRV_TELEMOST_DUMP") != nullptr;
  return on;
}

}  // namespace

// Everything the decode thread owns.
class VideoReceiver::DecodeState {
 public:
  explicit DecodeState(VideoReceiver& r) : r_(r) {}

  void run() {
    std::int64_t prev = nowUs();
    reorder_.decay(prev);
    while (true) {
      std::deque<Packet> batch;
      {
        std::unique_lock lock(r_.queueMutex_);
        // An open gap needs a check every 5 ms even when no packet comes. The timeout also bounds
        // how late a stop or a new binding is seen, as both are set without this lock.
        const auto wait = std::chrono::milliseconds(reorder_.gapOpen() ? 5 : 100);
        r_.queueCv_.wait_for(lock, wait, [&] {
          return r_.stopped_.load() || !r_.queue_.empty() || r_.binding_.load() != localBinding_;
        });
        batch.swap(r_.queue_);
      }
      if (r_.stopped_) return;
      if (r_.binding_.load() != localBinding_) restart();
      {
        std::lock_guard lock(r_.configMutex_);
        map_ = r_.map_;
      }
      const std::int64_t now = nowUs();
      reorder_.decay(now);
      for (Packet& p : batch) packet(p);
      // The batch is released by arrival times; this call with the current time lets a gap expire
      // when nothing arrives.
      reorder_.release(now, [&](std::vector<std::uint8_t>& bytes) { handOver(bytes); });
      // While a key frame is missing, one is asked for about once a second, even if a recent
      // request would otherwise hold it back.
      if (waitingForKeyframe_ && r_.active_ && r_.accepted_ > 0 && now - lastForcedKeyframeUs_ > 1000000) {
        r_.requestKeyframe(true);
        lastForcedKeyframeUs_ = now;
      }
      // Pictures are skipped while inactive, so the decoder's references go stale and the stream
      // can resume only at a key frame.
      if (!r_.active_ && !waitingForKeyframe_) {
        waitingForKeyframe_ = true;
        assembly_.clear();
      }
    }
  }

 private:
  void restart() {
    localBinding_ = r_.binding_.load();
    reorder_.clear();
    assembly_.clear();
    decoder_.flush();
    waitingForKeyframe_ = true;
    haveMediaTime_ = false;
    clock_.clear();
    lastForcedKeyframeUs_ = 0;
    refused_ = false;
  }

  void packet(Packet& p) {
    auto rtp = parseRtp(p.bytes.data(), p.bytes.size());
    if (!rtp) return;
    std::vector<std::uint8_t> repaired;
    // A retransmission is turned back into the packet it repeats, then parsed again because its
    // bytes have changed. It skips the SSRC check below, which covers media packets only.
    if (map_.rtx.count(rtp->payloadType)) {
      if (!repairRtx(p.bytes.data(), *rtp, map_.rtx, repaired)) return;
      ++r_.rtx_;
      p.bytes.swap(repaired);
      rtp = parseRtp(p.bytes.data(), p.bytes.size());
      if (!rtp) return;
    } else {
      if (!map_.codecs.count(rtp->payloadType)) return;
      // A new SSRC numbers its packets independently, so packets held from the old one cannot be
      // ordered with them. 0 means none has been seen yet.
      if (currentSsrc_ != 0 && rtp->ssrc != currentSsrc_) {
        reorder_.clear();
        assembly_.clear();
        waitingForKeyframe_ = true;
        refused_ = false;
      }
      currentSsrc_ = rtp->ssrc;
    }
    ++r_.packets_;
    ++r_.accepted_;
    r_.bytes_ += rtp->payloadSize;
    // Must run before the insert, which takes the bytes away.
    trace(*rtp, p.bytes.data());
    bool recovered = false;
    const std::uint16_t seq = rtp->seq;
    if (reorder_.insert(seq, std::move(p.bytes), p.arrivalUs, &recovered) == ReorderBuffer::Intake::Accepted &&
        recovered)
      ++r_.recovered_;
    reorder_.release(p.arrivalUs, [&](std::vector<std::uint8_t>& bytes) { handOver(bytes); });
  }

  void trace(const RtpPacket& rtp, const std::uint8_t* data) {
    if (!dumpPackets() || rtp.payloadSize < 4 || r_.packets_ > 399) return;
    const std::uint8_t* pl = data + rtp.payloadOffset;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02x %02x %02x", pl[1], pl[2], pl[3]);
    qInfo().noquote() << QString("RTP %1 pt=%2 seq=%3 ts=%4 m=%5 len=%6 d=%7 %8")
                             .arg(QString::fromStdString(r_.id))
                             .arg(rtp.payloadType)
                             .arg(rtp.seq)
                             .arg(rtp.timestamp)
                             .arg(rtp.marker ? 1 : 0)
                             .arg(rtp.payloadSize)
                             .arg(QString::fromStdString(std::bitset<8>(pl[0]).to_string()))
                             .arg(QString::fromLatin1(hex));
  }

  void handOver(std::vector<std::uint8_t>& bytes) {
    const auto rtp = parseRtp(bytes.data(), bytes.size());
    if (!rtp || refused_) return;
    // The type is looked up again: a repaired packet has not been checked against the codecs, and
    // the map may have changed while the packet was held.
    const auto codec = map_.codecs.find(rtp->payloadType);
    if (codec == map_.codecs.end()) return;
    if (!decoder_.isOpen() || decoder_.codec() != codec->second) {
      const bool opened = decoder_.open(codec->second);
      if (opened) {
        std::lock_guard lock(r_.statsMutex_);
        r_.codecName_ = codec->second;
      }
      // A newly opened decoder has no reference pictures, and pieces gathered for the old codec
      // are useless to it.
      waitingForKeyframe_ = true;
      assembly_.clear();
      if (!opened) {
        qWarning().noquote() << "Media: no decoder for" << QString::fromStdString(codec->second);
        return;
      }
    }
    depacketize(bytes.data(), *rtp, videoCodecOf(codec->second), assembly_,
                [&](const std::vector<std::vector<std::uint8_t>>& pieces, bool damaged, bool key,
                    std::uint32_t ts) { decode(pieces, damaged, key, ts); });
  }

  void decode(const std::vector<std::vector<std::uint8_t>>& pieces, bool damaged, bool key, std::uint32_t ts) {
    // Media time counts 90 kHz ticks from the first picture and advances for dropped pictures too.
    // The signed 32-bit difference survives a timestamp wrap: 10 after 4294967290 is 16 ticks.
    if (!haveMediaTime_) {
      mediaTime_ = 0;
      haveMediaTime_ = true;
    } else {
      mediaTime_ += static_cast<std::int32_t>(ts - lastTs_);
    }
    lastTs_ = ts;
    if (damaged) {
      ++r_.damaged_;
      // Later pictures may refer to the damaged one, so they are skipped until a key frame.
      waitingForKeyframe_ = true;
      r_.requestKeyframe(false);
      return;
    }
    if (!decoder_.isOpen() || pieces.empty() || !r_.active_ || (!key && waitingForKeyframe_)) return;
    // Ticks to microseconds: 3000 ticks become 33333 us.
    const std::int64_t pts = mediaTime_ * 100 / 9;
    PictureDecoder::Result result = decoder_.decode(pieces, key, pts);
    if (result.errorFlags) r_.requestKeyframe(false);
    if (result.sendFailed) {
      waitingForKeyframe_ = true;
      decoder_.flush();
      r_.requestKeyframe(false);
      return;
    }
    // Cleared only after the decoder has taken the key frame; a failed send keeps the wait.
    if (key) waitingForKeyframe_ = false;
    if (!result.picture) return;
    if (result.picture->width > kMaxWidth || result.picture->height > kMaxHeight) {
      qWarning().noquote() << QString("Media: %1: a picture of %2x%3 is larger than %4x%5; the stream is dropped")
                                  .arg(QString::fromStdString(r_.id))
                                  .arg(result.picture->width)
                                  .arg(result.picture->height)
                                  .arg(kMaxWidth)
                                  .arg(kMaxHeight);
      av_frame_free(&result.picture);
      // Later packets are ignored until a new binding or a new SSRC clears this.
      refused_ = true;
      decoder_.flush();
      return;
    }
    ++r_.frames_;
    r_.width_ = static_cast<std::uint32_t>(result.picture->width);
    r_.height_ = static_cast<std::uint32_t>(result.picture->height);
    result.picture->pts = pts;
    r_.schedule(result.picture, clock_.displayTime(pts, nowUs()), localBinding_);
  }

  VideoReceiver& r_;
  std::uint64_t localBinding_ = 0;
  CodecMap map_;
  std::uint32_t currentSsrc_ = 0;
  ReorderBuffer reorder_;
  FrameAssembly assembly_;
  PictureDecoder decoder_;
  bool waitingForKeyframe_ = true;
  bool haveMediaTime_ = false;
  std::int64_t mediaTime_ = 0;
  std::uint32_t lastTs_ = 0;
  PlayoutClock clock_;
  std::int64_t lastForcedKeyframeUs_ = 0;
  bool refused_ = false;  // the stream sent a picture over the size bound
};

VideoReceiver::VideoReceiver(std::string id_, FrameCallback callback)
    : id(std::move(id_)), callback_(std::move(callback)) {
  // The threads use the other members at once, so they are started in the body, when those members
  // exist.
  decodeThread_ = std::thread([this] { decodeLoop(); });
  playThread_ = std::thread([this] { playLoop(); });
}

VideoReceiver::~VideoReceiver() { stop(); }

std::shared_ptr<RecvFeedback> VideoReceiver::attachTrack(TrackLink link, CodecMap map) {
  auto feedback = std::make_shared<RecvFeedback>(map, true);
  TrackLink old;
  {
    std::lock_guard lock(configMutex_);
    old = std::move(link_);
    link_ = std::move(link);
    haveLink_ = true;
    feedback_ = feedback;
    // With no RTCP sender set, key frames are asked for through the link.
    sendRtcp_ = nullptr;
    map_ = std::move(map);
  }
  // Run outside the lock, since the old link's function may call back into this object.
  if (old.resetCallbacks) {
    try {
      old.resetCallbacks();
    } catch (...) {
    }
  }
  return feedback;
}

// Only queues the packet: the feedback handed out by `attachTrack` is run on the track's side,
// while `push` runs it itself.
void VideoReceiver::trackMessage(const std::uint8_t* data, std::size_t len) {
  if (stopped_) return;
  enqueue(data, len);
}

void VideoReceiver::feedMode(CodecMap map, RtcpSend sendRtcp) {
  auto feedback = std::make_shared<RecvFeedback>(map, true);
  std::lock_guard lock(configMutex_);
  feedback_ = std::move(feedback);
  sendRtcp_ = std::move(sendRtcp);
  map_ = std::move(map);
}

void VideoReceiver::push(const std::uint8_t* data, std::size_t len) {
  if (!data || len < 12 || stopped_) return;
  std::shared_ptr<RecvFeedback> feedback;
  RtcpSend send;
  {
    std::lock_guard lock(configMutex_);
    feedback = feedback_;
    send = sendRtcp_;
  }
  if (feedback && send) {
    const Message m{data, len, false};
    feedback->incoming(&m, 1, send);
  }
  enqueue(data, len);
}

void VideoReceiver::enqueue(const std::uint8_t* data, std::size_t len) {
  {
    std::lock_guard lock(queueMutex_);
    if (queue_.size() > kQueueBound) queue_.pop_front();
    // Stamped here, so the time spent in the queue does not count as network delay. The bytes are
    // copied because the caller keeps its buffer.
    queue_.push_back({nowUs(), std::vector<std::uint8_t>(data, data + len)});
  }
  queueCv_.notify_one();
}

// Pictures already waiting are freed here; one still being decoded carries the old binding, and
// the play loop drops it.
void VideoReceiver::retarget(std::uint64_t binding, bool active) {
  binding_ = binding;
  active_ = active;
  freePending();
  queueCv_.notify_one();
}

void VideoReceiver::setBitrate(unsigned bitsPerSecond) {
  std::function<void(unsigned)> request;
  {
    std::lock_guard lock(configMutex_);
    if (haveLink_) request = link_.requestBitrate;
  }
  if (!request) return;
  try {
    request(bitsPerSecond);
  } catch (...) {
  }
}

void VideoReceiver::requestKeyframe(bool force) {
  const std::int64_t now = nowUs();
  // Unforced requests are at least 300 ms apart. The time is noted before sending, so a failed
  // request also counts.
  if (!force && now - lastKeyframeUs_.load() <= 299999) return;
  lastKeyframeUs_ = now;
  std::shared_ptr<RecvFeedback> feedback;
  RtcpSend send;
  TrackLink link;
  {
    std::lock_guard lock(configMutex_);
    feedback = feedback_;
    send = sendRtcp_;
    if (haveLink_) link = link_;
  }
  bool sent = false;
  try {
    if (feedback && send) {
      sent = feedback->requestKeyframe(send);
    } else if (link.requestKeyframe && (!link.isOpen || link.isOpen())) {
      sent = link.requestKeyframe();
    }
  } catch (...) {
  }
  if (sent) ++plis_;
}

VideoReceiver::Stats VideoReceiver::stats() const {
  Stats s;
  s.packets = packets_;
  s.frames = frames_;
  s.shown = shown_;
  s.damaged = damaged_;
  s.plis = plis_;
  {
    std::lock_guard lock(configMutex_);
    s.nacks = feedback_ ? feedback_->nacked.load() : 0;
  }
  s.recovered = recovered_;
  s.rtx = rtx_;
  s.bytes = bytes_;
  s.width = width_;
  s.height = height_;
  std::lock_guard lock(statsMutex_);
  s.codec = codecName_;
  return s;
}

// The first call does the work and a repeated one returns at once. It must not be called from the
// frame callback, where the play thread would join itself. The threads are joined before the last
// pictures are freed, so none can be added afterwards.
void VideoReceiver::stop() {
  if (stopped_.exchange(true)) return;
  queueCv_.notify_all();
  frameCv_.notify_all();
  if (decodeThread_.joinable()) decodeThread_.join();
  if (playThread_.joinable()) playThread_.join();
  TrackLink link;
  {
    std::lock_guard lock(configMutex_);
    link = std::move(link_);
    haveLink_ = false;
  }
  if (link.resetCallbacks) {
    try {
      link.resetCallbacks();
    } catch (...) {
    }
  }
  freePending();
}

void VideoReceiver::decodeLoop() {
  DecodeState state(*this);
  state.run();
}

void VideoReceiver::schedule(AVFrame* picture, std::int64_t displayUs, std::uint64_t binding) {
  {
    std::lock_guard lock(frameMutex_);
    if (pending_.size() >= kPendingBound) {
      av_frame_free(&pending_.front().picture);
      pending_.pop_front();
    }
    // Keeps the list sorted by display time; equal times stay in the order they were scheduled.
    auto at = pending_.end();
    while (at != pending_.begin() && std::prev(at)->displayUs > displayUs) --at;
    pending_.insert(at, PendingFrame{displayUs, binding, picture});
  }
  frameCv_.notify_one();
}

void VideoReceiver::freePending() {
  std::lock_guard lock(frameMutex_);
  for (PendingFrame& f : pending_) av_frame_free(&f.picture);
  pending_.clear();
}

void VideoReceiver::playLoop() {
  FrameConv conv;
  while (!stopped_) {
    PendingFrame next{0, 0, nullptr};
    {
      std::unique_lock lock(frameMutex_);
      if (pending_.empty()) {
        frameCv_.wait_for(lock, std::chrono::milliseconds(100));
        continue;
      }
      const std::int64_t c = pending_.front().displayUs - nowUs();
      // A picture due within 1 ms is shown now. Waits are capped at 50 ms, and each one ends in a
      // fresh look at the front, since an earlier picture may have come in.
      if (c > 1000) {
        frameCv_.wait_for(lock, std::chrono::microseconds(std::min<std::int64_t>(c, 50000)));
        continue;
      }
      // Once off the list the picture belongs to this thread, so it is converted without the lock
      // and freed below whether shown or not.
      next = pending_.front();
      pending_.pop_front();
    }
    if (next.binding == binding_.load() && active_ && !stopped_) {
      std::shared_ptr<const VideoFrame> frame = conv.convert(next.picture);
      if (frame) {
        std::shared_ptr<VideoFrame> timed = std::const_pointer_cast<VideoFrame>(frame);
        timed->timeUs = next.picture->pts;
        ++shown_;
        if (callback_) callback_(id, next.binding, std::move(frame));
      }
    }
    av_frame_free(&next.picture);
  }
}

}  // namespace brv::media
