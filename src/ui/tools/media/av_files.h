// What the media jobs share: opening an input, FFmpeg's error texts, and the
// output file written under a temporary name beside its target.
#pragma once

#include <QString>
#include <functional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brv::media {

// FFmpeg's description of an error code.
QString avErrorText(int code);

// Opens `path` and reads its stream information. `tolerant` generates
// missing times, drops corrupt packets and turns error recognition off.
// Errors: "Unable to open <path>: <reason>", "Unable to read <path>: <reason>".
bool openInput(AVFormatContext** ctx, const QString& path, QString* error, bool tolerant);

// Closes an input opened by openInput; null is fine.
struct InputCloser {
  AVFormatContext* ctx = nullptr;
  ~InputCloser() {
    if (ctx) avformat_close_input(&ctx);
  }
};

// How an output file's bytes are opened; tests replace it to make writes fail.
using OutputOpener = std::function<int(AVIOContext** io, const QString& path)>;
OutputOpener& outputOpener();

// The output file of a job: the muxer writes to a temporary name in the
// target's folder; `commit` renames it onto the target. Unless committed,
// the temporary file is deleted when this ends.
class StagedOutput {
 public:
  explicit StagedOutput(const QString& target);
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Opens the temporary file for `ctx` (its pb); an FFmpeg code.
  int open(AVFormatContext* ctx);
  // Closes the file; an FFmpeg code (a failed flush is a failed write).
  int close(AVFormatContext* ctx);
  // Moves the written file onto the target; false with the reason.
  bool commit(QString* reason);
  const QString& tempPath() const { return temp_; }

 private:
  QString target_;
  QString temp_;
  bool opened_ = false;
  bool committed_ = false;
};

// "Unable to write <file>: <reason>".
QString unableToWrite(const QString& file, int code);

}  // namespace brv::media
