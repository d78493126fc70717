// The video half of an encoder session: choosing and opening the encoder,
// placing pictures on the picture clock's slots, converting and encoding them.
#include <algorithm>

#include "outputs/enc/clock.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/enc/frame_convert.h"
#include "outputs/enc/session.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace brv::enc {

namespace {

// Hands the entries the encoder's private settings know to them; the rest
// stay for avcodec_open2.
void applyPrivateOptions(AVCodecContext* ctx, AVDictionary** options) {
  if (!ctx->priv_data) return;
  AVDictionary* rest = nullptr;
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(*options, "", e, AV_DICT_IGNORE_SUFFIX))) {
    const bool known = av_opt_find(ctx->priv_data, e->key, nullptr, 0, 0) != nullptr;
    if (!known || av_opt_set(ctx->priv_data, e->key, e->value, 0) < 0) av_dict_set(&rest, e->key, e->value, 0);
  }
  av_dict_free(options);
  *options = rest;
}

}  // namespace

bool Session::configureVideo(AVCodecContext* ctx, const std::string& name, AVDictionary** options) {
  return brv::enc::configureVideo(ctx, name, options, video_, globalHeader_, hw_);
}

bool Session::openVideo(std::string* error) {
  std::vector<std::string> candidates;
  for (const auto& n : video_.encoders)
    if (avcodec_find_encoder_by_name(n.c_str()) && std::find(candidates.begin(), candidates.end(), n) == candidates.end())
      candidates.push_back(n);
  for (const auto& n : encoderCandidates(video_.codec, video_.hwEncoder))
    if (std::find(candidates.begin(), candidates.end(), n) == candidates.end()) candidates.push_back(n);
  if (candidates.empty()) {
    *error = "No " + video_.codec + " video encoder is available in this FFmpeg build";
    return false;
  }
  std::string lastError;
  for (const auto& name : candidates) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    AVCodecContext* ctx = nullptr;
    // Configures a fresh context and opens it; `relax` drops the NVENC
    // options some drivers refuse.
    auto attempt = [&](bool relax) {
      avcodec_free_context(&ctx);
      hw_.release();
      ctx = avcodec_alloc_context3(codec);
      AVDictionary* options = nullptr;
      const bool ok = configureVideo(ctx, name, &options);
      if (relax) {
        av_dict_set(&options, "spatial-aq", nullptr, 0);
        av_dict_set(&options, "multipass", nullptr, 0);
      }
      applyPrivateOptions(ctx, &options);
      const int r = ok ? avcodec_open2(ctx, codec, &options) : AVERROR(ENOSYS);
      av_dict_free(&options);
      return r;
    };
    int result = attempt(false);
    if (result < 0 && name.ends_with("_nvenc")) result = attempt(true);
    if (result >= 0) {
      const bool anyHardware =
          std::any_of(candidates.begin(), candidates.end(), [](const auto& n) { return isHardwareEncoder(n); });
      if (video_.hwEncoder && !lastError.empty() && !isHardwareEncoder(name) && anyHardware)
        reportError("no hardware " + video_.codec + " encoder available (" + lastError + "), encoding with " + name +
                        " on the CPU",
                    false, -1);
      videoCtx_ = ctx;
      clock_.setGop(ctx->gop_size);
      {
        std::lock_guard lock(statsMutex_);
        encoder_ = name;
      }
      frameFormat_ = ctx->pix_fmt;
      if (frameFormat_ == AV_PIX_FMT_VAAPI || frameFormat_ == AV_PIX_FMT_CUDA) frameFormat_ = AV_PIX_FMT_NV12;
      return true;
    }
    lastError = name + ": " + averr(result);
    avcodec_free_context(&ctx);
    hw_.release();
  }
  *error = "Unable to open the video encoder (" + lastError + ")";
  return false;
}

void Session::takePicture(const FramePtr& frame, std::int64_t arrivedUs) {
  if (!videoCtx_) return;
  if (frame) {
    if (!t0Set_) setOrigin(frame->timeUs);
    // Slots due before the picture came are filled first.
    clock_.tick(arrivedUs, slots_);
    clock_.picture(frame, arrivedUs, slots_);
  } else {
    clock_.tick(arrivedUs, slots_);
  }
  encodeSlots();
}

