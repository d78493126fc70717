// The clean-stop rewrite of a plain MP4 recording against `cp` of the same
// file in the same run: a fragmented 1080p MP4 at 8 Mbit/s with AAC sound,
// as the recorder writes it (one encoded two-second picture group and its
// sound repeated for the length asked), then copied with cp and rewritten
// with its index at the front. Prints both times and their ratio
// (target: ratio <= 2).
// Run by hand: ./build/bench/outputs_mp4_rewrite_bench [minutes]
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "outputs/enc/faststart.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

// Encodes the pictures and the sound once into memory, then muxes those same packets again and
// again with shifted times, so a long recording costs no more encoding than a short one. The
// writer relies on both encoders still being open, because it takes stream parameters and time
// bases from them. The timed rounds come last, each making a fresh copy and rewriting that copy,
// so the recording itself stays as written.
constexpr int kFps = 30;
// 60 pictures, two seconds. The sound's length and its shift per group are written out as 2 *
// 48000, so a change here must be made there too.
constexpr int kGop = 2 * kFps;

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Owns the encoder and its packets through raw pointers and frees them at the end. A copy would
// free them twice, so it is passed by reference.
struct Encoded {
  AVCodecContext* codec = nullptr;
  std::vector<AVPacket*> packets;
  ~Encoded() {
    for (AVPacket* p : packets) av_packet_free(&p);
    avcodec_free_context(&codec);
  }
};

// A null frame flushes the encoder. The loop ends on any negative result, be it "needs more input"
// or "end of stream", and frees the packet that stayed empty.
void drain(Encoded& e, AVFrame* frame) {
  avcodec_send_frame(e.codec, frame);
  for (;;) {
    AVPacket* p = av_packet_alloc();
    if (avcodec_receive_packet(e.codec, p) < 0) {
      av_packet_free(&p);
      return;
    }
    e.packets.push_back(p);
  }
}

// One picture group of 1080p pictures that change every frame.
bool encodeVideo(Encoded& e) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return false;
  e.codec = avcodec_alloc_context3(codec);
  e.codec->width = 1920;
  e.codec->height = 1080;
  e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  e.codec->time_base = AVRational{1, kFps};
  e.codec->framerate = AVRational{kFps, 1};
  e.codec->gop_size = kGop;
  // Without B-frames packets come out in display order, so the writer can take packet v as picture
  // v.
  e.codec->max_b_frames = 0;
  e.codec->bit_rate = 8'000'000;
  // Puts the parameter sets in the codec's extradata, from where they reach the MP4 header.
  e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(e.codec->priv_data, "preset", "ultrafast", 0);
  if (avcodec_open2(e.codec, codec, nullptr) < 0) return false;
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 1920;
  frame->height = 1080;
  av_frame_get_buffer(frame, 0);
  for (int i = 0; i < kGop; ++i) {
    // The encoder may still hold a reference to the last picture's buffers; this gives the frame
    // its own before they are overwritten.
    av_frame_make_writable(frame);
    // Brightness wraps at 256: x = 10, y = 100, i = 2 gives 324, stored as 68. The colour planes
    // below stay between 128 and 159 and don't depend on i.
    for (int y = 0; y < 1080; ++y)
      for (int x = 0; x < 1920; ++x) frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x + y * 3 + i * 7);
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x) frame->data[p][y * frame->linesize[p] + x] = static_cast<uint8_t>(128 + ((x ^ y) & 31));
    frame->pts = i;
    drain(e, frame);
  }
  drain(e, nullptr);
  av_frame_free(&frame);
  // Exactly one packet per picture, or the group would not fill its two seconds.
  return static_cast<int>(e.packets.size()) == kGop;
}

// Two seconds of AAC sound.
bool encodeAudio(Encoded& e) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return false;
  e.codec = avcodec_alloc_context3(codec);
  e.codec->sample_rate = 48000;
  e.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&e.codec->ch_layout, 2);
  e.codec->bit_rate = 192'000;
  e.codec->time_base = AVRational{1, 48000};
  e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(e.codec, codec, nullptr) < 0) return false;
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_SAMPLE_FMT_FLTP;
  // The encoder sets frame_size when opened, so this must follow avcodec_open2.
  frame->nb_samples = e.codec->frame_size;
  av_channel_layout_copy(&frame->ch_layout, &e.codec->ch_layout);
  frame->sample_rate = 48000;
  av_frame_get_buffer(frame, 0);
  // Whole frames only: at 1024 samples, 93 frames (95232 samples) fit into 96000 and a 94th would
  // not.
  for (int64_t t = 0; t + frame->nb_samples <= 2 * 48000; t += frame->nb_samples) {
    av_frame_make_writable(frame);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frame->nb_samples; ++i)
        reinterpret_cast<float*>(frame->data[c])[i] = 0.2f * static_cast<float>(std::sin(2 * M_PI * 440 * double(t + i) / 48000));
    frame->pts = t;
    drain(e, frame);
  }
  av_frame_free(&frame);
  return !e.packets.empty();
}

