#include "ui/tools/media/av_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brv::media {

QString avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

bool openInput(AVFormatContext** ctx, const QString& path, QString* error, bool tolerant) {
  AVDictionary* options = nullptr;
  if (tolerant) av_dict_set(&options, "fflags", "+genpts+discardcorrupt", 0);
  const QByteArray name = path.toUtf8();
  int rc = avformat_open_input(ctx, name.constData(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) {
    if (error) *error = "Unable to open " + path + ": " + avErrorText(rc);
    return false;
  }
  if (tolerant) (*ctx)->error_recognition = 0;
  rc = avformat_find_stream_info(*ctx, nullptr);
  if (rc < 0) {
    avformat_close_input(ctx);
    if (error) *error = "Unable to read " + path + ": " + avErrorText(rc);
    return false;
  }
  return true;
}

OutputOpener& outputOpener() {
  static OutputOpener opener = [](AVIOContext** io, const QString& path) {
    return avio_open(io, path.toUtf8().constData(), AVIO_FLAG_WRITE);
  };
  return opener;
}

StagedOutput::StagedOutput(const QString& target) : target_(target) {
  const QFileInfo info(target);
  // A hidden name in the same folder, so the final rename stays on one file
  // system and file browsers do not show the half-written file.
  temp_ = info.path() + "/." + info.fileName() + "." +
          QUuid::createUuid().toString(QUuid::Id128).left(8) + ".part";
}

StagedOutput::~StagedOutput() {
  if (opened_ && !committed_) QFile::remove(temp_);
}

int StagedOutput::open(AVFormatContext* ctx) {
  // Muxers that rewrite their file at the end (the MP4 index moved to the
  // front) read it back by the context's name.
  av_free(ctx->url);
  ctx->url = av_strdup(temp_.toUtf8().constData());
  const int rc = outputOpener()(&ctx->pb, temp_);
  opened_ = rc >= 0;
  return rc;
}

int StagedOutput::close(AVFormatContext* ctx) {
  if (!ctx->pb) return 0;
  avio_flush(ctx->pb);
  const int error = ctx->pb->error;
  const int rc = avio_closep(&ctx->pb);
  return error < 0 ? error : rc;
}

bool StagedOutput::commit(QString* reason) {
  if (std::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(target_).constData()) !=
      0) {
    if (reason) *reason = QString::fromLocal8Bit(strerror(errno));
    return false;
  }
  committed_ = true;
  return true;
}

QString unableToWrite(const QString& file, int code) {
  return "Unable to write " + file + ": " + avErrorText(code);
}

}  // namespace brv::media