void Session::encodeSlots() {
  // An encoder slower than the output rate falls behind its slots. Those it
  // can no longer take in time are left out (the picture before lasts over
  // them, so the pictures keep the time of the sound) and counted as
  // dropped; the last slot of a round is always encoded, so the file ends
  // where its sound ends, and a stop finishes within a round.
  const double periodUs = 1e6 * video_.fpsDen / std::max(video_.fpsNum, 1);
  bool keyOwed = false;
  std::int64_t skipped = 0, repeats = 0, pictures = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (failed) break;
    const PictureClock::Slot& slot = slots_[i];
    const bool last = i + 1 == slots_.size();
    const auto slotUs = t0_ + static_cast<std::int64_t>(static_cast<double>(slot.pts) * periodUs);
    if (!last && nowUs() - slotUs > kMaxEncodeLagUs) {
      keyOwed = keyOwed || slot.keyframe;
      ++skipped;
      continue;
    }
    if (keyOwed) forceKeyframe = true;
    keyOwed = false;
    if (encodeSlot(slot)) ++pictures;
    if (slot.repeat) ++repeats;
    if (onPictureEncoded) onPictureEncoded(slot.pts);
  }
  slots_.clear();
  // The counts are of slots, so they add up to the file's length: each is
  // written (a new picture, or the one before again: duplicated) or left
  // out (dropped). A picture that never got a slot of its own shows as the
  // repeat that took its place. A slot left out loses no picture when the
  // next one written shows it.
  std::lock_guard lock(statsMutex_);
  dropped_ += skipped;
  duplicated_ += repeats;
  written_ += pictures;
}

AVFrame* Session::convertPicture(const FramePtr& frame) {
  const auto format = static_cast<AVPixelFormat>(frameFormat_);
  const int w = video_.width, h = video_.height;
  // A whole picture already in the encoder's format and size goes to it as
  // it is; the encoder copies it into its own pictures anyway.
  AVFrame* out = sharedFrame(frame, video_, format);
  bool usable = out != nullptr;
  if (!out) {
    if (!pool_)
      pool_ = av_buffer_pool_init(static_cast<size_t>(av_image_get_buffer_size(format, w, h, 64)),
                                  nullptr);
    out = av_frame_alloc();
    out->format = format;
    out->width = w;
    out->height = h;
    out->buf[0] = pool_ ? av_buffer_pool_get(pool_) : nullptr;
    usable = out->buf[0] != nullptr;
    if (usable) {
      av_image_fill_arrays(out->data, out->linesize, out->buf[0]->data, format, w, h, 64);
      usable =
          convertFrame(*frame, video_, videoCtx_->color_range == AVCOL_RANGE_JPEG, out, &scaler_);
    }
  }
  if (usable && hw_.vaapiFrames) {
    AVFrame* hwFrame = av_frame_alloc();
    usable = av_hwframe_get_buffer(hw_.vaapiFrames, hwFrame, 0) >= 0 && av_hwframe_transfer_data(hwFrame, out, 0) >= 0;
    av_frame_free(&out);
    out = hwFrame;
  }
  if (!usable) {
    av_frame_free(&out);
    return nullptr;
  }
  out->color_range = videoCtx_->color_range;
  out->color_primaries = AVCOL_PRI_BT709;
  out->color_trc = AVCOL_TRC_BT709;
  out->colorspace = AVCOL_SPC_BT709;
  return out;
}

bool Session::encodeSlot(const PictureClock::Slot& slot) {
  // A repeat sends the converted picture again; the pixels are shared.
  bool fresh = false;
  if (slot.frame != lastSource_ || !lastOut_) {
    av_frame_free(&lastOut_);
    fresh = slot.frame != lastSource_;
    lastSource_ = slot.frame;
    lastOut_ = convertPicture(slot.frame);
  }
  if (!lastOut_) return false;
  AVFrame* out = av_frame_clone(lastOut_);
  if (!out) return false;
  out->pts = slot.pts;
  out->pict_type = AV_PICTURE_TYPE_NONE;
  out->key_frame = 0;
  if (forceKeyframe.exchange(false) || slot.keyframe) {
    out->pict_type = AV_PICTURE_TYPE_I;
    out->key_frame = 1;
  }
  sendVideo(out);
  av_frame_free(&out);
  return fresh;
}

void Session::sendVideo(AVFrame* frame) {
  if (frame && video_.interlaced) {
    frame->interlaced_frame = 1;
    frame->top_field_first = 1;
  }
  AVPacket* pkt = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(videoCtx_, pkt) >= 0) {
      dispatch(pkt, 0, videoCtx_->time_base.num, videoCtx_->time_base.den);
      av_packet_unref(pkt);
    }
  };
  int r = avcodec_send_frame(videoCtx_, frame);
  if (r == AVERROR(EAGAIN)) {
    drain();
    r = avcodec_send_frame(videoCtx_, frame);
  }
  drain();
  av_packet_free(&pkt);
  if (frame && r < 0 && r != AVERROR_EOF && r != AVERROR(EAGAIN)) fail("Video encoder error: " + averr(r));
}

}  // namespace brv::enc
