/*
 * Writes stereo float audio to disk as 24-bit WAV. open() puts down a header for zero bytes,
 * append() converts and adds frames while counting the bytes written, and writeHeader() or close()
 * later puts that count into the header. After a failed write, closeAfterFailure() goes by the
 * size of the file on disk instead of the count.
 */
#include "audio/recorder/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace brv::audio {

namespace {

// Writes the low 16 bits, low byte first, whatever the machine's own byte order.
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

}  // namespace

void wavHeader(std::uint64_t dataBytes, std::uint8_t out[44]) {
  const auto d = std::uint32_t(std::min(dataBytes, WavFile::kMaxDataBytes));
  std::memcpy(out, "RIFF", 4);
  // The RIFF size leaves out its first 8 bytes, so it is the other 36 header bytes plus the data:
  // 288,000 data bytes give 288,036.
  put32(out + 4, d + 36);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  put32(out + 16, 16);
  put16(out + 20, 1);
  put16(out + 22, 2);
  put32(out + 24, 48000);
  // Bytes per second: 48,000 frames of 6 bytes, two channels of three bytes each.
  put32(out + 28, 288000);
  put16(out + 32, 6);
  put16(out + 34, 24);
  std::memcpy(out + 36, "data", 4);
  put32(out + 40, d);
}

void floatTo24(const float* in, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    float x = in[i];
    // Written so that NaN fails every comparison and ends at 0.
    x = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : (x == x ? x : 0.0f));
    // 1.0 becomes 8,388,607 and is stored as FF FF 7F; -1.0 becomes -8,388,607, stored as 01 00
    // 80.
    const auto v = std::int32_t(std::nearbyint(x * 8388607.0f));
    out[0] = std::uint8_t(v);
    out[1] = std::uint8_t(v >> 8);
    out[2] = std::uint8_t(v >> 16);
    out += 3;
  }
}

WavFile::~WavFile() { close(); }

bool WavFile::open(const std::string& path) {
  close();
  path_ = path;
  dataBytes_ = 0;
  stream_ = std::fopen(path.c_str(), "wb");
  if (!stream_) return false;
  std::uint8_t header[kHeaderBytes];
  wavHeader(0, header);
  if (std::fwrite(header, 1, kHeaderBytes, stream_) != std::size_t(kHeaderBytes)) {
    close();
    return false;
  }
  return true;
}

bool WavFile::append(const float* samples, std::size_t frames) {
  if (!stream_) return false;
  const std::size_t bytes = frames * 6;
  // The buffer only grows, so later calls of the same size or smaller reuse it without allocating.
  if (buffer_.size() < bytes) buffer_.resize(bytes);
  floatTo24(samples, frames * 2, buffer_.data());
  const std::size_t written = std::fwrite(buffer_.data(), 1, bytes, stream_);
  dataBytes_ += written;
  return written == bytes;
}

bool WavFile::writeHeader(bool restore) {
  if (!stream_) return false;
  const long end = std::ftell(stream_);
  std::uint8_t header[kHeaderBytes];
  wavHeader(dataBytes_, header);
  bool ok = std::fseek(stream_, 0, SEEK_SET) == 0 &&
            std::fwrite(header, 1, kHeaderBytes, stream_) == std::size_t(kHeaderBytes);
  if (restore) {
    // The seek and the flush come before "&& ok", so they run even when the header write failed.
    // If the old position is unknown, the end of the file is used.
    ok = std::fseek(stream_, end < 0 ? 0 : end, end < 0 ? SEEK_END : SEEK_SET) == 0 && ok;
    ok = std::fflush(stream_) == 0 && ok;
  }
  return ok;
}

bool WavFile::close() {
  if (!stream_) return true;
  bool ok = writeHeader(false);
  ok = std::fclose(stream_) == 0 && ok;
  // Cleared even when fclose() fails, since the stream can't be used again after it.
  stream_ = nullptr;
  return ok;
}

void WavFile::closeAfterFailure() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kHeaderBytes) return;
  // Drops a partial frame: a 1,044-byte file holds 1,000 data bytes, 1000 / 6 * 6 = 996, so it is
  // cut to 1,040 bytes.
  dataBytes_ = (std::uint64_t(st.st_size) - kHeaderBytes) / 6 * 6;
  if (::truncate(path_.c_str(), off_t(kHeaderBytes + dataBytes_)) != 0) return;
  // "r+b" opens for update without emptying the file, so only the header is replaced.
  std::FILE* f = std::fopen(path_.c_str(), "r+b");
  if (!f) return;
  std::uint8_t header[kHeaderBytes];
  wavHeader(dataBytes_, header);
  std::fwrite(header, 1, kHeaderBytes, f);
  std::fclose(f);
}

}  // namespace brv::audio
