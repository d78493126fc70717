// The FFmpeg decoder of one received video stream: VP8, VP9 or H.264 by
// codec name, in low-delay mode with slice threads, fed the pieces of one
// coded picture at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace brv::media {

class PictureDecoder {
 public:
  PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;
  ~PictureDecoder();

  // Frees the open decoder and opens the one for `codec` ("vp9", "vp8", any
  // other name H.264). False when FFmpeg has none or it does not open.
  bool open(const std::string& codec);
  bool isOpen() const { return ctx_ != nullptr; }
  const std::string& codec() const { return codec_; }
  void flush();

  struct Result {
    bool sendFailed = false;   // an error other than "try again"
    bool errorFlags = false;   // a picture came out with decode-error flags
    AVFrame* picture = nullptr;  // the last picture out; the caller frees it
  };
  // Sends each piece with the presentation time `ptsUs` and keeps the last
  // picture the decoder gives back.
  Result decode(const std::vector<std::vector<std::uint8_t>>& pieces, bool key, std::int64_t ptsUs);

 private:
  void close();

  AVCodecContext* ctx_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::string codec_;
};

}  // namespace brv::media
