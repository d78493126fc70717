#include "render/compositor/planes_rgba.h"

#include <algorithm>
#include <cmath>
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

// The two samples a bilinear filter reads for each of `count` positions and
// the second one's weight in 256ths: position k at (first + k + 0.5 - start)
// / length of a row of `size` samples, less half a sample, each sample
// index clamped to the row as a sampler clamps to its edge.
struct Tap {
  int near, far;
  std::uint32_t weight;
};

Tap bilinearTap(int k, double start, double length, int size) {
  const double at = (k + 0.5 - start) / length * size - 0.5;
  const double below = std::floor(at);
  const int i = static_cast<int>(below);
  return {std::clamp(i, 0, size - 1), std::clamp(i + 1, 0, size - 1),
          static_cast<std::uint32_t>(std::lround((at - below) * 256))};
}

std::vector<Tap> bilinearTaps(int first, int count, double start, double length, int size) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(count, 0)));
  for (int k = 0; k < count; ++k)
    taps[static_cast<std::size_t>(k)] = bilinearTap(first + k, start, length, size);
  return taps;
}

// Two rows' bytes mixed down: each sum of the upper times 256 - `down` and
// the lower times `down` (at most 255 * 256, so 16 bits hold it). Mixing a
// row down first and across after gives the same sums as the four samples
// mixed at once, with the down step a plain loop over the row.
BRV_PLANES_LOOP void mixedDown(const std::uint8_t* __restrict upper,
                               const std::uint8_t* __restrict lower, std::uint32_t down, int count,
                               std::uint16_t* __restrict out) {
  const auto keep = static_cast<std::uint16_t>(256 - down), take = static_cast<std::uint16_t>(down);
  for (int i = 0; i < count; ++i)
    out[i] = static_cast<std::uint16_t>(upper[i] * keep + lower[i] * take);
}

// A row mixed down, mixed across at a tap: samples `Step` apart from the
// row's first, in 65536ths.
template <int Step>
[[gnu::always_inline]] inline std::uint32_t mixedAcross(const std::uint16_t* row, const Tap& t) {
  return row[t.near * Step] * (256 - t.weight) + row[t.far * Step] * t.weight;
}

// The mixed-down rows of a call, kept by the thread so that no call
// allocates them.
std::uint16_t* downRow(std::size_t which, std::size_t count) {
  thread_local std::vector<std::uint16_t> rows[2];
  if (rows[which].size() < count) rows[which].resize(count);
  return rows[which].data();
}

// A row of RGBA pixels mixed down, mixed across at each tap: the four
// channels of a pixel as one vector of 32-bit sums, in 65536ths.
BRV_PLANES_LOOP void pixelsAcross(const std::uint16_t* __restrict row, const Tap* __restrict taps,
                                  int count, std::uint8_t* __restrict out) {
  using Lanes = std::uint32_t __attribute__((vector_size(16)));
  for (int x = 0; x < count; ++x) {
    const Tap& t = taps[x];
    const std::uint16_t* a = row + 4 * t.near;
    const std::uint16_t* b = row + 4 * t.far;
    const Lanes near = {a[0], a[1], a[2], a[3]}, far = {b[0], b[1], b[2], b[3]};
    const Lanes sums = (near * (256 - t.weight) + far * t.weight + 32768) >> 16;
    for (int channel = 0; channel < 4; ++channel)
      out[4 * x + channel] = static_cast<std::uint8_t>(sums[channel]);
  }
}

}  // namespace

