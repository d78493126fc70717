// A YUV 4:2:0 frame turned into the premultiplied RGBA8 picture the Planes
// program draws from it when it covers a target pixel for pixel: luma as it
// stands, chroma filtered bilinearly at each pixel centre and clamped at
// the edges, the block's affine rows applied to (y, u, v, 1). On a software
// renderer these loops cost a fraction of the shader running the same sums.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/program_blocks.h"

namespace brv::render {

// Whether `planesToRgba` converts this frame: I420 or NV12 of even width
// and height with its planes present.
bool planesToRgbaHandles(const VideoFrame& frame);

// Rows `first` to `last` (exclusive) of the target, in the target's memory
// order: target row r shows frame row r, or row height-1-r of a frame
// stored top row first. `out` is the target's first row, `stride` bytes
// apart.
void planesToRgba(const VideoFrame& frame, const PlanesBlock& block, int first, int last,
                  std::uint8_t* out, int stride);

// A row of `width` opaque RGBA pixels from their luma levels and their
// chroma in sixteenths of a level, the block's affine rows applied as the
// other conversions here apply them.
void planesRgbaRow(const std::uint8_t* luma, const std::uint16_t* u, const std::uint16_t* v,
                   int width, const PlanesBlock& block, std::uint32_t* out);

// Whole pixels of a target: columns `left` to `right` and rows `top` to
// `bottom` (exclusive), rows in the target's memory order.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// As `planesToRgba`, but the pixels inside `covered` are left as they are:
// each of them is written whole by a picture drawn over it afterwards, so
// converting it would be work thrown away. The others are the same bytes.
void planesToRgbaAround(const VideoFrame& frame, const PlanesBlock& block, int first, int last,
                        const std::vector<PixelRect>& covered, std::uint8_t* out, int stride);

// Where a frame is drawn scaled: a rectangle of the target given top down,
// in pixels, and the whole pixels it covers (those whose centres lie
// inside it), columns `left` to `right` and rows `top` to `bottom`
// (exclusive), top down.
struct ScaledCell {
  double x = 0, y = 0, width = 0, height = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Rows `first` to `last` (exclusive, top down, within the cell's) of the
// frame drawn into `cell` as the Planes program draws it there: luma and
// chroma each filtered bilinearly at the pixel centre's place in the frame
// and clamped at the edges, the block's rows applied, opaque. `out` is the
// target's first row in memory, its bottom row of `targetHeight`.
void planesToRgbaScaled(const VideoFrame& frame, const PlanesBlock& block, const ScaledCell& cell,
                        int targetHeight, int first, int last, std::uint8_t* out, int stride);

// Rows `first` to `last` (exclusive, top down, even) of an I420 or NV12
// frame of 8-bit samples into an NV12 picture of its size, its samples as
// they are: `luma` is the picture's top row, `chroma` its top row of
// chroma pairs, each `width` bytes long.
void planesToNv12(const VideoFrame& frame, int first, int last, std::uint8_t* luma,
                  std::uint8_t* chroma);

// Rows `first` to `last` (exclusive, top down, within the cell's) of an
// I420 or NV12 frame of 8-bit samples drawn into `cell` of an NV12 picture
// `width` pixels wide, without a conversion: luma at each pixel's centre
// and chroma at the centre of each two by two pixels, each filtered
// bilinearly there and clamped at the edges, as `planesToRgbaScaled` filters
// them. The cell's whole pixels start and end on even columns and rows.
void planesToNv12Scaled(const VideoFrame& frame, const ScaledCell& cell, int first, int last,
                        std::uint8_t* luma, std::uint8_t* chroma, int width);

// Rows `first` to `last` (exclusive, top down, within the cell's) of an
// RGBA picture of width x height (rows `fromStride` bytes apart, bottom row
// first) drawn scaled into `cell` as the Copy program draws it there: each
// channel filtered bilinearly at the pixel centre's place, clamped at the
// edges. `out` is the target's first row in memory, its bottom row of
// `targetHeight`. With `redBlueSwapped` each pixel is written with its
// first and third bytes swapped (BGRA from RGBA). With `straightAlpha` the
// picture's alpha is not yet applied: each texel is premultiplied before it
// is filtered, as a converted picture is.
void rgbaScaled(const std::uint8_t* from, int width, int height, int fromStride,
                const ScaledCell& cell, int targetHeight, int first, int last, std::uint8_t* out,
                int stride, bool redBlueSwapped = false, bool straightAlpha = false);

// A row of `width` straight RGBA (or BGRA) pixels premultiplied into `out`
// (which may be `from`): each colour channel times its alpha, rounded,
// alpha kept.
void premultipliedRow(const std::uint8_t* from, std::uint8_t* out, int width);

}  // namespace brv::render
