/*
 * Splits each received batch: binary messages long enough to hold an SSRC are recorded for
 * feedback and handed to their receiver, and other messages stay in the batch. The same call then
 * builds feedback when it is due and empties the pump through `send`, so queued RTCP leaves only
 * while batches keep arriving.
 */
#include "meetings/jitsi/demux.h"

#include <cstdlib>

#include "meetings/media/audio_receiver.h"
#include "meetings/media/clock.h"
#include "meetings/media/video_receiver.h"
#include "meetings/jitsi/media_routes.h"

namespace brv::jitsi {

bool RtcpPump::queue(std::vector<std::uint8_t> packet) {
  std::lock_guard lock(mutex_);
  if (queue_.size() >= kMaxQueued) return false;
  queue_.push_back(std::move(packet));
  return true;
}

std::vector<std::vector<std::uint8_t>> RtcpPump::take() {
  std::vector<std::vector<std::uint8_t>> out;
  std::lock_guard lock(mutex_);
  out.swap(queue_);
  return out;
}

std::size_t RtcpPump::size() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

Demux::Demux(std::shared_ptr<MediaRoutes> routes, int twccId) : twccId_(twccId), routes_(std::move(routes)) {}

void Demux::detach() {
  std::lock_guard lock(mutex_);
  routes_.reset();
}

void Demux::incoming(rtc::message_vector& messages, const rtc::message_callback& send) {
  incoming(messages, send, media::nowUs());
}

void Demux::incoming(rtc::message_vector& messages, const rtc::message_callback& send, std::int64_t now) {
  static const bool noTwcc = std::getenv("BRV_JITSI_NO_TWCC") != nullptr;
  std::shared_ptr<MediaRoutes> routes;
  {
    std::lock_guard lock(mutex_);
    // The local copy keeps the routes alive until this batch ends, even if `detach()` runs
    // meanwhile on another thread.
    routes = routes_;
  }
  if (!routes) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    rtc::message_ptr& m = messages[i];
    // The SSRC sits in bytes 8 to 11, so a packet needs at least 12 bytes. Kept messages move to
    // the front; `kept` never passes `i`, so no unread message is overwritten.
    if (!m || m->type != rtc::Message::Binary || m->size() <= 11) {
      if (m) messages[kept++] = std::move(m);
      continue;
    }
    const auto* d = reinterpret_cast<const std::uint8_t*>(m->data());
    const std::uint32_t ssrc =
        (std::uint32_t(d[8]) << 24) | (std::uint32_t(d[9]) << 16) | (std::uint32_t(d[10]) << 8) | d[11];
    if (twccId_ > 0) twcc.packet(d, m->size(), twccId_, now);
    ++packets;
    const MediaRoutes::Target t = routes->route(ssrc);
    if (t.video) {
      {
        std::lock_guard lock(mutex_);
        mediaSsrc_ = t.mediaSsrc;
      }
      t.video->push(d, m->size());
    } else if (t.audio) {
      t.audio->decode(d, m->size());
    } else {
      ++unrouted;
    }
  }
  messages.resize(kept);

  std::vector<std::uint8_t> feedback;
  bool built = false;
  {
    std::lock_guard lock(mutex_);
    if (now - lastFeedbackUs_ > 49999) {
      // At most one feedback packet per 50 ms; the time advances even when `build` returns false.
      lastFeedbackUs_ = now;
      built = twcc.build(feedback, senderSsrc, mediaSsrc_);
    }
  }
  if (built && !noTwcc) pump->queue(std::move(feedback));
  if (!send || pump->size() == 0) return;
  for (std::vector<std::uint8_t>& p : pump->take()) {
    // A send that throws loses that packet only; the ones after it still go out.
    try {
      send(rtc::make_message(reinterpret_cast<const std::byte*>(p.data()), p.size(), rtc::Message::Control));
    } catch (...) {
    }
  }
}

}  // namespace brv::jitsi
