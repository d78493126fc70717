/*
 * Pictures pass through a one-place slot from the client's thread to the encoder thread, which
 * scales them if needed, picks a bit rate, encodes, and sends the packets through the current
 * chain. Three mutexes guard separate state: trackMutex_ the chain and plan, slotMutex_ the
 * waiting picture, statsMutex_ the rate windows and encoder label. Key frame wishes from PLIs,
 * reopened encoders and pauses in sending meet in the flag keyWish_, which the loop serves when
 * the plan's gap allows. Stopping is final: a later attach starts no thread.
 */
#include "meetings/media/video_sender.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "meetings/media/bytes.h"
#include "meetings/media/clock.h"
#include "meetings/media/packetizer.h"
#include "meetings/media/rate_control.h"
#include "meetings/media/rtp.h"
#include "meetings/media/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace brv::media {

// Everything tied to one attach. It is held by shared_ptr so that the loop and rtcpIn can finish
// with the chain they copied while attach or stop replaces it.
struct VideoSender::Chain {
  SendTrack track;
  int payloadType = 96;
  bool h264 = false;
  SendExt ext;
  Vp8Packetizer vp8{static_cast<std::uint16_t>(random32() & 0x7FFF)};
  std::unique_ptr<RtpWriter> writer;
  std::shared_ptr<SendFeedback> feedback;
};

namespace {
// Draws until the value is neither zero nor the media SSRC, so the two streams can't share a
// number.
std::uint32_t otherSsrc(std::uint32_t ssrc) {
  std::uint32_t other = random32();
  while (other == ssrc || other == 0) other = random32();
  return other;
}
}  // namespace

// Setting the lowest bit keeps ssrc from being zero. rtxSsrc is derived from ssrc, so ssrc must
// stay declared first in the class.
VideoSender::VideoSender() : ssrc(random32() | 1u), rtxSsrc(otherSsrc(ssrc)) {}

VideoSender::~VideoSender() { stop(); }

void VideoSender::attach(SendTrack track, int payloadType, bool h264, SendExt ext) {
  h264_ = h264;
  auto chain = std::make_shared<Chain>();
  chain->track = std::move(track);
  chain->payloadType = payloadType;
  chain->h264 = h264;
  chain->ext = std::move(ext);
  chain->writer = std::make_unique<RtpWriter>(ssrc, payloadType, static_cast<std::uint16_t>(random32()));
  chain->feedback = std::make_shared<SendFeedback>(ssrc);
  std::shared_ptr<Chain> old;
  {
    std::lock_guard lock(trackMutex_);
    old = std::move(chain_);
    chain_ = std::move(chain);
  }
  // Runs outside trackMutex_, so a callback that calls back into the sender can't deadlock on it.
  // The new chain is already in place by then, and an exception from the old track doesn't stop
  // the attach.
  if (old && old->track.resetCallbacks) {
    try {
      old->track.resetCallbacks();
    } catch (...) {
    }
  }
  if (!thread_.joinable() && !stop_) thread_ = std::thread([this] { loop(); });
}

void VideoSender::setPlan(SenderPlan plan) {
  std::lock_guard lock(trackMutex_);
  plan_ = std::move(plan);
}

namespace {

// Drops the times older than a second before `nowUs`.
void keepLastSecond(std::deque<std::int64_t>& times, std::int64_t nowUs) {
  while (!times.empty() && times.front() <= nowUs - 1000000) times.pop_front();
}

}  // namespace

// The margin of 1.5 absorbs the jitter of counting whole pictures in a sliding second. With limit
// 30 and program 60, handed 20 and sent 19 blames the hand-in, while handed 30 and sent 20 blames
// the encoder. With program 24 and sent 24 the reachable rate is met, and the note names the
// program instead.
std::string sendRateNote(double sent, double handed, double program, int limit) {
  const double reachable = program > 0 ? std::min(double(limit), program) : double(limit);
  const auto n = [](double v) { return std::to_string(static_cast<int>(std::lround(v))); };
  if (sent + 1.5 < reachable) {
    if (handed + 1.5 < reachable)
      return "the return picture reaches the sender " + n(handed) + " times a second of " +
             n(reachable);
    return "the encoder keeps up with " + n(sent) + " of " + n(handed) + " pictures a second";
  }
  if (program > 0 && program + 1.5 < limit)
    return "the program draws " + n(program) + " frames a second, under the " + n(limit) + " asked";
  return {};
}

