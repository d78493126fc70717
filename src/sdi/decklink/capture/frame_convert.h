// Picture conversions of captured frames: 10-bit 4:2:2 ('v210') to 8-bit
// UYVY, and BGRA with its alpha made opaque.
#pragma once

#include <cstdint>

namespace brv::dl {

// Writes 2 * width bytes per row: each 10-bit component as its upper 8 bits.
void v210ToUyvy(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height);
void copyBgraOpaque(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width,
                    int height);

}  // namespace brv::dl
