// The video decoder of a media source's decode thread: opening in hardware
// where the rules allow, the count of hardware errors with the fall-back to
// software, the one-line description of the decoder and the conversion of
// its pictures into frames. Decode thread only, except the process-wide
// device cache and ProRes flag.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "sources/media/frame_conv.h"

struct AVBufferRef;
struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace brv {

// H.264 streams the hardware decoder cannot take: the 10-bit, 4:2:2 and 4:4:4
// profiles, and any profile whose pixel format has more than 8 bits or no
// vertical chroma subsampling.
bool h264Unsuitable(int profile, int pixelFormat);
// Whether a stream with these parameters is tried in hardware.
bool hardwareWanted(const AVCodecParameters* par, bool hwDecode, bool forcedSoftware);
// Set once a ProRes hardware decode failed; ProRes then stays in software.
std::atomic<bool>& proresHardwareFailed();
// A new reference to the process-wide hardware device, or null. The first
// call tries to make it; a failure is logged once and remembered.
AVBufferRef* sharedHardwareDevice();

// The threads a software decoder takes when `decoders` media decodes run at
// once on `processors`, for a stream of `pixelsPerSecond` (0: not known).
// Frame threads cost work of their own: one 1080p30 H.264 decode took a
// sixth more processor time on two threads than on one, and a fifth more on
// FFmpeg's own choice (a frame thread for every processor and one more).
// So a stream takes a thread for each kPixelsPerDecodeThread of its rate,
// at least one, within its share of the processors: all of them for one
// decode alone, else the processors shared out, at least one each. Ten
// decodes of FFmpeg's own choice on four processors ran fifty frame threads,
// each holding a picture, for a tenth more work than one thread each. A
// stream of unknown rate takes its whole share (FFmpeg's own choice, 0, for
// one alone).
int decoderThreads(int processors, int decoders, double pixelsPerSecond = 0);
// What one decode thread is given: 1080p60, which one thread of this
// machine decodes in H.264 at 6 Mbit/s in a fifth of a processor.
inline constexpr double kPixelsPerDecodeThread = 1920.0 * 1080.0 * 60.0;
// The media decode threads running in the process; each counts itself
// before it opens anything, so decoders opened together share the
// processors out between them all.
std::atomic<int>& mediaDecodeThreads();

class VideoDecoder {
 public:
  // What the decoder is driven with; tests replace these.
  struct Ops {
    int (*send)(AVCodecContext*, const AVPacket*);
    int (*receive)(AVCodecContext*, AVFrame*);
    AVBufferRef* (*device)();
    bool attachDevice;  // hand the device to the codec (false: a stand-in)
  };
  static Ops defaultOps();

  explicit VideoDecoder(std::string address);
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;
  ~VideoDecoder();

  // Opens the decoder of the stream; false when it cannot be opened.
  bool open(AVFormatContext* format, AVStream* stream, bool hwDecode, bool live);
  void close();
  bool isOpen() const { return ctx_ != nullptr; }
  // Sends one packet (null: end of stream) and hands every picture it gives
  // to `onFrame`; falls back to software after repeated hardware errors.
  void decodePacket(const AVPacket* packet, const std::function<void(AVFrame*)>& onFrame);
  // Hands on what the decoder still holds.
  void receive(const std::function<void(AVFrame*)>& onFrame);
  void flush();
  // The picture as a frame (scaled when scaleWidth >= 1); null when unusable.
  std::shared_ptr<const VideoFrame> toVideoFrame(AVFrame* frame, int scaleWidth, int scaleHeight);
  // The description of the decoder for the first picture after an open.
  std::string describe(const AVFrame* frame) const;

  AVCodecContext* context() const { return ctx_; }
  bool hardware() const { return device_ != nullptr; }
  bool forcedSoftware() const { return forcedSoftware_; }
  int hardwareErrors() const { return hwErrors_; }

  Ops ops;

 private:
  void countError(int err);

  std::string address_;
  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  bool hwDecode_ = true;
  bool live_ = false;
  AVCodecContext* ctx_ = nullptr;
  AVBufferRef* device_ = nullptr;
  bool forcedSoftware_ = false;
  int hwErrors_ = 0;
  AVFrame* download_ = nullptr;
  FrameConv conv_;
};

}  // namespace brv
