/*
 * Copies the streams of a file into another container without decoding them. It maps each usable
 * input stream to an output stream, writes the header to a staged file, then moves packets across
 * one by one, converting their times to the output's time bases. In repair mode read errors are
 * skipped and decoding times are forced upwards. The trailer, the close and the rename follow, and
 * just a job that gets through all of them replaces the target.
 */
#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "ui/tools/media/av_files.h"
#include "ui/tools/media/media_jobs.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace brv::media {

namespace {

// In repair mode, a file that keeps failing to read rather than reaching its
// end is given up after this many errors in a row.
constexpr int kMaxConsecutiveReadErrors = 1000;

// Does not close `pb`; StagedOutput::close does that.
struct OutputContext {
  AVFormatContext* ctx = nullptr;
  ~OutputContext() {
    if (ctx) avformat_free_context(ctx);
  }
};

struct Packet {
  AVPacket* pkt = av_packet_alloc();
  ~Packet() { av_packet_free(&pkt); }
};

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool remux(const QString& in, const QString& out, bool repair, const std::atomic<bool>& cancel,
           const Progress& progress, QString* error) {
  InputCloser input;
  if (!openInput(&input.ctx, in, error, repair)) return false;

  OutputContext output;
  const QByteArray outName = out.toUtf8();
  int rc = avformat_alloc_output_context2(&output.ctx, nullptr, nullptr, outName.constData());
  if (rc < 0 || !output.ctx) return fail(error, "Unsupported output format: " + avErrorText(rc));

  // Output index for each input stream, -1 for dropped: video, data, audio gives 0, -1, 1.
  std::vector<int> map(input.ctx->nb_streams, -1);
  for (unsigned i = 0; i < input.ctx->nb_streams; ++i) {
    const AVStream* source = input.ctx->streams[i];
    const AVMediaType type = source->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE)
      continue;
    // 0 is "cannot hold"; a negative answer means the muxer cannot tell.
    if (avformat_query_codec(output.ctx->oformat, source->codecpar->codec_id,
                             FF_COMPLIANCE_NORMAL) == 0)
      continue;
    AVStream* stream = avformat_new_stream(output.ctx, nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, source->codecpar) < 0)
      return fail(error, "Unsupported output format: " + avErrorText(AVERROR(ENOMEM)));
    // The tag belongs to the source container and may be invalid in the new one; with 0 the muxer
    // chooses its own.
    stream->codecpar->codec_tag = 0;
    // A request; the muxer may settle on another base when it writes the header, which is why
    // packets are rescaled to the value read back later.
    stream->time_base = source->time_base;
    map[i] = stream->index;
  }

  StagedOutput file(out);
  // Some formats do no file output of their own through `pb`, so nothing is staged for them, nor
  // renamed at the end.
  if (!(output.ctx->oformat->flags & AVFMT_NOFILE)) {
    rc = file.open(output.ctx);
    if (rc < 0) return fail(error, unableToWrite(out, rc));
  }
  AVDictionary* options = nullptr;
  const QString ext = QFileInfo(out).fileName().section('.', -1).toLower();
  if (ext == "mp4" || ext == "mov" || ext == "m4v") av_dict_set(&options, "movflags", "+faststart", 0);
  rc = avformat_write_header(output.ctx, &options);
  av_dict_free(&options);
  if (rc < 0) {
    file.close(output.ctx);
    return fail(error, "Unable to write header: " + avErrorText(rc));
  }

  const double totalMs =
      input.ctx->duration > 0 ? double(input.ctx->duration) / 1000.0 : 0.0;
  // The last decoding time per output stream, in that stream's time base; unset until its first
  // timed packet.
  std::vector<int64_t> lastDts(output.ctx->nb_streams, AV_NOPTS_VALUE);
  Packet packet;
  int readErrors = 0;
  QString failure;
  while (!cancel.load()) {
    rc = av_read_frame(input.ctx, packet.pkt);
    if (rc == AVERROR_EOF) break;
    if (rc < 0) {
      // A read error is not the end of the file: without repair it fails the
      // job; with it, reading goes on past the damage for a while.
      if (!repair || ++readErrors >= kMaxConsecutiveReadErrors) {
        // In repair mode 999 errors in a row are skipped and the 1000th ends the job.
        failure = "Read error: " + avErrorText(rc);
        break;
      }
      continue;
    }
    readErrors = 0;
    AVPacket* pkt = packet.pkt;
    // Some containers reveal new streams while being read; their indexes lie past the map, and
    // their packets are dropped.
    const int target = pkt->stream_index < int(map.size()) ? map[pkt->stream_index] : -1;
    if (target < 0) {
      av_packet_unref(pkt);
      continue;
    }
    const AVStream* source = input.ctx->streams[pkt->stream_index];
    const AVStream* dest = output.ctx->streams[target];
    // Taken before the rescale below, while the times are still in the source's time base.
    const int64_t when = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    const double positionMs =
        when != AV_NOPTS_VALUE ? double(when) * av_q2d(source->time_base) * 1000.0 : -1.0;
    av_packet_rescale_ts(pkt, source->time_base, dest->time_base);
    pkt->stream_index = target;
    // The byte position refers to the input file and means nothing in the output.
    pkt->pos = -1;
    if (repair) {
      if (pkt->dts == AV_NOPTS_VALUE) pkt->dts = pkt->pts;
      int64_t& last = lastDts[target];
      // Checked after rescaling, because a coarser time base can make two different times equal.
      if (last != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE && last >= pkt->dts) {
        // With last 100, dts 90 and pts 95 both become 101, while a pts of 120 stays. Either way
        // pts is not below the new dts, which muxers require.
        pkt->dts = last + 1;
        if (pkt->pts != AV_NOPTS_VALUE && pkt->pts <= last) pkt->pts = last + 1;
      }
      if (pkt->dts != AV_NOPTS_VALUE) last = pkt->dts;
    }
    // Takes over the packet's data and leaves it blank, so this path needs no unref, unlike the
    // skipped packets above.
    rc = av_interleaved_write_frame(output.ctx, pkt);
    if (rc < 0) {
      // A full disk, or a muxer refusing the packet's times: either way the
      // file would not hold what was read.
      failure = unableToWrite(out, output.ctx->pb && output.ctx->pb->error < 0 ? output.ctx->pb->error : rc);
      break;
    }
    if (progress && totalMs > 0 && positionMs >= 0)
      progress(std::clamp(positionMs / totalMs, 0.0, 1.0));
  }

  if (failure.isEmpty() && !cancel.load()) {
    rc = av_write_trailer(output.ctx);
    if (rc < 0) failure = unableToWrite(out, rc);
  }
  // Runs after a failure or cancel as well, and returns 0 when no file was opened.
  const int closed = file.close(output.ctx);
  if (failure.isEmpty() && closed < 0) failure = unableToWrite(out, closed);
  if (!failure.isEmpty()) return fail(error, failure);
  if (cancel.load()) return fail(error, "Cancelled");
  QString reason;
  if (!(output.ctx->oformat->flags & AVFMT_NOFILE) && !file.commit(&reason))
    return fail(error, "Unable to write " + out + ": " + reason);
  if (progress) progress(1.0);
  return true;
}

}  // namespace brv::media