void planesToRgbaScaled(const VideoFrame& f, const PlanesBlock& block, const ScaledCell& cell,
                        int targetHeight, int first, int last, std::uint8_t* out, int stride) {
  const int w = f.width, h = f.height, cw = w / 2, ch = h / 2;
  const int columns = cell.right - cell.left;
  if (columns <= 0 || cell.width <= 0 || cell.height <= 0) return;
  const bool nv12 = f.format == PixFmt::Nv12;
  const Rows m = fixedRows(block);
  const std::vector<Tap> lumaX = bilinearTaps(cell.left, columns, cell.x, cell.width, w);
  const std::vector<Tap> chromaX = bilinearTaps(cell.left, columns, cell.x, cell.width, cw);
  // The columns the taps read (they only grow across), counted from the
  // first of them.
  const int lumaFrom = lumaX.front().near, lumaCount = lumaX.back().far - lumaFrom + 1;
  const int chromaFrom = chromaX.front().near, chromaCount = chromaX.back().far - chromaFrom + 1;
  std::vector<Tap> lumaAt(lumaX), chromaAt(chromaX);
  for (Tap& t : lumaAt) t.near -= lumaFrom, t.far -= lumaFrom;
  for (Tap& t : chromaAt) t.near -= chromaFrom, t.far -= chromaFrom;
  std::vector<std::uint8_t> luma(static_cast<std::size_t>(columns));
  std::vector<std::uint16_t> chroma(static_cast<std::size_t>(columns) * 2);
  std::uint16_t* u = chroma.data();
  std::uint16_t* v = u + columns;
  std::uint16_t* lumaDown =
      downRow(0, static_cast<std::size_t>(std::max(lumaCount, 2 * chromaCount)));
  std::uint16_t* chromaDown = downRow(1, static_cast<std::size_t>(2 * chromaCount));
  // Rows of the frame counted from its top picture row.
  const auto row = [&](int plane, int index, int rows) {
    const int stored = f.topDown ? index : rows - 1 - index;
    return f.data[plane] + static_cast<std::ptrdiff_t>(f.stride[plane]) * stored;
  };
  const int top = cell.top + std::max(first, 0), bottom = std::min(cell.top + last, cell.bottom);
  for (int r = top; r < bottom; ++r) {
    const Tap lumaY = bilinearTap(r, cell.y, cell.height, h);
    const Tap chromaY = bilinearTap(r, cell.y, cell.height, ch);
    mixedDown(row(0, lumaY.near, h) + lumaFrom, row(0, lumaY.far, h) + lumaFrom, lumaY.weight,
              lumaCount, lumaDown);
    for (int x = 0; x < columns; ++x)
      luma[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(
          (mixedAcross<1>(lumaDown, lumaAt[static_cast<std::size_t>(x)]) + 32768) >> 16);
    // Chroma in sixteenths of a level, as the conversion's rows take it.
    const std::uint8_t* c0 = row(1, chromaY.near, ch);
    const std::uint8_t* c1 = row(1, chromaY.far, ch);
    if (nv12) {
      mixedDown(c0 + 2 * chromaFrom, c1 + 2 * chromaFrom, chromaY.weight, 2 * chromaCount,
                chromaDown);
      for (int x = 0; x < columns; ++x) {
        const Tap& t = chromaAt[static_cast<std::size_t>(x)];
        u[x] = static_cast<std::uint16_t>((mixedAcross<2>(chromaDown, t) + 2048) >> 12);
        v[x] = static_cast<std::uint16_t>((mixedAcross<2>(chromaDown + 1, t) + 2048) >> 12);
      }
    } else {
      mixedDown(c0 + chromaFrom, c1 + chromaFrom, chromaY.weight, chromaCount, chromaDown);
      mixedDown(row(2, chromaY.near, ch) + chromaFrom, row(2, chromaY.far, ch) + chromaFrom,
                chromaY.weight, chromaCount, lumaDown);
      for (int x = 0; x < columns; ++x) {
        const Tap& t = chromaAt[static_cast<std::size_t>(x)];
        u[x] = static_cast<std::uint16_t>((mixedAcross<1>(chromaDown, t) + 2048) >> 12);
        v[x] = static_cast<std::uint16_t>((mixedAcross<1>(lumaDown, t) + 2048) >> 12);
      }
    }
    auto* line = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(stride) * (targetHeight - 1 - r));
    rgbaRow(luma.data(), u, v, columns, m, line + cell.left);
  }
}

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

void rgbaScaled(const std::uint8_t* from, int width, int height, int fromStride,
                const ScaledCell& cell, int targetHeight, int first, int last, std::uint8_t* out,
                int stride) {
  const int columns = cell.right - cell.left;
  if (columns <= 0 || cell.width <= 0 || cell.height <= 0 || width <= 0 || height <= 0) return;
  std::vector<Tap> across = bilinearTaps(cell.left, columns, cell.x, cell.width, width);
  const int columnFrom = across.front().near, columnCount = across.back().far - columnFrom + 1;
  for (Tap& t : across) t.near -= columnFrom, t.far -= columnFrom;
  std::uint16_t* mixed = downRow(0, static_cast<std::size_t>(columnCount) * 4);
  const int top = cell.top + std::max(first, 0), bottom = std::min(cell.top + last, cell.bottom);
  for (int r = top; r < bottom; ++r) {
    // Taps counted from the picture's top row; its rows are stored bottom
    // row first.
    const Tap down = bilinearTap(r, cell.y, cell.height, height);
    const std::uint8_t* a =
        from + static_cast<std::ptrdiff_t>(fromStride) * (height - 1 - down.near) + 4 * columnFrom;
    const std::uint8_t* b =
        from + static_cast<std::ptrdiff_t>(fromStride) * (height - 1 - down.far) + 4 * columnFrom;
    mixedDown(a, b, down.weight, 4 * columnCount, mixed);
    std::uint8_t* line =
        out + static_cast<std::ptrdiff_t>(stride) * (targetHeight - 1 - r) + 4 * cell.left;
    pixelsAcross(mixed, across.data(), columns, line);
  }
}

}  // namespace brv::render
