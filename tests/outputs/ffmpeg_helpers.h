// Helpers of the outputs tests: FFmpeg contexts freed on scope exit and
// running ffprobe on written files.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

namespace brv::test {

struct CodecCtxDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecCtx = std::unique_ptr<AVCodecContext, CodecCtxDeleter>;

inline CodecCtx encoderContext(const char* name) {
  return CodecCtx(avcodec_alloc_context3(avcodec_find_encoder_by_name(name)));
}

// An option dictionary freed on scope exit.
struct Options {
  AVDictionary* d = nullptr;
  ~Options() { av_dict_free(&d); }
  std::string get(const char* key) const {
    const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
    return e ? e->value : "<none>";
  }
};

// Runs ffprobe with `args` and returns its standard output.
inline QString ffprobe(const QStringList& args) {
  QProcess p;
  p.start("ffprobe", QStringList{"-v", "error"} + args);
  p.waitForFinished(20000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace brv::test
