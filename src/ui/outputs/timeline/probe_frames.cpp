// Measures a recording in timeline frames with libavformat.
#include <cmath>

#include "ui/outputs/timeline/timeline.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace brv::nle {

namespace {

int64_t secondsToFrames(double seconds, const TimelineRate& rate) {
  // Written as a negation so that NaN is turned away along with zero and negative values.
  if (!(seconds > 0)) return -1;
  // Counts whole frames only: 10 seconds at 30000/1001 are 299.7 frames and give 299. The small
  // addend keeps a product that lands a hair under a whole number from losing a frame.
  return static_cast<int64_t>(std::floor(seconds * static_cast<double>(rate.timescale) /
                                             static_cast<double>(rate.frameDurationNum) +
                                         0.000001));
}

// A frame count at the file's own rate, counted at the timeline's: a 25 fps
// file in a 50 fps take spans twice as many timeline frames as it holds.
int64_t toTimelineFrames(int64_t frames, AVRational fileRate, const TimelineRate& rate) {
  if (fileRate.num <= 0 || fileRate.den <= 0) return frames;
  const double file = av_q2d(fileRate);
  const double timeline = static_cast<double>(rate.timescale) / static_cast<double>(rate.frameDurationNum);
  // Tolerates a slightly inexact average rate. 30 against 29.97 is 0.1 percent apart and still
  // converted: 3000 frames become 2997.
  if (std::abs(file - timeline) <= timeline * 0.0005) return frames;
  return std::llround(static_cast<double>(frames) * timeline / file);
}

}  // namespace

// Prefers the video stream's frame count, then that stream's duration, then the container's, which
// is also what a sound-only file uses. Any failure gives -1.
int64_t probeFrames(const QString& path, const TimelineRate& rate) {
  AVFormatContext* context = nullptr;
  // Returning without a close is right here, because avformat_open_input frees the context when it
  // fails.
  if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0) return -1;
  int64_t result = -1;
  if (avformat_find_stream_info(context, nullptr) >= 0) {
    double seconds = context->duration >= 1 ? static_cast<double>(context->duration) / AV_TIME_BASE : -1;
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    bool counted = false;
    if (index >= 0) {
      const AVStream* stream = context->streams[index];
      if (stream->nb_frames > 0) {
        const AVRational fileRate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        result = toTimelineFrames(stream->nb_frames, fileRate, rate);
        counted = true;
      } else if (stream->duration > 0) {
        seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
      }
    }
    if (!counted) result = secondsToFrames(seconds, rate);
  }
  avformat_close_input(&context);
  return result;
}

}  // namespace brv::nle
