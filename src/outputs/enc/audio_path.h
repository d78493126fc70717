// The sound half of an encoder session: reads the tap, lines it up with the
// session's time origin, applies delay and gain, cuts it into encoder frames
// and encodes one or more 48 kHz tracks. Runs on the session thread.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outputs/enc/tap_reader.h"
#include "outputs/enc/types.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace brv::enc {

class AudioPath {
 public:
  struct Track {
    AVCodecContext* codec = nullptr;
    int streamIndex = 0;
    int firstChannel = 0;
    int channels = 0;
  };
  // Receives every encoded packet with its stream index (time base 1/48000).
  using Dispatch = std::function<void(AVPacket*, int streamIndex)>;

  AudioPath(const AudioSpec& setup, std::shared_ptr<TapReader> tap, Dispatch dispatch);
  ~AudioPath();
  AudioPath(const AudioPath&) = delete;
  AudioPath& operator=(const AudioPath&) = delete;

  // Opens the tracks; stream indices start at 1 behind a video stream.
  bool open(bool videoEnabled, bool globalHeader, std::string* error);
  // Sets the time origin: `t0` is the capture time of the first picture,
  // `t0Wall` the steady time at which it was taken.
  void align(std::int64_t t0, std::int64_t t0Wall);
  // Moves tap sound into the buffer and encodes what is complete, only up
  // to `endUs` when given (the stop: sound the tap gathers while the
  // pictures are finishing lies past the end). The final pump with an end
  // makes the sound reach it: what the tap had not delivered by then (a
  // mixer running late when the tap went) is silence, so the sound ends
  // with the pictures. Sound a late tap delivers for time already filled
  // with silence is dropped: the silence stood for it, and the sound after
  // it keeps its time.
  void pump(std::int64_t now, bool final, std::int64_t endUs = INT64_MIN);
  // Drains every track's encoder.
  void flush();
  void close();

  const std::vector<Track>& tracks() const { return tracks_; }
  int frameSize() const { return frameSize_; }
  const std::string& encoderName() const { return encoderName_; }
  std::int64_t audioIn() const { return audioIn_; }
  std::int64_t audioPts() const { return audioPts_; }
  std::int64_t skip() const { return skip_; }
  // Silence inserted for sound the tap had not delivered, less what of that
  // sound came late and was dropped.
  std::int64_t owed() const { return owed_; }
  size_t buffered() const { return buffer_.size() / static_cast<size_t>(ch_); }

 private:
  void encodeFrames(bool final);
  void send(Track& track, AVFrame* frame);
  void fillFrame(const Track& track, AVFrame* frame, int m) const;
  // Reads `frames` frames off the tap and throws them away.
  void dropFromTap(std::int64_t frames);

  AudioSpec setup_;
  int ch_;
  std::shared_ptr<TapReader> tap_;
  Dispatch dispatch_;
  std::vector<Track> tracks_;
  int frameSize_ = 1024;
  bool smallLastFrame_ = false;  // the encoder takes a shorter last frame
  std::string encoderName_;
  std::vector<float> buffer_;
  std::vector<float> scratch_;
  std::int64_t audioPts_ = 0;
  std::int64_t audioIn_ = 0;
  std::int64_t skip_ = 0;
  std::int64_t owed_ = 0;
  bool originSet_ = false;
  std::int64_t t0Wall_ = 0;
};

}  // namespace brv::enc
