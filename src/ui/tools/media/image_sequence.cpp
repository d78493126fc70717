/*
 * Decodes the best video stream of a file and saves each decoded frame as a numbered PNG. The job
 * reads packets in a loop and hands those of the video stream to the decoder; the writer then
 * drains the finished frames, converts them to RGBA and saves them. A write failure is kept in the
 * writer, which the loop checks before each read. At the end of the file the decoder is flushed,
 * so the frames it held back are saved too.
 */
#include <QImage>
#include <algorithm>

#include "ui/tools/media/av_files.h"
#include "ui/tools/media/decoder.h"
#include "ui/tools/media/media_jobs.h"

namespace brv::media {

namespace {

struct SequenceWriter {
  SequenceWriter(const QString& p, const Progress& cb) : pattern(p), progress(cb) {}
  // References to the caller's arguments, which must outlive the writer.
  const QString& pattern;
  const Progress& progress;
  double totalMs = 0;
  AVRational timeBase{0, 1};
  ScalerCache scalers;
  int count = 0;
  QString failure;

  // Saves every frame the decoder has ready.
  void drain(AVCodecContext* decoder, AVFrame* frame) {
    // A negative code ends the loop, both when the decoder needs more input and when it is fully
    // drained.
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      QImage image(frame->width, frame->height, QImage::Format_RGBA8888);
      SwsContext* sws =
          scalers.get(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                      frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR);
      if (sws && !image.isNull()) {
        uint8_t* data[4] = {image.bits(), nullptr, nullptr, nullptr};
        int lines[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, data, lines);
      }
      ++count;
      QString name = pattern;
      // Five digits is a minimum width: 7 gives 00007, 100000 keeps its six.
      name.replace("%05d", QString("%1").arg(count, 5, 10, QChar('0')));
      // After the first failure the remaining frames are still taken from the decoder but not
      // saved, and the first message stays.
      if (failure.isEmpty() && !image.save(name, "PNG")) failure = "Unable to write " + name;
      if (progress && totalMs > 0 && frame->best_effort_timestamp != AV_NOPTS_VALUE)
        progress(std::clamp(double(frame->best_effort_timestamp) * av_q2d(timeBase) * 1000.0 /
                                totalMs,
                            0.0, 1.0));
      av_frame_unref(frame);
    }
  }
};

}  // namespace

bool imageSequence(const QString& in, const QString& pattern, const std::atomic<bool>& cancel,
                   const Progress& progress, QString* error) {
  InputCloser input;
  if (!openInput(&input.ctx, in, error, false)) return false;
  Decoder video;
  if (!video.open(input.ctx, AVMEDIA_TYPE_VIDEO)) {
    if (error) *error = "No video stream";
    return false;
  }
  SequenceWriter writer(pattern, progress);
  // The container's duration is in microseconds: 4,000,000 becomes 4000 ms.
  writer.totalMs = input.ctx->duration > 0 ? double(input.ctx->duration) / 1000.0 : 0.0;
  writer.timeBase = input.ctx->streams[video.stream]->time_base;
  Frame frame;
  AVPacket* packet = av_packet_alloc();
  QString readFailure;
  while (writer.failure.isEmpty() && !cancel.load()) {
    const int rc = av_read_frame(input.ctx, packet);
    if (rc == AVERROR_EOF) break;
    if (rc < 0) {
      readFailure = "Read error: " + avErrorText(rc);
      break;
    }
    if (packet->stream_index == video.stream && avcodec_send_packet(video.ctx, packet) >= 0)
      writer.drain(video.ctx, frame.frame);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (writer.failure.isEmpty() && readFailure.isEmpty() && !cancel.load()) {
    // A null packet tells the decoder that no more input follows.
    avcodec_send_packet(video.ctx, nullptr);
    writer.drain(video.ctx, frame.frame);
  }
  const QString failure = !writer.failure.isEmpty() ? writer.failure : readFailure;
  if (!failure.isEmpty()) {
    if (error) *error = failure;
    return false;
  }
  if (cancel.load()) {
    if (error) *error = "Cancelled";
    return false;
  }
  if (progress) progress(1.0);
  return writer.count >= 1;
}

}  // namespace brv::media
