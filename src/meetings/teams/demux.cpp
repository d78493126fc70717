/*
 * Routes each incoming RTP packet by its SSRC to the video receiver of a slot or to the audio
 * receiver, and leaves other messages in the batch. Every packet also feeds the transport-wide
 * feedback, which is built at intervals and queued in RtcpPump together with packets from
 * queueRtcp(). The queue is sent when the track calls requestBitrate() on the pump. The
 * demultiplexer's state is behind one mutex, and after detach() no batch reaches the owner any
 * more.
 */
#include "meetings/media/audio_receiver.h"
#include "meetings/media/clock.h"
#include "meetings/media/twcc_feedback.h"
#include "meetings/media/video_receiver.h"
#include "meetings/teams/teams.h"
#include "meetings/rtc/track.h"

namespace brv::teams {

// `mutex` guards all the other fields. `owner` is null once detached.
struct Teams::Demux::State {
  std::mutex mutex;
  Teams* owner = nullptr;
  std::shared_ptr<rtc::Track> track;
  media::TwccFeedback feedback;
  std::int64_t lastFeedbackUs = 0;
  std::uint32_t mediaSsrc = 0;
};

Teams::Demux::Demux(Teams* owner)
    : pump(std::make_shared<RtcpPump>()), s_(std::make_unique<State>()) {
  s_->owner = owner;
}

Teams::Demux::~Demux() = default;

void Teams::Demux::detach() {
  {
    std::lock_guard lock(s_->mutex);
    s_->owner = nullptr;
  }
  std::lock_guard lock(s_->mutex);
  s_->track.reset();
}

// With onlyWhenNone a track that is already set wins and the new one is ignored.
void Teams::Demux::setTrack(std::shared_ptr<rtc::Track> track, bool onlyWhenNone) {
  std::lock_guard lock(s_->mutex);
  if (!onlyWhenNone || !s_->track) s_->track = std::move(track);
}

std::shared_ptr<rtc::Track> Teams::Demux::track() const {
  std::lock_guard lock(s_->mutex);
  return s_->track;
}

void Teams::Demux::queueRtcp(const std::vector<std::uint8_t>& packet) { pump->queue(packet); }

void Teams::Demux::incoming(rtc::message_vector& messages, const rtc::message_callback&) {
  incomingAt(messages, media::nowUs());
}

void Teams::Demux::incomingAt(rtc::message_vector& messages, std::int64_t now) {
  // Consumed messages are reset to null while looping; both exits must remove them so that no null
  // entry stays in the batch.
  const auto compactBatch = [&messages] {
    messages.erase(std::remove(messages.begin(), messages.end(), nullptr), messages.end());
  };
  for (rtc::message_ptr& m : messages) {
    // 12 bytes is the fixed RTP header; anything shorter could not be read up to the SSRC.
    if (!m || m->type != rtc::Message::Binary || m->size() < 12) continue;
    const auto* d = reinterpret_cast<const std::uint8_t*>(m->data());
    // The SSRC is big-endian in bytes 8 to 11: 00 00 01 02 reads as 258.
    const std::uint32_t ssrc =
        std::uint32_t(d[8]) << 24 | std::uint32_t(d[9]) << 16 | std::uint32_t(d[10]) << 8 | d[11];
    std::shared_ptr<media::VideoReceiver> video;
    std::shared_ptr<media::AudioReceiver> audio;
    {
      std::lock_guard lock(s_->mutex);
      if (!s_->owner) {
        compactBatch();
        return;
      }
      // Counted before the lookup, so packets that match no receiver are still reported as
      // arrived.
      s_->feedback.packet(d, m->size(), twccId, now);
      ++packets;
      Teams& owner = *s_->owner;
      // Lock order is the state's mutex first, then the owner's mediaMutex_. Taking them the other
      // way round elsewhere could deadlock.
      std::lock_guard media(owner.mediaMutex_);
      // An rtxSsrc of 0 means the slot has no retransmission stream; without that test a packet
      // with SSRC 0 would match it. A retransmission still records the slot's main SSRC for the
      // feedback.
      for (const VideoSlot& slot : owner.videoSlots_)
        if (slot.ssrc == ssrc || (slot.rtxSsrc != 0 && slot.rtxSsrc == ssrc)) {
          video = slot.receiver;
          s_->mediaSsrc = slot.ssrc;
          break;
        }
      if (!video && ssrc == owner.audioSsrc_) audio = owner.audioReceiver_;
      if (!video && !audio) ++unmatched;
    }
    // Runs with both locks released; the copied shared_ptr keeps the receiver alive even if its
    // slot is replaced meanwhile.
    if (video)
      video->push(d, m->size());
    else if (audio)
      audio->decode(d, m->size());
    m.reset();
  }
  compactBatch();
  std::shared_ptr<rtc::Track> track;
  {
    std::lock_guard lock(s_->mutex);
    track = s_->track;
    // At most one feedback attempt per 50 ms (times are in microseconds). The time is noted even
    // if nothing is built.
    if (now - s_->lastFeedbackUs >= 50000) {
      s_->lastFeedbackUs = now;
      std::vector<std::uint8_t> out;
      if (twccId >= 1 && s_->feedback.build(out, feedbackSsrc, s_->mediaSsrc))
        pump->queue(std::move(out));
    }
  }
  try {
    // The 0 is no bit rate: RtcpPump ignores the value and takes the call as the signal to send
    // its queue.
    if (track && pump->queued() > 0 && track->isOpen()) track->requestBitrate(0);
  } catch (...) {
  }
}

bool RtcpPump::queue(std::vector<std::uint8_t> packet) {
  std::lock_guard lock(mutex_);
  // A full queue refuses the new packet and keeps the older ones.
  if (queue_.size() >= 400) return false;
  queue_.push_back(std::move(packet));
  return true;
}

size_t RtcpPump::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool RtcpPump::requestBitrate(unsigned int, const rtc::message_callback& send) {
  std::vector<std::vector<std::uint8_t>> packets;
  {
    // Swapping empties the queue under the lock and lets `send` run without it; packets queued
    // meanwhile wait for the next call.
    std::lock_guard lock(mutex_);
    packets.swap(queue_);
  }
  for (const auto& p : packets)
    send(rtc::make_message(reinterpret_cast<const std::byte*>(p.data()), p.size(),
                           rtc::Message::Control));
  return true;
}

}  // namespace brv::teams
