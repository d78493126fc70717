// Choosing, configuring and opening the encoder of a sent video stream:
// H.264 from a list of encoders tried in order (the first that opens wins),
// or VP8 through libvpx, set up for real-time, low-latency sending.
#pragma once

#include <functional>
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

// How an encoder is built. The defaults are the meeting sender's; a stream
// with other needs passes its own.
struct EncoderPlan {
  // A key frame at least every gopSeconds × fps pictures.
  int gopSeconds = 100;
  // The encoder's own key frames at least minKeySeconds × fps pictures
  // apart (0: the encoder's default).
  int minKeySeconds = 0;
  // The H.264 encoders to try for a picture size (empty: h264Candidates()).
  std::function<std::vector<H264Candidate>(int width, int height)> h264;
  // A candidate takes NV12 whenever its encoder lists it or lists nothing.
  bool nv12WhenListed = false;
  // libx264 follows a new bit rate in place instead of re-opening.
  bool x264RateInPlace = false;
  // The error text when FFmpeg has none of the H.264 encoders.
  std::string noH264 = "this FFmpeg build has no H.264 encoder";
};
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
  bool open(bool h264, int width, int height, int fps, int kbps, std::string* error, const EncoderPlan& plan = {});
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