// The recording: the picture group and its sound repeated, as fragments.
bool writeFragmented(const std::string& path, const Encoded& video, const Encoded& audio, int minutes) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0) return false;
  // This order fixes the stream indexes used below: pictures 0, sound 1.
  const Encoded* sources[] = {&video, &audio};
  for (const Encoded* e : sources) {
    AVStream* st = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(st->codecpar, e->codec);
    st->time_base = e->codec->time_base;
  }
  AVDictionary* options = nullptr;
  // The index at the front holds no samples; fragments start at key frames, and also after about
  // half a second (500000 microseconds).
  av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
  av_dict_set(&options, "frag_duration", "500000", 0);
  bool ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, &options) >= 0;
  av_dict_free(&options);
  const int groups = minutes * 30;
  AVPacket* p = av_packet_alloc();
  for (int g = 0; ok && g < groups; ++g) {
    // Sound and pictures of one group in time order, near enough.
    size_t a = 0;
    for (size_t v = 0; ok && v < video.packets.size(); ++v) {
      // A new reference each time leaves the stored packet's times untouched for the next group.
      // The write call takes the reference over and leaves p blank for reuse.
      av_packet_ref(p, video.packets[v]);
      // Shifted in the encoder's time base, so before rescaling: group 3 adds 180 pictures, six
      // seconds. The rescale reads the stream's time base, which writing the header may have
      // changed.
      p->pts += int64_t(g) * kGop;
      p->dts += int64_t(g) * kGop;
      av_packet_rescale_ts(p, video.codec->time_base, out->streams[0]->time_base);
      p->stream_index = 0;
      ok = av_interleaved_write_frame(out, p) >= 0;
      // The picture's end in samples. After picture 0 it is 1600, so sound packets at 0 and 1024
      // follow it and the one at 2048 waits for picture 1.
      const int64_t until = int64_t(v + 1) * 48000 / kFps;
      for (; ok && a < audio.packets.size() && audio.packets[a]->pts < until; ++a) {
        av_packet_ref(p, audio.packets[a]);
        // Group 3 adds 288000 samples, the same six seconds as the pictures.
        p->pts += int64_t(g) * 2 * 48000;
        p->dts += int64_t(g) * 2 * 48000;
        av_packet_rescale_ts(p, audio.codec->time_base, out->streams[1]->time_base);
        p->stream_index = 1;
        ok = av_interleaved_write_frame(out, p) >= 0;
      }
    }
  }
  av_packet_free(&p);
  ok = ok && av_write_trailer(out) >= 0;
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that isn't a number reads as 0 and is raised to one minute.
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  QTemporaryDir dir;
  Encoded video, audio;
  if (!dir.isValid() || !encodeVideo(video) || !encodeAudio(audio)) {
    std::printf("no libx264 or AAC encoder\n");
    return 1;
  }
  const std::string recorded = dir.filePath("recorded.mp4").toStdString();
  const std::string copy = dir.filePath("copy.mp4").toStdString();
  if (!writeFragmented(recorded, video, audio, minutes)) {
    std::printf("unable to write %s\n", recorded.c_str());
    return 1;
  }
  const double megabytes = double(QFileInfo(QString::fromStdString(recorded)).size()) / 1e6;

  std::vector<double> cp, rewrite;
  for (int round = 0; round < 3; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    // Overwrites the file rewritten in the round before, so each rewrite starts from the
    // fragmented form. The time includes starting the cp process.
    if (QProcess::execute("cp", {QString::fromStdString(recorded), QString::fromStdString(copy)}) != 0) return 1;
    cp.push_back(secondsSince(t0));
    t0 = std::chrono::steady_clock::now();
    std::string error;
    if (!brv::enc::rewriteWithIndexFirst(copy, &error)) {
      std::printf("rewrite failed: %s\n", error.c_str());
      return 1;
    }
    rewrite.push_back(secondsSince(t0));
  }
  // Each list is sorted by itself, so the two medians at index 1 may come from different rounds.
  std::sort(cp.begin(), cp.end());
  std::sort(rewrite.begin(), rewrite.end());
  std::printf("%d min of 1080p, %.0f MB: cp %.3f s, rewrite with the index first %.3f s (medians of 3)\n", minutes,
              megabytes, cp[1], rewrite[1]);
  std::printf("ratio rewrite / cp: %.2f (target <= 2)\n", rewrite[1] / cp[1]);
  return 0;
}
