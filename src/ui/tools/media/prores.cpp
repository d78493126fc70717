/*
 * Converts a file to a MOV with ProRes video and PCM sound. The encoders are opened first, then
 * the staged output file and its header, since the header needs the encoders' parameters. Each
 * packet read goes to its decoder; the frames pass through the scaler or the resampler into the
 * shared writer, which encodes and muxes them. At the end decoders, resampler and encoders are
 * flushed in that order, the trailer is written, and the file is closed and renamed onto the
 * target.
 */
#include <algorithm>

#include "ui/tools/media/av_files.h"
#include "ui/tools/media/decoder.h"
#include "ui/tools/media/media_jobs.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace brv::media {

namespace {

// Owns the codec context; `stream` belongs to the muxer's context and is freed with it.
struct Encoder {
  AVCodecContext* ctx = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&ctx); }
};

// Frees the context with its streams but does not close `pb`, so once the file is open every way
// out has to close it through StagedOutput.
struct Muxer {
  AVFormatContext* ctx = nullptr;
  ~Muxer() {
    if (ctx) avformat_free_context(ctx);
  }
};

// Opens the first ProRes encoder of this FFmpeg that takes the settings.
bool openProRes(Encoder& enc, const AVCodecContext* decoder, AVRational rate, int quality,
                bool globalHeader) {
  // An encoder that is not built in, or refuses the settings, gives way to the next name.
  for (const char* name : {"prores_ks", "prores_aw"}) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) continue;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) continue;
    ctx->width = decoder->width;
    ctx->height = decoder->height;
    ctx->sample_aspect_ratio = decoder->sample_aspect_ratio;
    // Quality 3 gives 4:2:2, quality 4 gives 4:4:4.
    ctx->pix_fmt = quality > 3 ? AV_PIX_FMT_YUV444P10LE : AV_PIX_FMT_YUV422P10LE;
    // The time base is one frame long: 25/1 becomes 1/25, so a pts is simply a frame number.
    ctx->time_base = av_inv_q(rate);
    ctx->framerate = rate;
    ctx->thread_count = 0;  // the encoder's slices on every processor
    if (globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "vendor", "apl0", 0);
    // The first encoder takes its profile as a private option, the other from the context's field.
    if (std::string(name) == "prores_ks")
      av_dict_set_int(&options, "profile", quality, 0);
    else
      ctx->profile = quality;
    const int rc = avcodec_open2(ctx, codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (rc >= 0) {
      // Ownership passes to `enc` here; a context that did not open is freed below before the next
      // name is tried.
      enc.ctx = ctx;
      return true;
    }
    avcodec_free_context(&ctx);
  }
  return false;
}

// Shared by the video and audio encoders. The first write error stays in `failure`; from then on
// encode() does nothing, and the read loop stops.
class ProResWriter {
 public:
  ProResWriter(AVFormatContext* output, const QString& out) : output_(output), out_(out) {}

  // Sends a frame (null: flush) and writes every packet the encoder gives.
  void encode(Encoder& enc, AVFrame* frame) {
    if (!failure.isEmpty()) return;
    if (avcodec_send_frame(enc.ctx, frame) < 0) return;  // a refused frame is skipped
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(enc.ctx, packet) >= 0) {
      // The muxer may replace a stream's time base when it writes the header, so the stream's
      // present value is used. With 1/25 against 1/12800, pts 10 becomes 5120.
      av_packet_rescale_ts(packet, enc.ctx->time_base, enc.stream->time_base);
      packet->stream_index = enc.stream->index;
      // This call takes over the packet's data and leaves it blank for the next receive, so no
      // unref is needed. The muxer may hold packets back to interleave the two streams by time.
      const int rc = av_interleaved_write_frame(output_, packet);
      if (rc < 0 && failure.isEmpty()) failure = unableToWrite(out_, rc);
    }
    av_packet_free(&packet);
  }

  QString failure;

 private:
  AVFormatContext* output_;
  QString out_;
};

}  // namespace

