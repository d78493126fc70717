// Records shared by the encoder layer: a captured picture, the video and
// audio settings of an encoder session, one destination of a session and
// the statistics both report.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecParameters;

namespace brv::enc {

// Capture pixel layouts the encoders take.
constexpr int kFormatNv12 = 2;
constexpr int kFormatUyvy = 3;

// A captured output picture, shared and never changed once made.
struct CapturedFrame {
  std::vector<std::uint8_t> pixels;  // UYVY packed or NV12, rows of `width`
  std::shared_ptr<void> surface;     // a GPU surface instead of pixels; unused here
  int width = 0;
  int height = 0;
  int format = kFormatNv12;
  std::int64_t timeUs = 0;  // steady clock of nowUs()
};

struct VideoSpec {
  bool enabled = true;
  int width = 1920;
  int height = 1080;
  int captureWidth = 0;
  int captureHeight = 0;
  int cropX = 0;
  int cropY = 0;
  int fpsNum = 30000;
  int fpsDen = 1001;
  std::string codec = "h264";
  bool hwEncoder = false;
  bool lowPower = false;
  int bitrateKbps = 8000;
  bool cbr = false;
  double keyframeSeconds = 2.0;
  bool keyframeAligned = false;
  bool surfaceInput = false;
  int queueDepth = 8;
  bool interlaced = false;
  std::string profile;
  std::string preset = "veryfast";
  std::string level;
  bool lowLatency = false;
  // The software encoders hold few pictures (a five-picture lookahead, at
  // most four frame threads), so a file cut off by a crash misses less; the
  // pictures themselves keep the usual settings otherwise.
  bool holdFewFrames = false;
  int threads = 0;
  int quality = 3;
  std::string proresProfile = "standard";
  std::string dnxhdProfile = "dnxhr_sq";
  std::vector<std::string> encoders;

  // The capture layout this session wants: UYVY for the intra codecs.
  int captureFormat() const;
};

struct AudioSpec {
  bool enabled = true;
  int channels = 2;
  std::string codec = "aac";
  int bitrateKbps = 128;
  int layout = 0;  // 0 a stereo track per pair, 1 all pairs mixed, else one track
  double delayMs = 0;
  float gain = 1.0f;
};

struct SrtParams {
  std::string mode = "caller";
  std::string host;
  int port = 10000;
  int latencyMs = 200;
  std::string passphrase;
  int keyLength = 32;
  std::string streamId;
};

struct SinkSpec {
  std::string url;
  std::string format;
  std::map<std::string, std::string> muxerOptions;
  std::map<std::string, std::string> ioOptions;
  bool network = false;
  bool reconnect = false;
  double delaySeconds = 0;
  double maxLatencySeconds = 20;
  bool useSrt = false;
  SrtParams srt;
  std::string label;
  std::string target;
  int tag = 0;
  std::string timecode;
  // A file written as a fragmented MP4 that a clean close rewrites with its
  // index at the front (rewriteWithIndexFirst).
  bool indexFirstAtClose = false;
  // A file written as a fragmented MOV that a clean close finishes in place
  // as a regular one, its index appended (finishFragmentsInPlace).
  bool finishInPlaceAtClose = false;
  // It waits for a caller (an SRT listener, a served stream) instead of
  // reaching out to its destination.
  bool listens = false;
};

// One encoded stream as the sinks see it; the session owns `params`.
struct StreamDesc {
  AVCodecParameters* params = nullptr;
  AVRational timeBase{1, 1};
  bool isVideo = false;
};

struct SinkStats {
  int id = 0;
  int tag = 0;
  std::string label;
  std::string target;
  std::string state;
  std::int64_t bytes = 0;
  std::int64_t dropped = 0;
  int reconnects = 0;
  double connectedMs = 0;
  std::string error;
  double kbps = 0;
  double lossPct = -1;
  double rttMs = -1;
  // Whether it sends over the network (else it writes a file).
  bool network = false;
  // How long it has run (until it was asked to finish), and how much of
  // that its destination took nothing: while it had no connection and while
  // a write was held for the stall time or longer.
  double ranMs = 0;
  double undeliveredMs = 0;
  // Whether its destination was ever open (a connection made, a caller
  // accepted, a file opened), and whether it waits for callers.
  bool reached = false;
  bool listens = false;
};

struct SessionStats {
  std::string encoder;
  std::string audioEncoder;
  std::int64_t frames = 0;
  // Of the output periods (slots) the session made: frames is the video
  // packets written, dropped the slots left out because the encoder ran too
  // far behind (the picture before lasts over them) plus what the sinks
  // dropped, duplicated the slots written with the picture before again.
  // frames + dropped counts the slots (without sink drops).
  std::int64_t dropped = 0;
  std::int64_t duplicated = 0;
  // The pictures the show handed the session (those its full queue turned
  // away included), and how many of them went to the encoder. A repeat is
  // not a picture of its own: an output fed slower than its rate writes
  // every picture it was given and repeats each until the next.
  std::int64_t given = 0;
  std::int64_t written = 0;
  std::int64_t bytes = 0;
  double fps = 0;
  double kbps = 0;
  double startedMs = 0;
  bool running = false;
  // The encoder does not keep up with the pictures (LagWatch), and how long
  // the last pictures waited to be encoded.
  bool behind = false;
  double lagMs = 0;
  std::string error;
  std::vector<SinkStats> sinks;
};

}  // namespace brv::enc
