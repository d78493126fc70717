/*
 * Turns WAV files into separate left and right float buffers and back. Reading loads the whole
 * file, walks its chunks until it meets the sound data, and decodes that with the layout found in
 * an earlier format chunk. Writing builds the complete file in memory and stores it in one go, as
 * 32-bit float whatever the input's layout was. Both directions assemble numbers byte by byte, so
 * the byte order of the machine doesn't matter.
 */
#include "wav_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace brv::dsptool {

namespace {

// The top byte is made unsigned before the shift, because a value of 0x80 or more would otherwise
// move into the sign bit of an int.
uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i) & 0xff));
}
void put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xff));
  s.push_back(char(v >> 8));
}

// One sample of the given layout as a float in -1..1.
float sampleAt(const unsigned char* p, int format, int bits) {
  // Float samples are returned as stored, without scaling or clamping.
  if (format == 3) {
    float f;
    uint32_t u = le32(p);
    std::memcpy(&f, &u, 4);
    return f;
  }
  switch (bits) {
    case 16: return int16_t(le16(p)) / 32768.0f;
    // The three bytes go to the top of a 32-bit word so that the sample's sign bit becomes the
    // word's. Bytes 00 00 40 give 0x40000000, which is 0.5 after the division.
    case 24: return float(int32_t(uint32_t(p[0] << 8 | p[1] << 16 | uint32_t(p[2]) << 24)) / 2147483648.0);
    default: return float(int32_t(le32(p)) / 2147483648.0);
  }
}

}  // namespace

// On failure out may already hold the channels and rate of a format chunk, so use it only after
// true.
bool readWav(const std::string& path, WavData& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) {
    error = path + " is not a WAV file";
    return false;
  }
  int format = 0, bits = 0;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const uint32_t size = le32(&b[pos + 4]);
    const size_t body = pos + 8;
    // Compared by subtraction, which can't wrap because the loop has checked pos + 8. A chunk that
    // claims more than the file holds ends the search.
    if (size > b.size() - body) break;
    if (!std::memcmp(&b[pos], "fmt ", 4) && size >= 16) {
      format = le16(&b[body]);
      out.channels = le16(&b[body + 2]);
      out.sampleRate = int(le32(&b[body + 4]));
      bits = le16(&b[body + 14]);
      // 0xFFFE marks the extensible header, where the actual format code is in bytes 24 and 25;
      // hence the minimum size of 26.
      if (format == 0xFFFE && size >= 26) format = le16(&b[body + 24]);
    } else if (!std::memcmp(&b[pos], "data", 4)) {
      // If no format chunk came first, format is still 0 and the data is refused here.
      const bool known = (format == 1 && (bits == 16 || bits == 24 || bits == 32)) ||
                         (format == 3 && bits == 32);
      if (!known || out.channels < 1 || out.channels > 2) {
        error = path + ": only mono or stereo 16/24/32-bit PCM or 32-bit float";
        return false;
      }
      const size_t step = size_t(bits / 8) * out.channels;
      // 24-bit stereo has a step of 6 bytes; an incomplete frame at the end is dropped.
      const size_t frames = size / step;
      out.left.resize(frames);
      out.right.resize(frames);
      for (size_t i = 0; i < frames; ++i) {
        const unsigned char* p = &b[body + i * step];
        out.left[i] = sampleAt(p, format, bits);
        // Mono is copied to the right side too, so both buffers have equal length; channels stays
        // 1.
        out.right[i] = out.channels == 2 ? sampleAt(p + bits / 8, format, bits) : out.left[i];
      }
      return true;
    }
    // Chunks start at even offsets, so a body of 5 bytes is followed by one pad byte.
    pos = body + size + (size & 1);
  }
  error = path + " has no sound data";
  return false;
}

bool writeWav(const std::string& path, const WavData& data, std::string& error) {
  const uint32_t frames = uint32_t(data.left.size());
  const uint32_t bytes = frames * 4u * uint32_t(data.channels);
  std::string s = "RIFF";
  // The 36 bytes are "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8).
  put32(s, 36 + bytes);
  s += "WAVEfmt ";
  put32(s, 16);
  put16(s, 3);
  put16(s, uint16_t(data.channels));
  put32(s, uint32_t(data.sampleRate));
  put32(s, uint32_t(data.sampleRate) * 4u * uint32_t(data.channels));
  put16(s, uint16_t(4 * data.channels));
  put16(s, 32);
  s += "data";
  put32(s, bytes);
  for (uint32_t i = 0; i < frames; ++i) {
    // With one channel only the left buffer is written.
    for (int c = 0; c < data.channels; ++c) {
      const float f = c == 0 ? data.left[i] : data.right[i];
      uint32_t u;
      std::memcpy(&u, &f, 4);
      put32(s, u);
    }
  }
  std::ofstream o(path, std::ios::binary);
  o.write(s.data(), std::streamsize(s.size()));
  if (!o) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace brv::dsptool