bool toProRes(const QString& in, const QString& out, int quality, const std::atomic<bool>& cancel,
              const Progress& progress, QString* error) {
  auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  InputCloser input;
  if (!openInput(&input.ctx, in, error, false)) return false;
  Decoder video, audio;
  const bool hasVideo = video.open(input.ctx, AVMEDIA_TYPE_VIDEO);
  const bool hasAudio = audio.open(input.ctx, AVMEDIA_TYPE_AUDIO);
  // One kind of stream is enough: a file with sound alone gives a MOV without video.
  if (!hasVideo && !hasAudio) return fail("No audio or video stream");

  Muxer mux;
  // The format is fixed to MOV, whatever extension `out` has.
  if (avformat_alloc_output_context2(&mux.ctx, nullptr, "mov", out.toUtf8().constData()) < 0 ||
      !mux.ctx)
    return fail("Unable to create " + out);
  const bool globalHeader = mux.ctx->oformat->flags & AVFMT_GLOBALHEADER;

  Encoder venc, aenc;
  if (hasVideo) {
    AVRational rate = av_guess_frame_rate(input.ctx, input.ctx->streams[video.stream], nullptr);
    if (rate.num == 0 || rate.den == 0) rate = {30000, 1001};
    if (!openProRes(venc, video.ctx, rate, quality, globalHeader))
      return fail("Unable to open the ProRes encoder");
    // The stream copies its parameters from the encoder, so the encoder must be open by now.
    venc.stream = avformat_new_stream(mux.ctx, nullptr);
    avcodec_parameters_from_context(venc.stream->codecpar, venc.ctx);
    venc.stream->time_base = venc.ctx->time_base;
  }
  if (hasAudio) {
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    aenc.ctx = pcm ? avcodec_alloc_context3(pcm) : nullptr;
    if (!aenc.ctx) return fail("Unable to open the PCM encoder");
    aenc.ctx->sample_rate = audio.ctx->sample_rate;
    aenc.ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    // Stereo stands in when the decoder reports no channels. The resampler's input layout below
    // follows the same rule, so the two agree.
    if (audio.ctx->ch_layout.nb_channels > 0)
      av_channel_layout_copy(&aenc.ctx->ch_layout, &audio.ctx->ch_layout);
    else
      av_channel_layout_default(&aenc.ctx->ch_layout, 2);
    // One tick is one sample, so an audio pts is a sample count.
    aenc.ctx->time_base = {1, audio.ctx->sample_rate};
    if (globalHeader) aenc.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(aenc.ctx, pcm, nullptr) < 0) return fail("Unable to open the PCM encoder");
    aenc.stream = avformat_new_stream(mux.ctx, nullptr);
    avcodec_parameters_from_context(aenc.stream->codecpar, aenc.ctx);
    aenc.stream->time_base = aenc.ctx->time_base;
  }

  // Opened after the encoders, so a source or setting they refuse leaves nothing on disk.
  StagedOutput file(out);
  int rc = file.open(mux.ctx);
  if (rc < 0) return fail(unableToWrite(out, rc));
  rc = avformat_write_header(mux.ctx, nullptr);
  if (rc < 0) {
    file.close(mux.ctx);
    return fail("Unable to write header");
  }

  Frame converted;
  // One picture buffer serves the whole job; its format and size are those the encoder was opened
  // with.
  if (hasVideo) {
    converted.frame->format = venc.ctx->pix_fmt;
    converted.frame->width = venc.ctx->width;
    converted.frame->height = venc.ctx->height;
    av_frame_get_buffer(converted.frame, 32);
  }
  SwrContext* swr = nullptr;
  if (hasAudio) {
    AVChannelLayout inLayout{};
    if (audio.ctx->ch_layout.nb_channels > 0)
      av_channel_layout_copy(&inLayout, &audio.ctx->ch_layout);
    else
      av_channel_layout_default(&inLayout, 2);
    // Rate and layout are the same on both sides, so the work here is turning the decoder's sample
    // format into interleaved 16-bit.
    swr_alloc_set_opts2(&swr, &aenc.ctx->ch_layout, aenc.ctx->sample_fmt, aenc.ctx->sample_rate,
                        &inLayout, audio.ctx->sample_fmt, audio.ctx->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (swr) swr_init(swr);
  }

  const double totalMs = input.ctx->duration > 0 ? double(input.ctx->duration) / 1000.0 : 0.0;
  const AVRational videoBase =
      hasVideo ? input.ctx->streams[video.stream]->time_base : AVRational{0, 1};
  // The next pts of each stream, both from 0. The source's own times are not carried over: 250
  // frames at 25 fps last 10 s, and 48,000 samples at 48 kHz last 1 s.
  int64_t frames = 0, samples = 0;
  ProResWriter writer(mux.ctx, out);
  ScalerCache scalers;
  Frame decoded;

  auto drainVideo = [&] {
    while (avcodec_receive_frame(video.ctx, decoded.frame) >= 0) {
      AVFrame* frame = decoded.frame;
      // The target size is the encoder's, so a frame whose size changes in mid-stream is scaled to
      // fit.
      SwsContext* sws = scalers.get(frame->width, frame->height, AVPixelFormat(frame->format),
                                    venc.ctx->width, venc.ctx->height, venc.ctx->pix_fmt,
                                    SWS_BICUBIC);
      // The encoder may still hold a reference to the previous picture; this call then gives the
      // frame a buffer of its own, so that picture is not overwritten.
      if (sws && av_frame_make_writable(converted.frame) >= 0)
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, converted.frame->data,
                  converted.frame->linesize);
      // One output frame per decoded frame, at a constant rate.
      converted.frame->pts = frames++;
      if (progress && totalMs > 0 && frame->best_effort_timestamp != AV_NOPTS_VALUE)
        progress(std::clamp(
            double(frame->best_effort_timestamp) * av_q2d(videoBase) * 1000.0 / totalMs, 0.0,
            1.0));
      av_frame_unref(frame);
      writer.encode(venc, converted.frame);
    }
  };
  // Converts `in` (null: what the resampler still holds) and encodes it.
  auto resample = [&](const AVFrame* in) {
    const int inSamples = in ? in->nb_samples : 0;
    // An upper bound that includes samples held from earlier calls; the frame is cut to the count
    // really converted below.
    const int room = swr_get_out_samples(swr, inSamples);
    if (room <= 0) return 0;
    Frame outFrame;
    AVFrame* o = outFrame.frame;
    o->format = aenc.ctx->sample_fmt;
    av_channel_layout_copy(&o->ch_layout, &aenc.ctx->ch_layout);
    o->sample_rate = aenc.ctx->sample_rate;
    o->nb_samples = room;
    if (av_frame_get_buffer(o, 0) < 0) return 0;
    const int got = swr_convert(swr, o->data, room, in ? (const uint8_t**)in->extended_data : nullptr,
                                inSamples);
    if (got > 0) {
      o->nb_samples = got;
      // The pts is the number of samples sent before this frame: after two frames of 1024 the
      // third starts at 2048.
      o->pts = samples;
      samples += got;
      writer.encode(aenc, o);
    }
    return got;
  };
  auto drainAudio = [&] {
    while (avcodec_receive_frame(audio.ctx, decoded.frame) >= 0) {
      if (swr) resample(decoded.frame);
      av_frame_unref(decoded.frame);
    }
  };

  AVPacket* packet = av_packet_alloc();
  QString readFailure;
  while (!cancel.load() && writer.failure.isEmpty()) {
    rc = av_read_frame(input.ctx, packet);
    if (rc == AVERROR_EOF) break;
    if (rc < 0) {
      readFailure = "Read error: " + avErrorText(rc);
      break;
    }
    if (hasVideo && packet->stream_index == video.stream) {
      // Each accepted packet is followed by a full drain, so the decoder has room for the next
      // one.
      if (avcodec_send_packet(video.ctx, packet) >= 0) drainVideo();
    } else if (hasAudio && packet->stream_index == audio.stream) {
      if (avcodec_send_packet(audio.ctx, packet) >= 0) drainAudio();
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);

  // Read once, so the flush and the final result agree. A cancel that comes later, during the
  // flush, no longer stops the job.
  const bool cancelled = cancel.load();
  if (!cancelled && readFailure.isEmpty()) {
    if (hasVideo) {
      // The decoder's last frames must reach the encoder before its own flush, as an encoder
      // accepts no frames after the null one.
      avcodec_send_packet(video.ctx, nullptr);
      drainVideo();
      writer.encode(venc, nullptr);
    }
    if (hasAudio) {
      avcodec_send_packet(audio.ctx, nullptr);
      drainAudio();
      // The samples the resampler still holds go out before the encoder ends.
      while (swr && resample(nullptr) > 0) {
      }
      writer.encode(aenc, nullptr);
    }
    if (writer.failure.isEmpty()) {
      // Writes out the packets still queued for interleaving and then the index a MOV needs to be
      // playable; after a failure it is left out.
      rc = av_write_trailer(mux.ctx);
      if (rc < 0) writer.failure = unableToWrite(out, rc);
    }
  }
  swr_free(&swr);
  // Closed on failure and cancel too. It must come before the commit, since the last buffered
  // bytes may only now fail to reach the disk.
  const int closed = file.close(mux.ctx);
  QString failure = !writer.failure.isEmpty() ? writer.failure : readFailure;
  if (failure.isEmpty() && !cancelled && closed < 0) failure = unableToWrite(out, closed);
  // A real failure is reported ahead of a cancel.
  if (!failure.isEmpty()) return fail(failure);
  if (cancelled) return fail("Cancelled");
  QString reason;
  if (!file.commit(&reason)) return fail("Unable to write " + out + ": " + reason);
  if (progress) progress(1.0);
  return true;
}

}  // namespace brv::media
