// Captures converted on the CPU: a view's own RGBA texture, read back as
// it is (bottom row first, premultiplied), turned into a capture format's
// bytes (top row first) while it is copied into the capture queue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/compositor.h"

namespace brv::render {

// Bytes of a w by h picture in `format` (w and h even).
std::size_t captureBytes(int w, int h, CaptureFormat format);

// Converts the w by h texture bytes `from` into `out` (captureBytes long):
// byte orders and alpha as they stand, straight colour divided by alpha,
// and Rec. 709 limited-range luma and chroma of the straight colour (chroma
// the mean of each 2 by 2 block for NV12, of each pair for UYVY). With
// `opaque` every pixel is known to be opaque, and no row is tested for it.
void convertRows(const std::uint8_t* from, std::uint8_t* out, int w, int h, CaptureFormat format,
                 bool opaque = false);

// Picture rows `first` to `last` (top down, both even) of the NV12 bytes
// that `convertRows` makes of the same texture, written into their places
// in `out` and nothing else: bands of rows converted apart, as they are
// made, give the whole picture's bytes.
void convertNv12Rows(const std::uint8_t* from, std::uint8_t* out, int w, int h, int first, int last,
                     bool opaque = false);

}  // namespace brv::render
