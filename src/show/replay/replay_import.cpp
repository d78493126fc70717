/*
 * Decodes queued video files one at a time on a worker thread and records their pictures and sound
 * into the recorders each job carries. enqueue starts the thread when none is busy; run takes jobs
 * off the queue, passes each to importFile and hands the outcome to the context object as a queued
 * call. mutex_ guards the queue, the file name, the progress and the message, and it is not held
 * while a file decodes, so status and enqueue need not wait for an import. Both enqueue and stop
 * may join the worker, so neither may be called from it.
 */
#include "show/replay/replay_import.h"

#include <unistd.h>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "app/queued_call.h"
#include "app/safe_path.h"
#include "app/thread_role.h"
#include "show/replay/audio_recorder.h"
#include "show/replay/camera_recorder.h"

namespace brv {

namespace {

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

double roundHalfAway(double v) { return std::round(v); }

// Rounds, drops to an even number and keeps the result between 2 and limit: 1079.4 becomes 1078,
// and 0.3 becomes 2. The result is even only if limit is even, which canvasSize ensures for its
// sizes.
int evenFit(double v, int limit) {
  int n = static_cast<int>(roundHalfAway(v));
  n -= n % 2;
  n = std::min(n, limit);
  return n < 2 ? 2 : n;
}

// Everything one file needs from FFmpeg, freed together.
struct Decoding {
  // Each pointer may still be null when the destructor runs, since importFile returns early from
  // many places; the FFmpeg free functions used here accept that.
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwrContext* resampler = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* picture = av_frame_alloc();
  ~Decoding() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    avformat_close_input(&format);
    av_frame_free(&picture);
    av_packet_free(&packet);
  }
};

AVCodecContext* openDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  // Zero lets FFmpeg choose the number of threads. A threaded decoder can hold several pictures
  // back, which is one reason importFile drains it at the end.
  context->thread_count = 0;
  if (avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
      avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

// The YUVJ pixel formats mean full range by themselves, even where the frame's range field is not
// set.
bool fullRange(const AVFrame* f) {
  const auto fmt = static_cast<AVPixelFormat>(f->format);
  return f->color_range == AVCOL_RANGE_JPEG || fmt == AV_PIX_FMT_YUVJ420P ||
         fmt == AV_PIX_FMT_YUVJ422P || fmt == AV_PIX_FMT_YUVJ444P;
}

// Picks the YUV matrix to read the picture with. Untagged pictures are judged by height: 576 lines
// or fewer count as BT.601, 720 lines as BT.709. Any other tag is read as BT.709.
int sourceMatrix(const AVFrame* f) {
  if (f->colorspace == AVCOL_SPC_BT470BG || f->colorspace == AVCOL_SPC_SMPTE170M)
    return SWS_CS_ITU601;
  if (f->colorspace == AVCOL_SPC_UNSPECIFIED && f->height <= 576) return SWS_CS_ITU601;
  return SWS_CS_ITU709;
}

}  // namespace

std::pair<int, int> ReplayImporter::canvasSize(const std::string& size) {
  int w = 1920;
  int h = 1080;
  int rw = 0;
  int rh = 0;
  const int read = std::sscanf(size.c_str(), "%dx%d", &rw, &rh);
  // Each number replaces its default only if it was read, so "1280" gives 1280 x 1080.
  if (read >= 1) w = rw;
  if (read >= 2) h = rh;
  // Even sizes are needed because NV12 keeps one chroma sample for two pixels each way. "1281x721"
  // becomes 1280 x 720, and "0x0" becomes 16 x 16.
  w = std::min(std::max(w - (w % 2), 16), 7680);
  h = std::min(std::max(h - (h % 2), 16), 4320);
  return {w, h};
}

ReplayImportResult ReplayImporter::importFile(const ReplayImportJob& job, double now,
                                              const std::atomic<bool>& stop,
                                              const std::function<void(double)>& progress) {
  ReplayImportResult result;
  result.fileName = fileNameOf(job.path);
  result.flyEvent = job.flyEvent;
  result.flyRequest = job.flyRequest;
  const QString name = QString::fromStdString(result.fileName);
  CameraRecorder& camera = *job.camera;
  const double last = camera.lastTime();
  // Time of the clip's first picture on the track, in milliseconds. It lies at least one second
  // after the last recorded picture and not before now: with last = 5000 and now = 5200 the clip
  // starts at 6000.
  const double base = std::max(camera.empty() ? 1000.0 : last + 1000.0, now);

  Decoding d;
  // Only the file protocol: a path cannot name a network address or a
  // concatenation of other files.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  std::string url = "file:" + job.path;
  // A remote caller's file is the one judged: FFmpeg opens the same open
  // file through /proc/self/fd, and the descriptor is let go once it has.
  int judged = -1;
  if (job.remoteFolders) {
    QString why;
    judged = openRemoteFileForReading(QString::fromStdString(job.path), *job.remoteFolders, &why);
    if (judged < 0) {
      av_dict_free(&options);
      qWarning("Instant Replay import of %s refused: %s", qPrintable(name), qPrintable(why));
      result.error = "Unable to open " + name;
      return result;
    }
    url = "file:/proc/self/fd/" + std::to_string(judged);
  }
  const int opened = avformat_open_input(&d.format, url.c_str(), nullptr, &options);
  // FFmpeg leaves the entries it did not use in the dictionary, so it is freed whether or not
  // opening worked.
  av_dict_free(&options);
  if (judged >= 0) ::close(judged);
  if (opened < 0) {
    result.error = "Unable to open " + name;
    return result;
  }
  if (avformat_find_stream_info(d.format, nullptr) < 0) {
    result.error = name + ": unknown format";
    return result;
  }
  const int videoIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) {
    result.error = name + " has no video";
    return result;
  }
  // Naming the video stream as the related one makes FFmpeg prefer sound from the same programme.
  const int audioIndex =
      av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
  const AVStream* vs = d.format->streams[videoIndex];
  d.video = openDecoder(vs);
  if (!d.video) {
    result.error = name + ": unsupported video codec";
    return result;
  }
  const AVStream* as = audioIndex >= 0 ? d.format->streams[audioIndex] : nullptr;
  // Sound is optional: a missing decoder or a resampler that fails to start leaves the import
  // running with pictures only.
  if (as && job.audio) {
    d.audio = openDecoder(as);
    if (d.audio) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&d.resampler, &stereo, AV_SAMPLE_FMT_S16, 48000,
                              &d.audio->ch_layout, d.audio->sample_fmt, d.audio->sample_rate, 0,
                              nullptr) < 0 ||
          swr_init(d.resampler) < 0)
        swr_free(&d.resampler);
    }
  }

  const double vtb = av_q2d(vs->time_base);
  // The video's own start time is taken off both picture and sound times, which puts the first
  // picture at base and keeps the two in step. A start of 126000 ticks at 1/90000 is 1400 ms.
  const double startOffset =
      vs->start_time != AV_NOPTS_VALUE ? static_cast<double>(vs->start_time) * vtb * 1000.0 : 0.0;
  // Length of one picture: 30000/1001 gives about 33.37 ms, and an unknown rate counts as 40 ms.
  // It places pictures without a time and extends the clip's end past its last picture.
  const double frameMs = vs->avg_frame_rate.num < 1 || vs->avg_frame_rate.den < 1
                             ? 40.0
                             : 1000.0 * vs->avg_frame_rate.den / vs->avg_frame_rate.num;
  // FFmpeg counts the container's duration in microseconds. An unknown duration is negative and
  // becomes 0, which turns progress reports off.
  const double duration =
      d.format->duration >= 1 ? static_cast<double>(d.format->duration) / 1000.0 : 0.0;
  double first = -1;
  double lastPicture = -1;
  const int W = job.width;
  const int H = job.height;
  int scaledFor[3] = {0, 0, -1};

  // Takes every picture the decoder has ready and records it. It must run after each packet sent,
  // because a decoder with untaken output may refuse the next packet.
  const auto takePictures = [&] {
    while (avcodec_receive_frame(d.video, d.picture) == 0) {
      AVFrame* f = d.picture;
      const std::int64_t ts =
          f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
      double t;
      if (ts != AV_NOPTS_VALUE) {
        t = base + static_cast<double>(ts) * vtb * 1000.0 - startOffset;
      } else {
        t = lastPicture >= 0 ? lastPicture + frameMs : base;
      }
      // Recorded times have to grow, so a picture that is not later than the last accepted one is
      // dropped, as is one more than a millisecond before base. The millisecond leaves room for
      // rounding.
      if (t < base - 1 || (lastPicture >= 0 && t <= lastPicture)) {
        av_frame_unref(f);
        continue;
      }
      const double sar = f->sample_aspect_ratio.num < 1 || f->sample_aspect_ratio.den < 1
                             ? 1.0
                             : av_q2d(f->sample_aspect_ratio);
      // Pixels need not be square: 720 x 576 with a 16:15 pixel shape is shown 768 wide.
      const double displayW = f->width * sar;
      // The smaller factor makes the whole picture fit. For 768 x 576 on 1920 x 1080 it is
      // min(1.875, 2.5) = 1.875, which gives 1440 x 1080 with 240 columns of black on either side.
      const double scale = std::min(static_cast<double>(H) / f->height, W / displayW);
      const int sw = evenFit(displayW * scale, W);
      const int sh = evenFit(f->height * scale, H);
      d.scaler = sws_getCachedContext(d.scaler, f->width, f->height,
                                      static_cast<AVPixelFormat>(f->format), sw, sh,
                                      AV_PIX_FMT_NV12, SWS_BICUBIC, nullptr, nullptr, nullptr);
      if (!d.scaler) {
        av_frame_unref(f);
        continue;
      }
      const int matrix = sourceMatrix(f);
      const int range = fullRange(f) ? 1 : 0;
      if (scaledFor[0] != matrix || scaledFor[1] != range || scaledFor[2] != f->format) {
        sws_setColorspaceDetails(d.scaler, sws_getCoefficients(matrix), range,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
        scaledFor[0] = matrix;
        scaledFor[1] = range;
        scaledFor[2] = f->format;
      }
      // An NV12 canvas holds W x H bytes of luma, then half as many of interleaved chroma. Chroma
      // 128 is neutral and luma 16 is black in limited range, so what the picture leaves uncovered
      // is black.
      std::vector<std::uint8_t> canvas(static_cast<std::size_t>(W) * H * 3 / 2, 128);
      std::fill(canvas.begin(), canvas.begin() + static_cast<std::ptrdiff_t>(W) * H, 16);
      // The column must be even, since chroma bytes alternate between U and V and an odd start
      // would swap them.
      const int x = ((W - sw) / 2) & ~1;
      const int y = (H - sh) / 2;
      std::uint8_t* planes[4] = {
          canvas.data() + static_cast<std::size_t>(y & ~1) * W + x,
          canvas.data() + static_cast<std::size_t>(W) * H + static_cast<std::size_t>(y / 2) * W + x,
          nullptr, nullptr};
      int strides[4] = {W, W, 0, 0};
      sws_scale(d.scaler, f->data, f->linesize, 0, f->height, planes, strides);
      av_frame_unref(f);
      // A picture the recorder does not take leaves first and lastPicture alone, so the result
      // covers only recorded pictures.
      if (!camera.pushWait(canvas, W, H, t)) continue;
      lastPicture = t;
      if (first < 0) first = t;
      if (duration > 0 && progress) progress(std::clamp((t - base) / duration, 0.0, 1.0));
    }
  };

  double nextSound = -1;  // where sound without a time goes: after the last block
  std::vector<std::int16_t> sound;
  // Sound counterpart of takePictures. It borrows the same AVFrame, which works because the two
  // never run inside one another and each releases the frame before moving on.
  const auto takeSound = [&] {
    while (avcodec_receive_frame(d.audio, d.picture) == 0) {
      AVFrame* f = d.picture;
      // Without a resampler the frames are still taken and thrown away, so that the decoder keeps
      // accepting packets.
      if (!d.resampler) {
        av_frame_unref(f);
        continue;
      }
      const std::int64_t ts =
          f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
      const bool timed = ts != AV_NOPTS_VALUE;
      // The ticks are in the audio stream's own time base, but the offset taken off is the
      // video's.
      double at = timed ? base + static_cast<double>(ts) * av_q2d(as->time_base) * 1000.0 -
                              startOffset
                        : 0.0;
      // This is an upper bound that includes samples waiting in the resampler; swr_convert then
      // returns how many were really written.
      const int room = swr_get_out_samples(d.resampler, f->nb_samples);
      if (room <= 0) {
        av_frame_unref(f);
        continue;
      }
      sound.resize(static_cast<std::size_t>(room) * 2);
      std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(sound.data())};
      const int got = swr_convert(d.resampler, out, room,
                                  const_cast<const std::uint8_t**>(f->extended_data),
                                  f->nb_samples);
      av_frame_unref(f);
      if (got <= 0) continue;
      std::int64_t skip = 0;
      if (timed && at < base) {
        // Sound from before the first picture is cut off at 48 frames per millisecond. A block of
        // 1024 frames starting 10 ms early loses 480, and the other 544 are written at base.
        skip = static_cast<std::int64_t>(roundHalfAway((base - at) * 48.0));
        if (skip >= got) continue;
        at = base;
      }
      if (!timed || at < 0) at = nextSound >= 0 ? nextSound : base;
      const std::int64_t frames = got - skip;
      job.audio->write(sound.data() + skip * 2, frames, at);
      nextSound = at + static_cast<double>(frames) / 48.0;
    }
  };

  while (!stop.load()) {
    // The end of the file and a read error both end the loop, and whatever was decoded until then
    // is kept.
    if (av_read_frame(d.format, d.packet) < 0) break;
    if (d.packet->stream_index == videoIndex) {
      if (avcodec_send_packet(d.video, d.packet) >= 0) takePictures();
    } else if (d.audio && d.packet->stream_index == audioIndex) {
      if (avcodec_send_packet(d.audio, d.packet) >= 0) takeSound();
    }
    av_packet_unref(d.packet);
  }
  // A stopped import returns with no error and no times, so the caller has to check the stop flag
  // before using the result, as run does.
  if (stop.load()) {
    camera.finish();
    return result;
  }
  // A null packet tells the decoder that the input is over, and it then gives out the pictures it
  // was still holding. Without this step the clip could lose its last pictures.
  avcodec_send_packet(d.video, nullptr);
  takePictures();
  if (d.audio) {
    avcodec_send_packet(d.audio, nullptr);
    takeSound();
  }
  camera.finish();
  if (first < 0) {
    result.error = name + ": no picture could be decoded";
    return result;
  }
  result.in = first;
  result.out = lastPicture + frameMs;
  return result;
}