// After the call the caller holds the slot's former picture, whose buffer it can refill.
// programFps is read before the swap for that reason. A picture that is overwritten before
// encoding still counts as handed in.
void VideoSender::push(SendPicture& picture) {
  {
    std::lock_guard lock(statsMutex_);
    const std::int64_t now = nowUs();
    handedUs_.push_back(now);
    keepLastSecond(handedUs_, now);
    programFps_ = picture.programFps;
  }
  {
    std::lock_guard lock(slotMutex_);
    std::swap(picture, slot_);
    hasPicture_ = true;
  }
  slotCv_.notify_one();
}

void VideoSender::rtcpIn(const std::uint8_t* data, std::size_t len) {
  if (!data || len < 8) return;
  std::shared_ptr<SendFeedback> feedback;
  {
    std::lock_guard lock(trackMutex_);
    if (chain_) feedback = chain_->feedback;
  }
  walkRtcp(data, len, [&](const std::uint8_t* p, std::size_t size) {
    // Packet type 206 with format 1 is a PLI, and bytes 8 to 11 name the media SSRC it asks about,
    // hence the minimum of 12 bytes. PLIs for other streams are left out of the count.
    if (p[1] == 206 && (p[0] & 0x1F) == 1 && size >= 12 && rd32(p + 8) == ssrc) {
      keyWish_ = true;
      ++plis_;
    }
  });
  if (feedback) {
    const Message m{data, len, true};
    feedback->incoming(&m, 1);
  }
}

// The atomics are read one by one, so the counters may be a picture apart. The windows are trimmed
// here too, otherwise the rates would stay frozen once pictures stop coming. With nothing handed
// in for a second, the program's rate is 0 and there is no note.
SendStats VideoSender::stats() const {
  SendStats s;
  s.frames = frames_;
  s.bytes = bytes_;
  s.plis = plis_;
  s.width = width_;
  s.height = height_;
  s.kbps = kbps_;
  s.loss = loss_;
  std::lock_guard lock(statsMutex_);
  s.encoder = label_;
  const std::int64_t now = nowUs();
  keepLastSecond(handedUs_, now);
  keepLastSecond(sentUs_, now);
  s.handedFps = double(handedUs_.size());
  s.sentFps = double(sentUs_.size());
  s.programFps = handedUs_.empty() ? 0 : programFps_;
  if (!handedUs_.empty())
    s.rateNote = sendRateNote(s.sentFps, s.handedFps, s.programFps, fps.load());
  return s;
}

// Only the first call does the work; a second returns at once, even if the first is still joining.
// It must not be called on the encoder thread, which it joins.
void VideoSender::stop() {
  if (stop_.exchange(true)) return;
  slotCv_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::shared_ptr<Chain> chain;
  {
    std::lock_guard lock(trackMutex_);
    chain = std::move(chain_);
  }
  if (chain && chain->track.resetCallbacks) {
    try {
      chain->track.resetCallbacks();
    } catch (...) {
    }
  }
}

void VideoSender::sendEncoded(Chain& chain, const std::uint8_t* data, std::size_t size, std::uint32_t rtpTs) {
  const Payloads payloads = chain.h264 ? h264Payloads(data, size) : chain.vp8.fragment(data, size);
  auto packets = chain.writer->packets(payloads, rtpTs);
  const int w = width_, h = height_;
  // Built once per picture and added to each of its packets.
  const std::vector<std::uint8_t> layers =
      chain.ext.layersId >= 1 && w >= 2 && h >= 2 ? layersPayload(w, h, fps, kbps_) : std::vector<std::uint8_t>{};
  for (auto& p : packets) {
    // A one-byte-header RTP extension element carries 1 to 16 bytes, the range the MID and RID
    // checks keep.
    if (chain.ext.midId > 0 && !chain.ext.mid.empty() && chain.ext.mid.size() <= 16)
      addHeaderExtension(p, chain.ext.midId, std::vector<std::uint8_t>(chain.ext.mid.begin(), chain.ext.mid.end()));
    if (chain.ext.ridId > 0 && !chain.ext.rid.empty() && chain.ext.rid.size() <= 16)
      addHeaderExtension(p, chain.ext.ridId, std::vector<std::uint8_t>(chain.ext.rid.begin(), chain.ext.rid.end()));
    if (!layers.empty()) addHeaderExtension(p, chain.ext.layersId, layers);
    // A throwing track loses this packet only; the rest of the picture still goes out.
    try {
      if (chain.track.sendRtp) chain.track.sendRtp(p);
    } catch (...) {
    }
  }
}

