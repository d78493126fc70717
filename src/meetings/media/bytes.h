// Big-endian reads and writes on byte buffers, shared by the RTP and RTCP
// code of the media engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brv::media {

// The shifts work on promoted ints, so bytes 0x12 and 0x34 give 0x1234. The length isn't checked:
// the caller makes sure two bytes are readable.
inline std::uint16_t rd16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t rd24(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}
// Each byte is widened to unsigned first, because a top byte of 0x80 or more shifted by 24 would
// reach a signed int's sign bit.
inline std::uint32_t rd32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}
inline void put24(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x >> 16));
  put16(v, x);
}
inline void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  put16(v, x >> 16);
  put16(v, x);
}
// Overwrites two bytes already in the buffer, where put16 would grow it.
inline void set16(std::uint8_t* p, std::uint32_t x) {
  p[0] = static_cast<std::uint8_t>(x >> 8);
  p[1] = static_cast<std::uint8_t>(x);
}

}  // namespace brv::media
