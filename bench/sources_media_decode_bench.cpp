// Unpaced decoding and conversion of a 10 s 1080p25 H.264 file made by the
// ffmpeg command line, through the media source's video decoder (software,
// pictures wrapped or converted into frames), against
// `ffmpeg -benchmark -i f.mp4 -f null -` on the same file in the same run.
// Prints both times and their ratio (target: 1.2 or less).
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "sources/media/video_decoder.h"

namespace {

double decodeAndConvert(const std::string& path, int& pictures) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(fmt, nullptr);
  const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  brv::VideoDecoder decoder(path);
  const auto start = std::chrono::steady_clock::now();
  if (!decoder.open(fmt, fmt->streams[index], true, false)) return -1;
  AVPacket* packet = av_packet_alloc();
  auto onFrame = [&](AVFrame* frame) {
    if (decoder.toVideoFrame(frame, 0, 0)) ++pictures;
  };
  while (av_read_frame(fmt, packet) >= 0) {
    if (packet->stream_index == index) decoder.decodePacket(packet, onFrame);
    av_packet_unref(packet);
  }
  decoder.decodePacket(nullptr, onFrame);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  av_packet_free(&packet);
  avformat_close_input(&fmt);
  return seconds;
}

double ffmpegRealTime(const QString& path) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-benchmark", "-i", path, "-f", "null", "-"});
  ffmpeg.waitForFinished(120000);
  const QString log = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("rtime=([0-9.]+)s")).match(log);
  return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.mp4"));
  QProcess make;
  make.start(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                         "testsrc2=s=1920x1080:r=25", "-t", "10", "-c:v", "libx264",
                                         "-pix_fmt", "yuv420p", path});
  if (!make.waitForFinished(300000) || make.exitCode() != 0) {
    std::fprintf(stderr, "could not make the test file\n");
    return 1;
  }
  const double reference = ffmpegRealTime(path);
  int pictures = 0;
  const double ours = decodeAndConvert(path.toStdString(), pictures);
  std::printf("pictures %d\nbrivane decode+convert %.3f s\nffmpeg -benchmark rtime %.3f s\nratio %.2f (target <= 1.2)\n",
              pictures, ours, reference, reference > 0 ? ours / reference : -1.0);
  return 0;
}
