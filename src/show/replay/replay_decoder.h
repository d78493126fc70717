// Decodes one packet of a replay video file (a JPEG picture or a ProRes
// frame) into a picture. Every reader keeps its own decoder.
#pragma once

#include <cstddef>
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace brv {

class ReplayDecoder {
 public:
  ReplayDecoder() = default;
  ~ReplayDecoder();
  ReplayDecoder(const ReplayDecoder&) = delete;
  ReplayDecoder& operator=(const ReplayDecoder&) = delete;

  // Decodes a packet into `out` (cleared first): NV12, YUV420P and
  // YUVJ420P pictures as they come, anything else converted to NV12.
  // `profile` is 1 for ProRes recorded in the higher quality, else 0.
  bool decode(bool proRes, int profile, const std::uint8_t* data, std::size_t size, AVFrame* out);
  void reset();

 private:
  bool open(bool proRes, int profile);

  AVCodecContext* context_ = nullptr;
  int kind_ = -1;
  int profile_ = -1;
  AVPacket* packet_ = nullptr;
  AVFrame* picture_ = nullptr;
  SwsContext* scaler_ = nullptr;
};

}  // namespace brv
