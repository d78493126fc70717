// Encodes the frames of a video delay clip into a movie file with FFmpeg:
// the container, encoder and size follow the codec name and the first
// picture; every picture after it is scaled to that size. One thread uses
// a writer from start to finish.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

namespace brv::videodelay {

// What the codec name chooses: "MJPEG...", "YUV..." and "DV..." write an
// AVI with their own encoder, any other name an MP4 with H.264 (MPEG-4 as
// the last resort).
enum class ClipCodec { H264, Mjpeg, Yuv, Dv };
ClipCodec clipCodec(const std::string& codecName);
bool clipIsAvi(const std::string& codecName);

// The encoding's frame rate as a time base: 1001/30000 near 29.97,
// 1001/60000 near 59.94, else 1/round(rate).
struct Rational {
  int num = 1;
  int den = 30;
};
Rational clipTimeBase(double fps);

// The most a clip of `frames` pictures at `fps` takes on the disk when its
// pictures are at most `width` x `height`: the raw pictures for YUV, the
// fixed frame of DV, a 4:2:0 picture a frame for MJPEG and twice the bit
// rate for H.264 and MPEG-4, with room for the headers and the index.
std::uint64_t clipBytesAtMost(const std::string& codecName, int width, int height, double fps,
                              int frames);

class ClipWriter {
 public:
  ClipWriter(QString path, std::string codecName, double fps);
  ~ClipWriter();
  ClipWriter(const ClipWriter&) = delete;
  ClipWriter& operator=(const ClipWriter&) = delete;

  // Opens the file on the first picture, then encodes it. False once an
  // error is set; later pictures are not written.
  bool write(const QImage& image);
  // Drains the encoder and writes the trailer; sets "The Video Delay buffer
  // is empty" when nothing was opened. Returns the error, empty on success.
  QString finish();

  QString error() const { return error_; }
  bool opened() const;
  // The encoder that opened, such as "libx264"; empty before.
  std::string encoderName() const;
  int width() const;
  int height() const;

 private:
  struct Impl;
  bool open(const QImage& first);
  bool encode(bool flush);

  QString path_;
  std::string codecName_;
  double fps_;
  QString error_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brv::videodelay
