// One 48 kHz, two-channel, 24-bit PCM WAV file being written: a 44-byte
// header whose size fields are rewritten as the data grows, then the frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace brv::audio {

class WavFile {
 public:
  // Largest data size the header can state: D + 36 must fit in 32 bits.
  static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFCCull;
  static constexpr int kHeaderBytes = 44;

  WavFile() = default;
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;
  ~WavFile();

  // Opens `path` for binary writing (truncating) and writes the header with
  // no data. False when the file cannot be opened or the header not written.
  bool open(const std::string& path);
  bool isOpen() const { return stream_ != nullptr; }
  const std::string& path() const { return path_; }
  std::uint64_t dataBytes() const { return dataBytes_; }

  // Converts `frames` interleaved stereo float frames to 24-bit samples and
  // appends them. False when the write fails.
  bool append(const float* samples, std::size_t frames);
  // Writes the header with the current data size, at the start of the file.
  // `restore` puts the write position back at the end and flushes.
  bool writeHeader(bool restore);
  // Writes the final header and closes the file. False when either fails.
  bool close();
  // After a failed write: closes the stream and rewrites the header of what
  // reached the disk (whole frames), so the file stays readable.
  void closeAfterFailure();

 private:
  std::FILE* stream_ = nullptr;
  std::string path_;
  std::uint64_t dataBytes_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// The 44-byte header for `dataBytes` bytes of frames (clamped).
void wavHeader(std::uint64_t dataBytes, std::uint8_t out[44]);

// Converts `count` float samples to signed 24-bit little-endian triplets:
// clipped to ±1, scaled by 8,388,607, rounded to even; NaN becomes 0.
void floatTo24(const float* in, std::size_t count, std::uint8_t* out);

}  // namespace brv::audio
