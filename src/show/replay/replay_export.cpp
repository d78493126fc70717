/*
 * Turns ranges of recorded pictures into one video file. planReplayExport walks the recorders'
 * indexes and lays the ranges end to end on an output clock, replayExportTimestamps turns that
 * clock into whole milliseconds, and exportReplayClip reads the packets in that order and either
 * copies them or decodes and encodes them again. The first planned picture is decoded in both
 * cases, because its size and format set up the output. Once the output is set up, a picture that
 * cannot be used is left out and the export continues, while a failed write ends it.
 */
#include "show/replay/replay_export.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "show/replay/replay_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace brv {

namespace {

constexpr double kRangeGap = 1000.0 / 30.0;

// Owns the FFmpeg objects of one export, so that each early return releases them. The file is
// closed before the format context, which holds its handle, is freed.
struct Output {
  AVFormatContext* format = nullptr;
  AVCodecContext* encoder = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* picture = nullptr;
  bool fileOpen = false;
  ~Output() {
    if (format && fileOpen) avio_closep(&format->pb);
    if (format) avformat_free_context(format);
    if (encoder) avcodec_free_context(&encoder);
    if (packet) av_packet_free(&packet);
    if (picture) av_frame_free(&picture);
  }
};

// Takes out the packets the encoder has ready. The loop ends when the encoder wants more input or,
// after the flush, is empty; only a failed write returns false.
bool writeEncoded(Output& out, AVStream* stream) {
  while (avcodec_receive_packet(out.encoder, out.packet) == 0) {
    // Encoders leave the duration unset; MP4 sizes its edit list from the
    // packets' durations, and an event of one picture would play nothing.
    if (out.packet->duration <= 0)
      out.packet->duration = av_rescale_q(33, AVRational{1, 1000}, out.encoder->time_base);
    // The muxer may have replaced the stream's time base when the header was written, so encoder
    // times are converted for each packet.
    av_packet_rescale_ts(out.packet, out.encoder->time_base, stream->time_base);
    out.packet->stream_index = stream->index;
    if (av_interleaved_write_frame(out.format, out.packet) < 0) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string>& replayExportEncoders() {
  static std::vector<std::string> names{"h264_videotoolbox", "h264_nvenc", "h264_qsv",
                                        "h264_amf",          "libx264",    "h264_vaapi"};
  return names;
}

std::vector<ReplayExportFrame> planReplayExport(const ReplayExportJob& job) {
  // The job's own range comes first, then its segments in their order.
  std::vector<ReplayExportJob::Segment> ranges{{job.recorder, job.from, job.to}};
  ranges.insert(ranges.end(), job.segments.begin(), job.segments.end());
  std::vector<ReplayExportFrame> frames;
  double next = 0;
  for (const auto& range : ranges) {
    if (!range.recorder) continue;
    auto entry = range.recorder->entryAt(range.from);
    if (!entry || entry->time > range.to) continue;
    const double start = entry->time;
    for (;;) {
      // Times count from the first entry found, not from `from`: entries at 5000, 5033 and 5067
      // come out at 0, 33 and 67, and the next range starts at about 100.3.
      frames.push_back({range.recorder, *entry, next + (entry->time - start)});
      const auto after = range.recorder->entryAfter(entry->time);
      // An entry that does not move forward in time also ends the range; otherwise the loop could
      // run forever.
      if (!after || after->time <= entry->time || after->time > range.to) break;
      entry = after;
    }
    if (!frames.empty()) next = frames.back().outputMs + kRangeGap;
  }
  // The caller's list is replaced only when there are frames. It gets recording times, not output
  // times, one for each planned frame.
  if (job.frameTimes && !frames.empty()) {
    job.frameTimes->clear();
    for (const auto& f : frames) job.frameTimes->push_back(f.entry.time);
  }
  return frames;
}

std::vector<long long> replayExportTimestamps(const std::vector<ReplayExportFrame>& frames) {
  std::vector<long long> pts;
  long long previous = -1;
  for (const auto& f : frames) {
    // Times that round to the same or an earlier value are pushed on by one: 0, 0.3 and 0.4 give
    // 0, 1 and 2. Starting at -1 lets the first stamp be 0.
    previous = std::max(previous + 1, static_cast<long long>(std::llround(f.outputMs)));
    pts.push_back(previous);
  }
  return pts;
}

bool exportReplayClip(const ReplayExportJob& job, int quality,
                      const std::function<void(double)>& progress, QString* error) {
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  // An event exported as soon as it is marked may end on pictures the
  // recorders are still writing: they are waited for (a second at most),
  // so the file holds every picture of its range.
  if (job.recorder) job.recorder->waitWritten(job.to, 1000);
  for (const auto& segment : job.segments)
    if (segment.recorder) segment.recorder->waitWritten(segment.to, 1000);
  const std::vector<ReplayExportFrame> frames = planReplayExport(job);
  if (frames.empty()) return fail("No recorded video for " + job.path);

  ReplayDecoder decoder;
  std::vector<std::uint8_t> packet;
  AVFrame* decoded = av_frame_alloc();
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> decodedGuard(decoded, [](AVFrame* f) {
    av_frame_free(&f);
  });
  const auto& first = frames.front();
  const bool proRes = first.recorder->isProRes();
  // Used by the decoder and, for copied ProRes, for the profile and tag written to the file.
  const int profileOf = first.recorder->qualityCode() < 5 ? 1 : 0;
  if (!first.recorder->readPacket(first.entry, packet) ||
      !decoder.decode(proRes, profileOf, packet.data(), packet.size(), decoded))
    return fail("Unable to read recorded video");
  // Read before the unref, which resets these fields.
  const int width = decoded->width;
  const int height = decoded->height;
  const bool nv12 = decoded->format == AV_PIX_FMT_NV12;
  av_frame_unref(decoded);

  Output out;
  const QByteArray path = job.path.toUtf8();
  // The container follows the quality, not the extension of the path.
  if (avformat_alloc_output_context2(&out.format, nullptr, quality == 0 ? "mov" : "mp4",
                                     path.constData()) < 0 ||
      !out.format)
    return fail("Unable to create " + job.path);
  AVStream* stream = avformat_new_stream(out.format, nullptr);
  stream->time_base = AVRational{1, 1000};
  out.packet = av_packet_alloc();
  bool ok = true;

  if (quality != 0) {
    const AVPixelFormat pixfmt = nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    // The first encoder that opens is used. Finding one by name shows only that FFmpeg was built
    // with it; a hardware encoder can still fail to open on this machine.
    for (const std::string& name : replayExportEncoders()) {
      const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
      if (!codec) continue;
      AVCodecContext* c = avcodec_alloc_context3(codec);
      c->width = width;
      c->height = height;
      c->pix_fmt = pixfmt;
      c->time_base = AVRational{1, 1000};
      c->framerate = AVRational{30000, 1001};
      c->bit_rate = quality == 1 ? 20000000 : 8000000;
      c->gop_size = 30;
      c->max_b_frames = 0;
      // MP4 keeps the codec headers in the file header instead of the stream, so the encoder must
      // know this before it is opened.
      if (out.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      if (avcodec_open2(c, codec, nullptr) == 0) {
        out.encoder = c;
        break;
      }
      avcodec_free_context(&c);
    }
    if (!out.encoder) {
      ok = false;
    } else {
      // Copied after opening, when the encoder has filled in its headers.
      avcodec_parameters_from_context(stream->codecpar, out.encoder);
    }
  } else {
    // No encoder exists when packets are copied, so the stream is described by hand.
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->width = width;
    par->height = height;
    if (proRes) {
      par->codec_id = AV_CODEC_ID_PRORES;
      par->profile = profileOf == 1 ? 1 : 0;
      // The tag apcs marks ProRes 422 LT and apco marks Proxy.
      par->codec_tag = profileOf == 1 ? MKTAG('a', 'p', 'c', 's') : MKTAG('a', 'p', 'c', 'o');
      par->format = AV_PIX_FMT_YUV422P10LE;
      par->color_range = AVCOL_RANGE_MPEG;
      par->color_primaries = AVCOL_PRI_BT709;
      par->color_trc = AVCOL_TRC_BT709;
      par->color_space = AVCOL_SPC_BT709;
    } else {
      par->codec_id = AV_CODEC_ID_MJPEG;
      par->format = AV_PIX_FMT_YUVJ420P;
    }
  }

  if (ok && !(out.format->oformat->flags & AVFMT_NOFILE)) {
    ok = avio_open(&out.format->pb, path.constData(), AVIO_FLAG_WRITE) >= 0;
    out.fileOpen = ok;
  }
  if (ok) ok = avformat_write_header(out.format, nullptr) >= 0;

  if (ok) {
    // Stamps are made for the whole plan, so a skipped picture leaves a gap and the later ones
    // keep their times.
    const std::vector<long long> pts = replayExportTimestamps(frames);
    const std::size_t n = frames.size();
    for (std::size_t i = 0; i < n && ok; ++i) {
      const ReplayExportFrame& f = frames[i];
      bool handed = false;
      if (quality != 0) {
        // The encoder was opened for one pixel layout, so a picture in the other one is skipped
        // like an unreadable one.
        if (!f.recorder->readPacket(f.entry, packet) ||
            !decoder.decode(f.recorder->isProRes(), f.recorder->qualityCode() < 5 ? 1 : 0,
                            packet.data(), packet.size(), decoded) ||
            (decoded->format == AV_PIX_FMT_NV12) != nv12) {
          av_frame_unref(decoded);
          continue;
        }
        // A new frame for each picture, because the encoder may hold on to the one it was given.
        AVFrame* pic = av_frame_alloc();
        pic->format = out.encoder->pix_fmt;
        pic->width = width;
        pic->height = height;
        if (av_frame_get_buffer(pic, 32) == 0) {
          // A picture larger than the first is cropped, not scaled.
          const int w = std::min(width, decoded->width);
          const int h = std::min(height, decoded->height);
          const int planes = nv12 ? 2 : 3;
          for (int p = 0; p < planes; ++p) {
            const int rows = p == 0 ? h : (h + 1) / 2;
            // NV12 interleaves both chroma parts in one plane, so a width of 1919 needs 1920 bytes
            // there; separate planes need 960 each. Rows are copied singly because the line sizes
            // may differ.
            const int bytes = p == 0 ? w : nv12 ? ((w + 1) / 2) * 2 : (w + 1) / 2;
            for (int y = 0; y < rows; ++y)
              std::memcpy(pic->data[p] + static_cast<std::ptrdiff_t>(y) * pic->linesize[p],
                          decoded->data[p] + static_cast<std::ptrdiff_t>(y) * decoded->linesize[p],
                          static_cast<std::size_t>(bytes));
          }
          pic->pts = pts[i];
          av_frame_unref(decoded);
          if (avcodec_send_frame(out.encoder, pic) == 0) {
            handed = true;
            ok = writeEncoded(out, stream);
          }
        }
        av_frame_free(&pic);
      } else {
        // One track carries one codec, so packets of the other kind are left out.
        if (f.recorder->isProRes() != proRes || !f.recorder->readPacket(f.entry, packet)) continue;
        av_packet_unref(out.packet);
        if (av_new_packet(out.packet, static_cast<int>(packet.size())) < 0) continue;
        std::memcpy(out.packet->data, packet.data(), packet.size());
        out.packet->pts = av_rescale_q(pts[i], AVRational{1, 1000}, stream->time_base);
        // ProRes and MJPEG pictures each stand alone: decoding order equals display order and each
        // packet is a key frame.
        out.packet->dts = out.packet->pts;
        out.packet->duration = av_rescale_q(33, AVRational{1, 1000}, stream->time_base);
        out.packet->flags |= AV_PKT_FLAG_KEY;
        out.packet->stream_index = stream->index;
        ok = av_interleaved_write_frame(out.format, out.packet) >= 0;
        handed = true;
      }
      if (handed && i % 10 == 0 && progress) progress(static_cast<double>(i) / n);
    }
    if (ok && out.encoder) {
      // The empty frame makes the encoder give out the pictures it still holds; without it the end
      // of the clip could be missing.
      avcodec_send_frame(out.encoder, nullptr);
      ok = writeEncoded(out, stream);
    }
    // The trailer completes the file's index, which players need to open it.
    if (ok) ok = av_write_trailer(out.format) >= 0;
  }
  // Reported after a failure in the steps above too, so only the return value tells whether the
  // export succeeded.
  if (progress) progress(1.0);
  if (!ok) return fail("Export failed: " + job.path);
  return true;
}

}  // namespace brv
