// The video decoder of a media source's decode thread: opening in hardware
// where the rules allow, the count of hardware errors with the fall-back to
// software, the one-line description of the decoder and the conversion of
// its pictures into frames. Decode thread only, except the process-wide
// device cache and ProRes flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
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

// Whether an H.264 access unit holds a slice other pictures refer to
// (nal_ref_idc above zero); `lengthSize` is the NAL length field's size of
// a length-prefixed stream, 0 for start codes.
bool h264Referenced(const std::uint8_t* data, std::size_t size, int lengthSize);

// The threads a software decoder takes when `decoders` media decodes run at
// once on `processors`: FFmpeg's own choice (0: frame threads for every
// processor) for one alone, else the processors shared out, at least one
// each. Ten decodes of FFmpeg's own choice on four processors ran fifty
// frame threads, each holding a picture, for a tenth more work than one
// thread each.
int decoderThreads(int processors, int decoders);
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
  // Reduced decoding, for pictures only a multiview cell shows: an H.264
  // software decode leaves the loop filter out of the pictures no other
  // picture refers to, so every reference, and so every later picture
  // decoded in full, stays as a full decode has it. Such pictures come out
  // as reduced decodes. Other decoders, and frame-threaded ones, ignore it.
  void setReduced(bool reduced);
  bool reducedPending() const { return !reducedTimes_.empty(); }
  // Decodes again, in full, what was sent since the newest key picture at
  // or before `fromUs` (the stream's time in microseconds), with a new
  // decoder that then takes over: the pictures it gives go to `onFrame`,
  // and no picture sent before comes out reduced any more. False (nothing
  // done) when no key picture is kept or no decoder opens.
  bool redecodeFromKey(std::int64_t fromUs, const std::function<void(AVFrame*)>& onFrame);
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
  void keepPacket(const AVPacket* packet);
  void dropKept();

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
  bool reduced_ = false;
  int nalLengthSize_ = 0;
  // Time stamps of the pictures sent while reduced that skip the filter:
  // not yet out of the decoder, and out of it.
  std::set<std::int64_t> reducedTimes_;
  std::set<std::int64_t> reducedOut_;
  // The packets sent since a key picture, and where each key picture
  // among them is (the first is one).
  std::deque<AVPacket*> kept_;
  std::deque<std::size_t> keys_;
  std::size_t keptBytes_ = 0;
  int threadsOverride_ = -1;  // the threads of a decoder opened to decode again
};

}  // namespace brv
