// The recorder of one sound source of a replay session: raw 48 kHz stereo
// 16-bit PCM ("<name>.pcm") with a time index ("<name>.aidx") of 16-byte
// entries (time in ms since the epoch as a double, first frame as int64).
// An entry opens a segment in which frame j has the time t + (j - k) / 48 ms;
// sound that arrives more than 40 ms away from the counted time opens a new
// segment. One lock guards the files and the index.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brv {

class AudioEngine;
struct AudioTap;

class AudioRecorder {
 public:
  struct IndexEntry {
    double time = 0;
    std::int64_t frame = 0;
  };
  static_assert(sizeof(IndexEntry) == 16);

  // `tapName` empty: no live source (the Clips track). `audio` may be null.
  AudioRecorder(const std::string& folder, const std::string& name, const std::string& tapName,
                int channels, AudioEngine* audio);
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // Moves the sound waiting in the tap into the files; `now` is the time of
  // the newest frame, ms since the epoch.
  void pump(double now);
  // Drops the sound waiting in the tap.
  void dropWaiting();
  // Appends interleaved 16-bit stereo frames whose first frame is at `time`.
  void write(const std::int16_t* samples, std::int64_t frames, double time);
  // Fills `frames` interleaved stereo float frames from time t; silence
  // where nothing was recorded. A read never crosses a segment's end.
  void read(float* out, std::int64_t frames, double t);
  // Removes the sound before `cutoff`; the segment holding it is split there.
  void trim(double cutoff);
  void clear();

  std::string pcmPath() const { return pcmPath_; }
  std::shared_ptr<AudioTap> tap() const { return tap_; }
  std::vector<IndexEntry> index() const;
  std::int64_t framesWritten() const;
  std::int64_t pcmBytes() const;

  // Replaces a file by another in one step (tests make it fail).
  static std::function<bool(const std::string& from, const std::string& to)>& renameOp();

 private:
  bool openWriters();
  void append(const std::int16_t* samples, std::int64_t frames, double start);
  void closeAll();

  const int channels_;
  std::string pcmPath_;
  std::string indexPath_;
  AudioEngine* audio_;
  std::shared_ptr<AudioTap> tap_;
  mutable std::mutex mutex_;
  std::vector<IndexEntry> index_;
  std::int64_t framesWritten_ = 0;
  double expected_ = 0;
  std::FILE* pcm_ = nullptr;
  std::FILE* indexFile_ = nullptr;
  std::FILE* reader_ = nullptr;
  std::vector<float> scratch_;
};

}  // namespace brv