ReplayImporter::ReplayImporter(QObject* context, std::function<double()> now, Deliver deliver,
                               std::function<void()> finished)
    : context_(context),
      now_(std::move(now)),
      deliver_(std::move(deliver)),
      finished_(std::move(finished)) {}

// The worker uses this object's members, so it has to be joined before they go.
ReplayImporter::~ReplayImporter() { stop(); }

bool ReplayImporter::enqueue(std::vector<ReplayImportJob> jobs, bool front, bool clearMessage) {
  {
    std::lock_guard lock(mutex_);
    for (ReplayImportJob& job : jobs) {
      // Jobs put at the front one by one end up reversed: A then B leaves B first.
      if (front)
        queue_.push_front(std::move(job));
      else
        queue_.push_back(std::move(job));
    }
    if (clearMessage) message_.clear();
    // The worker clears busy_ under this same lock once it finds the queue empty. A job added here
    // is therefore either seen by the running worker or gets a new thread, and is not left
    // waiting.
    if (busy_.load()) return false;
    busy_ = true;
  }
  // A worker that has cleared busy_ may still be finishing. It must be joined first, because
  // assigning to a joinable std::thread ends the program, and stop_ may be reset only after it has
  // gone.
  if (thread_.joinable()) thread_.join();
  stop_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void ReplayImporter::stop() {
  stop_ = true;
  // The join comes before the lock: the worker takes mutex_ to report progress, so waiting for it
  // with the mutex held would deadlock.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  queue_.clear();
  // A worker that leaves because of stop_ does not clear busy_ itself. Left set, it would keep
  // enqueue from ever starting another thread.
  busy_ = false;
  fileName_.clear();
}

bool ReplayImporter::importing() const {
  std::lock_guard lock(mutex_);
  return busy_.load() || !queue_.empty();
}

QString ReplayImporter::status() const {
  std::lock_guard lock(mutex_);
  if (busy_.load() && !fileName_.empty()) {
    QString text = QString("Importing %1 %2 %")
                       .arg(QString::fromStdString(fileName_))
                       .arg(static_cast<int>(std::round(progress_ * 100)));
    if (!queue_.empty()) text += QString(" (%1 more)").arg(queue_.size());
    return text;
  }
  return message_;
}

void ReplayImporter::setMessage(const QString& message) {
  std::lock_guard lock(mutex_);
  message_ = message;
}

void ReplayImporter::run() {
  setThreadRole(ThreadRole::Interactive, 0);
  const QPointer<QObject> context(context_);
  while (!stop_.load()) {
    ReplayImportJob job;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        busy_ = false;
        fileName_.clear();
        break;
      }
      job = queue_.front();
      queue_.pop_front();
      fileName_ = fileNameOf(job.path);
      progress_ = 0;
    }
    // The clock function is called here on the worker thread, once per file, just before decoding,
    // so time spent in the queue does not count.
    const ReplayImportResult result = importFile(job, now_(), stop_, [this](double p) {
      std::lock_guard lock(mutex_);
      progress_ = p;
    });
    // The result is dropped once a stop was asked for, even if the file had just been completed.
    if (stop_.load()) break;
    // The call holds its own copies of the callback and the result, so it does not depend on the
    // importer still being there when it runs.
    if (context) queueCall(context.data(), [deliver = deliver_, result] { deliver(result); });
  }
  if (context) queueCall(context.data(), [finished = finished_] { finished(); });
}

}  // namespace brv
