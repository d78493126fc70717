// Media fixtures made at test time with the ffmpeg command line into one
// temporary folder, and small helpers to decode their first picture and to
// wait for a media source's reports.
#pragma once

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/sources/source.h"

namespace brv::test {

inline bool haveFfmpeg() { return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(); }

// The fixture `name`, made once per test run with `ffmpeg -y <args> <path>`;
// empty when ffmpeg is missing or fails.
inline std::string mediaFixture(const QString& name, const QStringList& args) {
  static QTemporaryDir dir;
  static std::map<QString, std::string> made;
  if (auto it = made.find(name); it != made.end()) return it->second;
  const QString path = dir.filePath(name);
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-y", "-loglevel", "error"} + args + QStringList{path});
  const bool ok = ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
                  ffmpeg.exitCode() == 0;
  return made[name] = ok ? path.toStdString() : std::string();
}

inline QString tempFolder() {
  static QTemporaryDir dir;
  return dir.path();
}

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// The first decoded picture of the file's best video stream; a headerless
// raw file is read with the given pixel format and size.
inline FramePtr firstPicture(const std::string& path, const char* rawPixFmt = nullptr,
                             const char* rawSize = nullptr) {
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* fmt = nullptr;
  AVDictionary* options = nullptr;
  const AVInputFormat* input = nullptr;
  if (rawPixFmt) {
    input = av_find_input_format("rawvideo");
    av_dict_set(&options, "pixel_format", rawPixFmt, 0);
    av_dict_set(&options, "video_size", rawSize, 0);
  }
  const int opened = avformat_open_input(&fmt, path.c_str(), input, &options);
  av_dict_free(&options);
  if (opened < 0) return nullptr;
  avformat_find_stream_info(fmt, nullptr);
  FramePtr result;
  const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index >= 0) {
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
    if (avcodec_open2(ctx, codec, nullptr) >= 0) {
      AVPacket* pkt = av_packet_alloc();
      FramePtr frame(av_frame_alloc());
      bool got = false;
      while (!got && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == index && avcodec_send_packet(ctx, pkt) >= 0)
          got = avcodec_receive_frame(ctx, frame.get()) >= 0;
        av_packet_unref(pkt);
      }
      if (!got && avcodec_send_packet(ctx, nullptr) >= 0) got = avcodec_receive_frame(ctx, frame.get()) >= 0;
      if (got) result = std::move(frame);
      av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
  }
  avformat_close_input(&fmt);
  return result;
}

// Collects a source's reports; `waitFor` blocks until one matches.
class InfoLog {
 public:
  void attach(Source& source) {
    source.onInfo = [this](const SourceInfo& info) {
      std::lock_guard lock(mutex_);
      infos_.push_back(info);
      cv_.notify_all();
    };
  }
  template <typename Pred>
  std::optional<SourceInfo> waitFor(Pred pred, int ms = 5000) {
    std::unique_lock lock(mutex_);
    std::optional<SourceInfo> found;
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (const SourceInfo& info : infos_)
        if (pred(info)) return (found = info), true;
      return false;
    });
    return found;
  }
  std::optional<SourceInfo> opened(int ms = 5000) {
    return waitFor([](const SourceInfo& i) { return i.clearError; }, ms);
  }
  std::optional<SourceInfo> error(int ms = 5000) {
    return waitFor([](const SourceInfo& i) { return i.error.has_value(); }, ms);
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<SourceInfo> infos_;
};

// Waits for a condition a real decode thread makes true; a loaded machine
// can hold a decode thread for seconds.
template <typename Pred>
bool eventually(Pred pred, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace brv::test