void VideoSender::loop() {
  SenderPlan plan;
  {
    std::lock_guard lock(trackMutex_);
    // Copied once at thread start, so the encoder works from this plan for its whole life.
    plan = plan_;
  }
  VideoEncoder enc;
  RateControl rate(plan.loss);
  std::int64_t lastOpenUs = 0, lastForcedKeyUs = 0, firstTimeUs = -1, lastPts = -1;
  const std::uint32_t rtpBase = random32();
  std::string lastError;
  SendPicture work, scaled;
  int prevMax = -1;
  while (true) {
    {
      std::unique_lock lock(slotMutex_);
      // The 200 ms limit also bounds the delay should a stop notification fall between the test
      // and the wait.
      slotCv_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stop_.load() || hasPicture_; });
      if (stop_) break;
      if (!hasPicture_) continue;
      // Swapping sends the last used buffer back to the slot, from where the next push returns it
      // to the client. Buffers circulate instead of being allocated per picture.
      std::swap(work, slot_);
      hasPicture_ = false;
    }
    std::shared_ptr<Chain> chain;
    {
      std::lock_guard lock(trackMutex_);
      chain = chain_;
    }
    // A picture that can't be sent is dropped before encoding. The wish makes the first one after
    // the gap a key frame, since the far end has nothing recent to predict from.
    if (!chain || !sending || (chain->track.isOpen && !chain->track.isOpen()) || work.width < 16 || work.height < 16) {
      keyWish_ = true;
      continue;
    }
    SendPicture* pic = &work;
    // NV12 takes one and a half bytes per pixel: 640 by 360 needs 345600. A shorter buffer never
    // reaches the scaler.
    const std::size_t need = std::size_t(work.width) * work.height * 3 / 2;
    int sw = 0, sh = 0;
    if (work.data.size() >= need && scaledSize(work.width, work.height, maxPixels, &sw, &sh)) {
      scaled.data.resize(std::size_t(sw) * sh * 3 / 2);
      scaleNv12(work.data.data(), work.width, work.height, scaled.data.data(), sw, sh);
      scaled.width = sw;
      scaled.height = sh;
      scaled.timeUs = work.timeUs;
      pic = &scaled;
    }
    const std::int64_t now = nowUs();
    const int max = maxKbps;
    const int rateFps = fps;
    int loss = -1;
    const int target = rate.step(max, chain->feedback != nullptr, chain->feedback ? chain->feedback->reportUs.load() : 0,
                                 chain->feedback ? chain->feedback->fractionLost.load() : 0, now, &loss);
    if (loss >= 0) loss_ = loss;
    // When only the rate changed and the encoder can take it live, its context is updated in
    // place, which avoids a reopen and the key frame that comes with it.
    if (enc.ctx && enc.kbps != target && enc.width == pic->width && enc.height == pic->height &&
        enc.fps == rateFps && !enc.reopenForBitrate) {
      enc.ctx->bit_rate = static_cast<std::int64_t>(target) * 1000;
      enc.ctx->rc_max_rate = enc.ctx->bit_rate;
      // libx264 reads its rate and buffer again on the next picture; a rate
      // floor would turn on its filler.
      if (enc.label.rfind("libx264", 0) != 0) enc.ctx->rc_min_rate = enc.ctx->bit_rate;
      enc.ctx->rc_buffer_size = rateBufferBits(target);
      enc.kbps = target;
      kbps_ = target;
    }
    bool rateDiffers = enc.ctx && enc.kbps != target;
    // Reopening is costly, so while the maximum is unchanged a rate step must exceed 15 percent or
    // reach the maximum, and 3 seconds must have passed since the last open. From 1000 kbps, 900
    // is ignored and 800 counts. A changed maximum reopens at once.
    if (rateDiffers && max == prevMax) {
      const bool counts = target == max || std::abs(enc.kbps - target) * 100 > enc.kbps * 15;
      rateDiffers = counts && now - lastOpenUs > 3000000;
    }
    prevMax = max;
    if (!enc.ctx || enc.width != pic->width || enc.height != pic->height || enc.fps != rateFps || rateDiffers) {
      std::string error;
      lastOpenUs = now;
      if (!enc.open(h264_, pic->width, pic->height, rateFps, target, &error, plan.encoder)) {
        if (error != lastError) {
          qWarning().noquote() << QString::fromStdString(plan.logPrefix) << QString::fromStdString(error);
          lastError = error;
        }
        continue;
      }
      {
        std::lock_guard lock(statsMutex_);
        label_ = enc.label;
      }
      width_ = enc.width;
      height_ = enc.height;
      kbps_ = enc.kbps;
      // A new encoder has no reference pictures, so it starts with a key frame. firstTimeUs is
      // kept, so RTP time runs on across the reopen.
      keyWish_ = true;
      lastPts = -1;
    }
    if (firstTimeUs < 0) firstTimeUs = pic->timeUs;
    // Converts microseconds to the 90 kHz RTP video clock: 33333 becomes 2999. A repeated or
    // earlier capture time is moved to one past the last, because the encoder needs rising
    // timestamps.
    std::int64_t pts = (pic->timeUs - firstTimeUs) * 9 / 100;
    if (pts <= lastPts) pts = lastPts + 1;
    // The encoder may still hold a reference to the last picture's buffers; this gives the frame
    // its own before they are overwritten.
    if (av_frame_make_writable(enc.frame) < 0) continue;
    if (pic->data.size() < std::size_t(pic->width) * pic->height * 3 / 2) continue;
    lastPts = pts;
    const int w = pic->width, h = pic->height;
    // Copied row by row because the encoder's line size may be wider than the picture.
    for (int y = 0; y < h; ++y)
      std::memcpy(enc.frame->data[0] + std::size_t(y) * enc.frame->linesize[0], pic->data.data() + std::size_t(y) * w, w);
    const std::uint8_t* uv = pic->data.data() + std::size_t(w) * h;
    for (int y = 0; y < h / 2; ++y) {
      const std::uint8_t* row = uv + std::size_t(y) * w;
      if (enc.nv12) {
        std::memcpy(enc.frame->data[1] + std::size_t(y) * enc.frame->linesize[1], row, w);
      } else {
        std::uint8_t* cb = enc.frame->data[1] + std::size_t(y) * enc.frame->linesize[1];
        std::uint8_t* cr = enc.frame->data[2] + std::size_t(y) * enc.frame->linesize[2];
        // Splits interleaved chroma into two planes: Cb0 Cr0 Cb1 Cr1 becomes Cb0 Cb1 and Cr0 Cr1.
        for (int x = 0; x < std::max(1, w / 2); ++x) {
          cb[x] = row[2 * x];
          cr[x] = row[2 * x + 1];
        }
      }
    }
    enc.frame->pts = pts;
    // The frame is reused, so a forced key type from the previous picture must be cleared.
    enc.frame->pict_type = AV_PICTURE_TYPE_NONE;
    // A wish inside the gap stays set and is served later. With a 500 ms gap, one made 200 ms
    // after a forced key frame waits another 300 ms.
    if (keyWish_ && (lastForcedKeyUs == 0 || now - lastForcedKeyUs >= plan.keyGapUs)) {
      keyWish_ = false;
      lastForcedKeyUs = now;
      enc.frame->pict_type = AV_PICTURE_TYPE_I;
    }
    if (avcodec_send_frame(enc.ctx, enc.frame) < 0) {
      enc.close();
      continue;
    }
    // One picture in may give no packet or several out, so the encoder is drained each time. The
    // unsigned sum wraps at 32 bits, as RTP timestamps do.
    while (avcodec_receive_packet(enc.ctx, enc.packet) == 0) {
      sendEncoded(*chain, enc.packet->data, static_cast<std::size_t>(enc.packet->size),
                  rtpBase + static_cast<std::uint32_t>(enc.packet->pts));
      ++frames_;
      bytes_ += enc.packet->size;
      {
        std::lock_guard lock(statsMutex_);
        const std::int64_t at = nowUs();
        sentUs_.push_back(at);
        keepLastSecond(sentUs_, at);
      }
      av_packet_unref(enc.packet);
    }
  }
}

}  // namespace brv::media
