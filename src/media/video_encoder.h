// Choosing, configuring and opening the encoder of a sent video stream:
// H.264 from a list of encoders tried in order (the first that opens wins),
// or VP8 through libvpx, set up for real-time, low-latency sending.
#pragma once

#include <map>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace brv::media {

struct H264Candidate {
  std::string name;
  bool nv12 = false;
  std::map<std::string, std::string> options;
};
// The H.264 encoders in the order they are tried.
const std::vector<H264Candidate>& h264Candidates();
// The VP8 options for a picture size.
std::map<std::string, std::string> vp8Options(int width, int height);
// The rate-control buffer for a bit rate: max(kbps × 500, 64000) bits.
int rateBufferBits(int kbps);
// Encoder threads for a machine with `hardwareThreads` threads.
int encoderThreads(unsigned hardwareThreads);

class VideoEncoder {
 public:
  VideoEncoder() = default;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  ~VideoEncoder();

  // Closes the previous encoder and opens a new one; false with `error` set
  // when none opens.
  bool open(bool h264, int width, int height, int fps, int kbps, std::string* error);
  void close();

  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  std::string label;
  int width = 0, height = 0, fps = 0, kbps = 0;
  bool nv12 = false;
  bool reopenForBitrate = false;
};

}  // namespace brv::media
