#include "render/compositor/planes_rgba.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brv::render {

namespace {

#if defined(__GNUC__) && defined(__x86_64__)
#define BRV_PLANES_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define BRV_PLANES_LOOP
#endif

// One chroma row filtered down the picture, in quarters: three of the
// nearer row and one of the farther (the next row above an even luma row,
// the next below an odd one), clamped at the first and last rows. The
// samples `Step` bytes apart (2 for the interleaved planes of NV12).
template <int Step>
[[gnu::always_inline]] inline void chromaColumnOf(const std::uint8_t* __restrict nearer,
                                                  const std::uint8_t* __restrict farther, int count,
                                                  std::uint16_t* __restrict out) {
  for (int i = 0; i < count; ++i)
    out[i] = static_cast<std::uint16_t>(3 * nearer[i * Step] + farther[i * Step]);
}

BRV_PLANES_LOOP void chromaColumn(const std::uint8_t* nearer, const std::uint8_t* farther, int step,
                                  int count, std::uint16_t* out) {
  if (step == 2)
    chromaColumnOf<2>(nearer, farther, count, out);
  else
    chromaColumnOf<1>(nearer, farther, count, out);
}

// The same across: pixel 2i takes three of chroma column i and one of
// i - 1, pixel 2i + 1 three of i and one of i + 1; sums in sixteenths. The
// two pixels of a column are one 32-bit word (little-endian: 2i the low
// half), so the loop between the edge columns vectorises.
BRV_PLANES_LOOP void chromaRow(const std::uint16_t* __restrict column, int count,
                               std::uint16_t* __restrict out) {
  const auto pair = [](std::uint32_t centre, std::uint32_t left, std::uint32_t right) {
    return (3 * centre + left) | (3 * centre + right) << 16;
  };
  using Pair [[gnu::may_alias]] = std::uint32_t;
  auto* pairs = reinterpret_cast<Pair*>(out);
  const int last = count - 1;
  pairs[0] = pair(column[0], column[0], column[std::min(1, last)]);
  for (int i = 1; i < last; ++i) pairs[i] = pair(column[i], column[i - 1], column[i + 1]);
  if (last > 0) pairs[last] = pair(column[last], column[last - 1], column[last]);
}

// The block's rows in fixed point: output levels times 2^20 per luma level
// and per sixteenth of a chroma level, and the offset with the rounding:
// within a few thousandths of a level of the sums in floating point, so a
// value just off a half level rounds the same way (the largest sums, of a
// full luma and chroma, stay below 2^30).
struct Rows {
  std::int32_t r[4], g[4], b[4];
};

constexpr int kShift = 20;

inline std::int32_t fixedRound(double v) {
  return static_cast<std::int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

Rows fixedRows(const PlanesBlock& block) {
  Rows m{};
  const auto fill = [](const std::array<float, 4>& row, std::int32_t* out) {
    // Samples are levels / 255; the result goes to levels.
    out[0] = fixedRound(row[0] * double(1 << kShift));
    out[1] = fixedRound(row[1] * double(1 << kShift) / 16);
    out[2] = fixedRound(row[2] * double(1 << kShift) / 16);
    out[3] = fixedRound(row[3] * 255.0 * double(1 << kShift)) + (1 << (kShift - 1));
  };
  fill(block.red, m.r);
  fill(block.green, m.g);
  fill(block.blue, m.b);
  return m;
}

inline std::uint32_t toByte(std::int32_t v) {
  return static_cast<std::uint32_t>(std::clamp(v, 0, (255 << kShift) + (1 << kShift) - 1) >>
                                    kShift);
}

BRV_PLANES_LOOP void rgbaRow(const std::uint8_t* luma, const std::uint16_t* u,
                             const std::uint16_t* v, int width, const Rows& m, std::uint32_t* out) {
  const std::int32_t r0 = m.r[0], r1 = m.r[1], r2 = m.r[2], r3 = m.r[3];
  const std::int32_t g0 = m.g[0], g1 = m.g[1], g2 = m.g[2], g3 = m.g[3];
  const std::int32_t b0 = m.b[0], b1 = m.b[1], b2 = m.b[2], b3 = m.b[3];
  for (int x = 0; x < width; ++x) {
    const std::int32_t y = luma[x], cb = u[x], cr = v[x];
    const std::uint32_t r = toByte(r0 * y + r1 * cb + r2 * cr + r3);
    const std::uint32_t g = toByte(g0 * y + g1 * cb + g2 * cr + g3);
    const std::uint32_t b = toByte(b0 * y + b1 * cb + b2 * cr + b3);
    out[x] = r | (g << 8) | (b << 16) | 0xFF000000u;
  }
}

}  // namespace

bool planesToRgbaHandles(const VideoFrame& f) {
  if (f.pixelBuffer || f.cudaContext || f.width < 2 || f.height < 2 || (f.width & 1) ||
      (f.height & 1))
    return false;
  if (f.format == PixFmt::I420) return f.data[0] && f.data[1] && f.data[2];
  if (f.format == PixFmt::Nv12) return f.data[0] && f.data[1];
  return false;
}

void planesToRgba(const VideoFrame& f, const PlanesBlock& block, int first, int last,
                  std::uint8_t* out, int stride) {
  const int w = f.width, h = f.height, cw = w / 2, ch = h / 2;
  const bool nv12 = f.format == PixFmt::Nv12;
  const Rows m = fixedRows(block);
  std::vector<std::uint16_t> columns(static_cast<std::size_t>(cw) * 2),
      rows(static_cast<std::size_t>(w) * 2);
  std::uint16_t* uColumn = columns.data();
  std::uint16_t* vColumn = uColumn + cw;
  std::uint16_t* uRow = rows.data();
  std::uint16_t* vRow = uRow + w;
  for (int r = std::max(first, 0); r < std::min(last, h); ++r) {
    const int y = f.topDown ? h - 1 - r : r;
    const int j = y / 2;
    const int other = std::clamp(y & 1 ? j + 1 : j - 1, 0, ch - 1);
    const std::uint8_t* c1 = f.data[1] + static_cast<std::ptrdiff_t>(f.stride[1]) * j;
    const std::uint8_t* c1Other = f.data[1] + static_cast<std::ptrdiff_t>(f.stride[1]) * other;
    if (nv12) {
      chromaColumn(c1, c1Other, 2, cw, uColumn);
      chromaColumn(c1 + 1, c1Other + 1, 2, cw, vColumn);
    } else {
      const std::uint8_t* c2 = f.data[2] + static_cast<std::ptrdiff_t>(f.stride[2]) * j;
      const std::uint8_t* c2Other = f.data[2] + static_cast<std::ptrdiff_t>(f.stride[2]) * other;
      chromaColumn(c1, c1Other, 1, cw, uColumn);
      chromaColumn(c2, c2Other, 1, cw, vColumn);
    }
    chromaRow(uColumn, cw, uRow);
    chromaRow(vColumn, cw, vRow);
    rgbaRow(f.data[0] + static_cast<std::ptrdiff_t>(f.stride[0]) * y, uRow, vRow, w, m,
            reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(stride) * r));
  }
}

}  // namespace brv::render
