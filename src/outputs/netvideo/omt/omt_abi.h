// The OMT library's calling convention as this program uses it: the frame
// record exchanged in both directions, tally and statistics records, and
// the entry points' signatures. Layouts are fixed (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

namespace brv::omt {

using receive_t = void*;
using send_t = void*;

// Single bits, so both kinds fit in one mask: 2 | 4 = 6.
constexpr std::int32_t kTypeVideo = 2;
constexpr std::int32_t kTypeAudio = 4;

// These belong in MediaFrame::flags. They have the same values as the frame types above but must
// not be mixed with them.
constexpr std::int32_t kFlagAlpha = 2;
constexpr std::int32_t kFlagPremultiplied = 4;

// The first character lands in the lowest byte, so the code reads in order in little-endian
// memory: 'B','G','R','A' gives 0x41524742. Going through uint8_t keeps a negative char from
// spreading its sign into the other bytes, and shifting unsigned values avoids signed overflow.
constexpr std::int32_t fourcc(char a, char b, char c, char d) {
  return std::int32_t(std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
                      std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24);
}
constexpr std::int32_t kBgra = fourcc('B', 'G', 'R', 'A');
constexpr std::int32_t kBgrx = fourcc('B', 'G', 'R', 'X');
constexpr std::int32_t kUyvy = fourcc('U', 'Y', 'V', 'Y');
constexpr std::int32_t kUyva = fourcc('U', 'Y', 'V', 'A');
constexpr std::int32_t kFpa1 = fourcc('F', 'P', 'A', '1');

// 112 bytes, little-endian, natural alignment.
struct MediaFrame {
  std::int32_t type = 0;
  // Explicit padding: the 8-byte timestamp has to start at offset 8.
  std::int32_t pad0 = 0;
  // A microsecond time must be multiplied by 10 to fit this unit; one second is 10000000.
  std::int64_t timestamp = 0;  // 100 ns units
  std::int32_t codec = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // A tightly packed UYVY row of 1920 pixels takes 3840 bytes.
  std::int32_t stride = 0;  // 0 or less: tightly packed
  std::int32_t flags = 0;
  // Rate as a fraction, for example 30000 over 1001 for 29.97.
  std::int32_t frameRateN = 0;
  std::int32_t frameRateD = 0;
  float aspect = 0;
  std::int32_t colourSpace = 0;  // 601, 709, else unspecified
  std::int32_t sampleRate = 0;
  std::int32_t channels = 0;
  std::int32_t samplesPerChannel = 0;
  void* data = nullptr;
  std::int32_t dataLength = 0;
  // Fills the gap after a 4-byte length so that the next pointer starts on a multiple of 8: 72 + 4
  // + 4 = 80.
  std::int32_t pad1 = 0;
  void* extra1 = nullptr;
  std::int32_t extraLength1 = 0;
  std::int32_t pad2 = 0;
  void* extra2 = nullptr;
  std::int32_t extraLength2 = 0;
  std::int32_t pad3 = 0;
};
// The sizes and offsets count 8 bytes per pointer, so a 32-bit build stops at these checks instead
// of exchanging misplaced fields.
static_assert(sizeof(MediaFrame) == 112);
static_assert(offsetof(MediaFrame, timestamp) == 8);
static_assert(offsetof(MediaFrame, codec) == 16);
static_assert(offsetof(MediaFrame, stride) == 28);
static_assert(offsetof(MediaFrame, flags) == 32);
static_assert(offsetof(MediaFrame, aspect) == 44);
static_assert(offsetof(MediaFrame, colourSpace) == 48);
static_assert(offsetof(MediaFrame, samplesPerChannel) == 60);
static_assert(offsetof(MediaFrame, data) == 64);
static_assert(offsetof(MediaFrame, dataLength) == 72);
static_assert(offsetof(MediaFrame, extra1) == 80);
static_assert(offsetof(MediaFrame, extraLength1) == 88);
static_assert(offsetof(MediaFrame, extra2) == 96);
static_assert(offsetof(MediaFrame, extraLength2) == 104);

// Preview comes first, so {1, 0} means preview without program. NdiSource::setTally takes the two
// the other way round.
struct Tally {
  std::int32_t preview = 0;
  std::int32_t program = 0;
};
static_assert(sizeof(Tally) == 8);

// Sixteen counters; the caller zeroes them before each call.
struct Statistics {
  // The whole record is reserved although four counters are read, because the library is handed a
  // pointer to all of it.
  std::int64_t counter[16] = {};
  std::int64_t bytesReceived() const { return counter[1]; }  // offset 8
  std::int64_t bytesSent() const { return counter[2]; }      // offset 16
  std::int64_t framesSent() const { return counter[4]; }     // offset 32
  std::int64_t framesDropped() const { return counter[6]; }  // offset 48
};
// 16 * 8 bytes. The accessors add nothing to the size, but a virtual function would add a hidden
// pointer and shift every counter.
static_assert(sizeof(Statistics) == 128);

using discovery_getaddresses_fn = const char** (*)(std::int32_t* count);
using receive_create_fn = receive_t (*)(const char* address, std::int32_t frameTypes, std::int32_t format,
                                        std::int32_t flags);
using receive_destroy_fn = void (*)(receive_t);
using receive_fn = MediaFrame* (*)(receive_t, std::int32_t frameTypes, std::int32_t timeoutMs);
using receive_settally_fn = void (*)(receive_t, const Tally*);
using receive_setflags_fn = void (*)(receive_t, std::int32_t flags);
using receive_setsuggestedquality_fn = void (*)(receive_t, std::int32_t quality);
using send_create_fn = send_t (*)(const char* name, std::int32_t quality);
using send_destroy_fn = void (*)(send_t);
using send_fn = std::int32_t (*)(send_t, MediaFrame*);
using send_connections_fn = std::int32_t (*)(send_t);
using send_getvideostatistics_fn = void (*)(send_t, Statistics*);
using receive_getvideostatistics_fn = void (*)(receive_t, Statistics*);

}  // namespace brv::omt
