// A YUV frame drawn by the CPU into a quad that is turned in the target's
// plane or tilted out of it, as the device draws it with the Planes
// program: the pixels whose centres the rasteriser takes as inside the
// quad (its corners on the rasteriser's grid of 256ths of a pixel, a centre
// exactly on an edge taken by the top-left rule), each reading the frame's
// planes at the place the quad's perspective-correct interpolation gives
// it, bilinearly and clamped at the planes' edges, then converted. The
// edges are left as sharp as the device leaves them; with a border or a
// rounded edge, the frame converted first is read as the Blit program
// reads it and the edge goes as that program draws it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/sources/video_frame.h"
#include "render/compositor/program_blocks.h"
#include "render/compositor/sampled_rows.h"
#include "render/gpu/gpu_types.h"

namespace brv::render {

// Where a quad lies in a target, in its pixels along its stored rows: x
// across, y the stored row (0 the first in memory).
struct TurnedQuad {
  // The corners as the rasteriser holds them, in 256ths of a pixel, in
  // counterclockwise order (x across, y along the rows in memory).
  std::array<std::int64_t, 4> cornerX{}, cornerY{};
  // From a target place (x, y, 1) to the unit square's place times a
  // weight: (s u, s v, s), row-major.
  std::array<double, 9> toSquare{};
  // The texture rectangle: first u, first v, second u, second v.
  std::array<float, 4> uv{0, 0, 1, 1};
  // The stored rows and the columns it may cover, [first, last), within
  // the target.
  int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
};

// The quad the unit square becomes under `matrix` (to clip space, the
// first stored row at -1) and the vertex stage's `tilt` (radians about X,
// then Y, about the quad's centre, with its perspective), in a target of
// width x height. False when the CPU does not draw it: a corner at or
// behind the eye, or corners too far outside the target for the
// rasteriser's numbers. A quad of no area covers no pixel.
bool turnedQuad(const Mat3& matrix, const std::array<float, 4>& uv,
                const std::array<float, 2>& tilt, int width, int height, TurnedQuad& quad);

// The columns [from, to) of stored row `row` whose pixel centres the
// rasteriser takes as inside the quad.
void coveredColumns(const TurnedQuad& quad, int row, int& from, int& to);

// The places of pixels [from, to) of stored row `row` in the unit square
// (u across, v along the texture's rows), into `us` and `vs` from their
// first.
void squarePlaces(const TurnedQuad& quad, int row, int from, int to, float* us, float* vs);

// A border band and a rounded edge as the Blit program draws them on a
// quad of `sizeX` x `sizeY` pixels: near the edge each pixel is mixed
// towards the border's colour and cut by the edge's one-pixel smooth step.
struct TurnedEdge {
  float sizeX = 0, sizeY = 0, border = 0, radius = 0;
  std::array<float, 3> colour{};
  float opacity = 1;
};

// Stored rows [first, last) of a target (rows `stride` bytes apart from
// `out`) with the frame drawn into the quad as the Planes program draws it
// there, opaque, at `level` (0 to 255) of itself over the same pixels of
// `under` (rows `underStride` apart; it may be `out`). With `edge` (at
// `level` of its opacity) the picture's edge goes as the Blit program
// draws it, over `under`.
void turnedRows(const VideoFrame& frame, const PlanesBlock& block, const TurnedQuad& quad,
                int first, int last, std::uint8_t* out, int stride, const std::uint8_t* under,
                int underStride, std::uint32_t level, const TurnedEdge* edge = nullptr);

// The same for a premultiplied RGBA picture (a frame converted as the
// device converts it for the Blit program), read as its sampler reads it.
void turnedRows(const SampledPicture& picture, const TurnedQuad& quad, int first, int last,
                std::uint8_t* out, int stride, const std::uint8_t* under, int underStride,
                std::uint32_t level, const TurnedEdge* edge = nullptr);

}  // namespace brv::render
