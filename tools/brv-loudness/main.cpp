// brv-loudness: decodes an audio (or video) file with FFmpeg and prints its
// programme loudness as the live meter measures it: integrated loudness,
// loudness range, true peak, sample peak and the momentary and short-term
// maxima.
//
//   brv-loudness FILE
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/loudness/loudness_meter.h"

namespace {

// One deleter serves all five FFmpeg types; the pointer type picks the overload. These free
// functions take the address of a pointer and null it, which here clears only the by-value
// parameter. unique_ptr doesn't call the deleter for a null pointer.
struct Closer {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
  void operator()(SwrContext* s) const { swr_free(&s); }
  void operator()(AVFrame* f) const { av_frame_free(&f); }
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
template <class T>
using Owned = std::unique_ptr<T, Closer>;

// A code of 0 means there is no FFmpeg error to explain, so the colon and the text are left out.
// The result is the exit status, which lets main write "return fail(...)".
int fail(const char* what, int code = 0) {
  char text[256] = "";
  if (code) av_strerror(code, text, sizeof text);
  std::fprintf(stderr, "brv-loudness: %s%s%s\n", what, code ? ": " : "", text);
  return 1;
}

// Any value that isn't finite prints as -inf, in the same column width as a number.
void print(const char* name, double value, const char* unit) {
  if (std::isfinite(value)) std::printf("%-14s %7.1f %s\n", name, value, unit);
  else std::printf("%-14s %7s %s\n", name, "-inf", unit);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brv-loudness FILE\n");
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* raw = nullptr;
  if (int e = avformat_open_input(&raw, argv[1], nullptr, nullptr); e < 0)
    return fail("cannot open the file", e);
  // Ownership starts only after a successful open, because avformat_open_input frees the context
  // itself when it fails. From here on each early return closes the file.
  Owned<AVFormatContext> format(raw);
  if (int e = avformat_find_stream_info(format.get(), nullptr); e < 0)
    return fail("cannot read the streams", e);
  const AVCodec* codec = nullptr;
  // The two -1 arguments leave the choice of stream to FFmpeg, which also fills in the matching
  // decoder. A negative result means that no usable audio stream was found.
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return fail("the file has no audio");
  Owned<AVCodecContext> decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar);
  if (int e = avcodec_open2(decoder.get(), codec, nullptr); e < 0)
    return fail("cannot open the decoder", e);
  // Some files give only a channel count. The default layout for that count (stereo for 2) gives
  // the 5.1 comparison and the converter a real layout to work with.
  if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&decoder->ch_layout, decoder->ch_layout.nb_channels);
  const int channels = decoder->ch_layout.nb_channels;
  const int rate = decoder->sample_rate;
  if (channels < 1 || rate < 8000) return fail("unsupported audio format");

  // A 5.1 file in the film order (L R C LFE Ls Rs) leaves the LFE out.
  AVChannelLayout film = AV_CHANNEL_LAYOUT_5POINT1;
  AVChannelLayout filmBack = AV_CHANNEL_LAYOUT_5POINT1_BACK;
  // The comparison returns 0 for equal layouts, hence the negations. Both forms of 5.1 count, with
  // side or with back surrounds.
  const bool film51 = channels == 6 && (!av_channel_layout_compare(&decoder->ch_layout, &film) ||
                                        !av_channel_layout_compare(&decoder->ch_layout, &filmBack));
  brv::loud::Meter meter(channels, rate,
                         film51 ? brv::loud::ChannelLayout::Film51 : brv::loud::ChannelLayout::Surround);

  SwrContext* swrRaw = nullptr;
  // Layout and rate are the same on both sides, so the channel order and the timing stay as
  // decoded. Only the sample format changes, to interleaved float.
  swr_alloc_set_opts2(&swrRaw, &decoder->ch_layout, AV_SAMPLE_FMT_FLT, rate, &decoder->ch_layout,
                      decoder->sample_fmt, rate, 0, nullptr);
  Owned<SwrContext> swr(swrRaw);
  if (!swr || swr_init(swr.get()) < 0) return fail("cannot convert the samples");

  Owned<AVPacket> packet(av_packet_alloc());
  Owned<AVFrame> frame(av_frame_alloc());
  std::vector<float> samples;
  // Takes every frame the decoder has ready; one packet may yield none or several. The loop ends
  // when the decoder wants more input, has finished or reports an error.
  const auto drain = [&]() {
    while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      // The buffer has room for 256 samples per channel beyond the frame: 1024 stereo samples need
      // (1024 + 256) * 2 = 2560 floats. The same limit is passed to swr_convert, so the two must
      // change together.
      samples.resize(static_cast<std::size_t>(frame->nb_samples + 256) * channels);
      auto* out = reinterpret_cast<uint8_t*>(samples.data());
      const int n = swr_convert(swr.get(), &out, frame->nb_samples + 256,
                                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      if (n > 0) meter.process(samples.data(), static_cast<unsigned long>(n));
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
      drain();
    // av_read_frame hands over a new reference each time, so packets of other streams must be
    // released too.
    av_packet_unref(packet.get());
  }
  // A null packet tells the decoder that the input has ended. It then gives out the frames it
  // still holds, and without this second drain the end of the programme would be missing from the
  // readings.
  avcodec_send_packet(decoder.get(), nullptr);
  drain();

  const brv::loud::Readings& r = meter.readings();
  std::printf("File           %s\n", argv[1]);
  std::printf("Duration       %7.1f s\n", r.seconds);
  print("Integrated", r.integrated, "LUFS");
  std::printf("%-14s %7.1f LU\n", "Range", r.range);
  print("True peak", r.truePeakMax, "dBTP");
  print("Sample peak", r.samplePeakMax, "dBFS");
  print("Max momentary", r.maxMomentary, "LUFS");
  print("Max short-term", r.maxShortTerm, "LUFS");
  return 0;
}
