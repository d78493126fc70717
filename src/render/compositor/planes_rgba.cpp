#include "render/compositor/planes_rgba.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "render/compositor/blend_rows.h"
#include "render/compositor/vector_loop.h"

namespace brv::render {

namespace {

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

BRV_VECTOR_LOOP void chromaColumn(const std::uint8_t* nearer, const std::uint8_t* farther, int step,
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
// Only the pairs of columns `from` to `to` (exclusive) of the `count` are
// worked out; they read the columns beside them, clamped at the edges.
BRV_VECTOR_LOOP void chromaRow(const std::uint16_t* __restrict column, int count, int from, int to,
                               std::uint16_t* __restrict out) {
  const auto pair = [](std::uint32_t centre, std::uint32_t left, std::uint32_t right) {
    return (3 * centre + left) | (3 * centre + right) << 16;
  };
  using Pair [[gnu::may_alias]] = std::uint32_t;
  auto* pairs = reinterpret_cast<Pair*>(out);
  const int last = count - 1;
  int i = from;
  if (i == 0 && to > 0) {
    pairs[0] = pair(column[0], column[0], column[std::min(1, last)]);
    i = 1;
  }
  for (const int inner = std::min(to, last); i < inner; ++i)
    pairs[i] = pair(column[i], column[i - 1], column[i + 1]);
  if (last > 0 && i == last && to == count)
    pairs[last] = pair(column[last], column[last - 1], column[last]);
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

BRV_VECTOR_LOOP void rgbaRow(const std::uint8_t* luma, const std::uint16_t* u,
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

// A line of memory asked for ahead of its use. On x86 an asm statement:
// GCC drops a loop of builtin prefetches once nothing else in it has an
// effect, and the loops here keep them only while working out a row's taps
// calls the library (with the taps worked out inline, every prefetch of the
// scaled rows was gone and a multiview's cells took a third longer).
inline void prefetchLine(const void* p) {
#if defined(__x86_64__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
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

// The positions of a row drawn scaled, read across a row mixed down: each
// position's tap counted from `from`, the first sample read, of the `count`
// samples read, and for the loops that read a tap's two samples as one
// word, its nearer sample and the farther one's weight, which is nothing
// where both are the same sample (the same sum: a tap clamped at an edge
// reads one sample twice), so the farther is always the next one.
struct AcrossTaps {
  std::vector<Tap> taps;
  std::vector<std::int32_t> at, weight;
  int from = 0, count = 0;
  // The same taps eight at a time, for the loop that picks each block's
  // samples out of the 64 read from its first nearer one: per block that
  // first sample and the 16 places picked (each tap's nearer and farther),
  // or none when a block's taps lie further apart than that.
  std::vector<std::int32_t> blockFrom;
  std::vector<std::uint16_t> picks;
};

// Samples a block of eight taps can reach from its first.
constexpr int kBlockReach = 64;

void blockPicks(AcrossTaps& a) {
  const std::size_t blocks = a.taps.size() / 8;
  a.blockFrom.resize(blocks);
  a.picks.resize(blocks * 16);
  for (std::size_t b = 0; b < blocks; ++b) {
    const int first = a.at[8 * b];
    a.blockFrom[b] = first;
    for (std::size_t j = 0; j < 8; ++j) {
      const int near = a.at[8 * b + j] - first;
      if (near < 0 || near + 1 >= kBlockReach) {
        a.blockFrom.clear();
        a.picks.clear();
        return;
      }
      a.picks[16 * b + 2 * j] = static_cast<std::uint16_t>(near);
      a.picks[16 * b + 2 * j + 1] = static_cast<std::uint16_t>(near + 1);
    }
  }
}

AcrossTaps acrossTaps(int first, int count, double start, double length, int size) {
  AcrossTaps a;
  a.taps = bilinearTaps(first, count, start, length, size);
  a.from = a.taps.front().near;
  a.count = a.taps.back().far - a.from + 1;
  a.at.resize(a.taps.size());
  a.weight.resize(a.taps.size());
  for (std::size_t k = 0; k < a.taps.size(); ++k) {
    Tap& t = a.taps[k];
    t.near -= a.from;
    t.far -= a.from;
    a.at[k] = t.near;
    a.weight[k] = t.far == t.near ? 0 : static_cast<std::int32_t>(t.weight);
  }
  blockPicks(a);
  return a;
}

// The taps of a row drawn scaled as `acrossTaps` works them out, kept by
// the thread for the calls that follow: a picture drawn in pieces of rows
// meets the same cells in piece after piece, and each call wanted every
// tap of its cell's columns worked out again. An entry handed out, found or
// new, is never the next one replaced, so it lasts for the next 31 new ones
// (a call holds at most two: the luma's and then the chroma's taps).
const AcrossTaps& keptAcrossTaps(int first, int count, double start, double length, int size) {
  struct Entry {
    int first = 0, count = -1, size = 0;
    double start = 0, length = 0;
    AcrossTaps taps;
  };
  constexpr std::size_t kKept = 32;
  thread_local std::array<Entry, kKept> kept;
  thread_local std::size_t next = 0;
  for (std::size_t i = 0; i < kKept; ++i) {
    const Entry& e = kept[i];
    if (e.count == count && e.first == first && e.size == size && e.start == start &&
        e.length == length) {
      if (i == next) next = (next + 1) % kKept;
      return e.taps;
    }
  }
  Entry& e = kept[next];
  next = (next + 1) % kKept;
  e.first = first;
  e.count = count;
  e.size = size;
  e.start = start;
  e.length = length;
  e.taps = acrossTaps(first, count, start, length, size);
  return e.taps;
}

// Positions `from` on of a row mixed down (samples `Step` apart), mixed
// across at each tap: the sum in 65536ths rounded to `Shift` bits fewer.
template <int Step, int Shift, typename Out>
void acrossFrom(const std::uint16_t* row, const AcrossTaps& a, int from, Out* out) {
  for (std::size_t k = static_cast<std::size_t>(from); k < a.taps.size(); ++k) {
    const Tap& t = a.taps[k];
    out[k] = static_cast<Out>((row[t.near * Step] * (256 - t.weight) +
                               row[t.far * Step] * t.weight + (1u << (Shift - 1))) >>
                              Shift);
  }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define BRV_PLANES_GATHER 1

bool gathers() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Eight positions' nearer and farther sums mixed across by `weight`:
// nearer * (256 - w) + farther * w, rounded to `Shift` bits fewer.
template <int Shift>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i acrossLanes(__m256i nearer,
                                                                                  __m256i farther,
                                                                                  __m256i weight) {
  const __m256i sum = _mm256_add_epi32(
      _mm256_slli_epi32(nearer, 8), _mm256_mullo_epi32(_mm256_sub_epi32(farther, nearer), weight));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << (Shift - 1))), Shift);
}

template <typename Out>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void storeLanes(__m256i lanes,
                                                                              Out* out) {
  const __m128i words =
      _mm_packus_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
  if constexpr (sizeof(Out) == 1)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
}

// The positions of a row mixed down eight at a time, each tap's two sums
// read as one word (the row holds one sum more than it reads); returns the
// positions done. `Step` 2: the row interleaves U and V, U goes to `out`
// and V to `second`.
template <int Step, int Shift, typename Out>
__attribute__((target("avx2"))) int gatheredAcross(const std::uint16_t* row, const AcrossTaps& a,
                                                   Out* out, Out* second) {
  const int whole = static_cast<int>(a.taps.size()) & ~7;
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const auto* words = reinterpret_cast<const int*>(row);
  for (int k = 0; k < whole; k += 8) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.at.data() + k));
    const __m256i weight =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.weight.data() + k));
    if constexpr (Step == 1) {
      const __m256i pair = _mm256_i32gather_epi32(words, at, 2);
      storeLanes(
          acrossLanes<Shift>(_mm256_and_si256(pair, low), _mm256_srli_epi32(pair, 16), weight),
          out + k);
    } else {
      // A word is one place's U and V: the nearer place's, and the next.
      const __m256i nearer = _mm256_i32gather_epi32(words, at, 4);
      const __m256i farther = _mm256_i32gather_epi32(words + 1, at, 4);
      storeLanes(
          acrossLanes<Shift>(_mm256_and_si256(nearer, low), _mm256_and_si256(farther, low), weight),
          out + k);
      storeLanes(
          acrossLanes<Shift>(_mm256_srli_epi32(nearer, 16), _mm256_srli_epi32(farther, 16), weight),
          second + k);
    }
  }
  return whole;
}

bool picksAcross() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}

// As `gatheredAcross` for samples side by side, without a gather: each
// block of eight taps picks its samples' pairs out of the 64 read from its
// first nearer one (the row holds that many more than it reads).
// GCC 12's own 512-bit headers leave a lane of their casts undefined on
// purpose, which its -Wmaybe-uninitialized takes for a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <int Shift, typename Out>
__attribute__((target("avx512f,avx512bw,avx2"))) int pickedAcross(const std::uint16_t* row,
                                                                  const AcrossTaps& a, Out* out) {
  const int blocks = static_cast<int>(a.blockFrom.size());
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  for (int b = 0; b < blocks; ++b) {
    const std::uint16_t* from = row + a.blockFrom[std::size_t(b)];
    const __m512i first = _mm512_loadu_si512(from), second = _mm512_loadu_si512(from + 32);
    const __m512i picks = _mm512_zextsi256_si512(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.picks.data() + 16 * b)));
    const __m256i pair = _mm512_castsi512_si256(_mm512_permutex2var_epi16(first, picks, second));
    const __m256i weight =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.weight.data() + 8 * b));
    storeLanes(acrossLanes<Shift>(_mm256_and_si256(pair, low), _mm256_srli_epi32(pair, 16), weight),
               out + 8 * b);
  }
  return 8 * blocks;
}
#pragma GCC diagnostic pop
#endif

// Room a mixed-down row keeps past its samples for the loops that read
// more than they use.
constexpr std::size_t kRowSlack = kBlockReach;

// Two rows' bytes mixed down: each sum of the upper times 256 - `down` and
// the lower times `down` (at most 255 * 256, so 16 bits hold it). Mixing a
// row down first and across after gives the same sums as the four samples
// mixed at once, with the down step a plain loop over the row.
BRV_VECTOR_LOOP void mixedDown(const std::uint8_t* __restrict upper,
                               const std::uint8_t* __restrict lower, std::uint32_t down, int count,
                               std::uint16_t* __restrict out) {
  const auto keep = static_cast<std::uint16_t>(256 - down), take = static_cast<std::uint16_t>(down);
  for (int i = 0; i < count; ++i)
    out[i] = static_cast<std::uint16_t>(upper[i] * keep + lower[i] * take);
}

// A row of the cell from two rows of samples `Step` bytes apart (`Step` 2:
// U into `out`, V into `second`), mixed down into `down` (room for the
// samples read and one place more) and across from there.
template <int Step, int Shift, typename Out>
void scaledRow(const std::uint8_t* upper, const std::uint8_t* lower, std::uint32_t weight,
               const AcrossTaps& a, std::uint16_t* down, Out* out, Out* second = nullptr) {
  mixedDown(upper + a.from * Step, lower + a.from * Step, weight, a.count * Step, down);
  // The place past the last read, weighed by nothing.
  std::fill(down + a.count * Step, down + (a.count + 1) * Step, std::uint16_t(0));
  int from = 0;
#ifdef BRV_PLANES_GATHER
  if constexpr (Step == 1) {
    if (!a.blockFrom.empty() && picksAcross()) from = pickedAcross<Shift>(down, a, out);
  }
  if (from == 0 && gathers()) from = gatheredAcross<Step, Shift>(down, a, out, second);
#endif
  acrossFrom<Step, Shift>(down, a, from, out);
  if constexpr (Step == 2) acrossFrom<Step, Shift>(down + 1, a, from, second);
}

// Row `index` of a frame's plane of `rows` rows, counted from the
// picture's top row.
inline const std::uint8_t* pictureRow(const VideoFrame& f, int plane, int index, int rows) {
  const int stored = f.topDown ? index : rows - 1 - index;
  return f.data[plane] + static_cast<std::ptrdiff_t>(f.stride[plane]) * stored;
}

// A frame's chroma between two of its chroma rows (`down`'s taps), mixed
// across at `across`' taps into U and V in sixteenths of a level.
[[gnu::always_inline]] inline void scaledChromaRow(const VideoFrame& f, const Tap& down,
                                                   const AcrossTaps& across, std::uint16_t* mixed,
                                                   std::uint16_t* u, std::uint16_t* v) {
  const int ch = f.height / 2;
  if (f.format == PixFmt::Nv12) {
    scaledRow<2, 12>(pictureRow(f, 1, down.near, ch), pictureRow(f, 1, down.far, ch), down.weight,
                     across, mixed, u, v);
    return;
  }
  scaledRow<1, 12>(pictureRow(f, 1, down.near, ch), pictureRow(f, 1, down.far, ch), down.weight,
                   across, mixed, u);
  scaledRow<1, 12>(pictureRow(f, 2, down.near, ch), pictureRow(f, 2, down.far, ch), down.weight,
                   across, mixed, v);
}

// The mixed-down rows of a call, kept by the thread so that no call
// allocates them.
std::uint16_t* downRow(std::size_t which, std::size_t count) {
  thread_local std::vector<std::uint16_t> rows[2];
  if (rows[which].size() < count + kRowSlack) rows[which].resize(count + kRowSlack);
  return rows[which].data();
}

// A row of RGBA pixels mixed down, mixed across at each tap: the four
// channels of a pixel as one vector of 32-bit sums, in 65536ths.
// `swap` 2 writes the first and third channels each in the other's place.
BRV_VECTOR_LOOP void pixelsAcross(const std::uint16_t* __restrict row, const Tap* __restrict taps,
                                  int count, int swap, std::uint8_t* __restrict out) {
  using Lanes = std::uint32_t __attribute__((vector_size(16)));
  for (int x = 0; x < count; ++x) {
    const Tap& t = taps[x];
    const std::uint16_t* a = row + 4 * t.near;
    const std::uint16_t* b = row + 4 * t.far;
    const Lanes near = {a[0], a[1], a[2], a[3]}, far = {b[0], b[1], b[2], b[3]};
    const Lanes sums = (near * (256 - t.weight) + far * t.weight + 32768) >> 16;
    for (int channel = 0; channel < 4; ++channel)
      out[4 * x + (channel & 1 ? channel : channel ^ swap)] =
          static_cast<std::uint8_t>(sums[channel]);
  }
}

#ifdef BRV_PLANES_GATHER
// Two places' pixels of a row of RGBA mixed down (nearer and farther, one
// 16-byte piece each) and the farther ones' weights, place k in the low
// half.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i placePixels(
    const std::uint16_t* row, const AcrossTaps& a, int k) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + 4 * a.at[std::size_t(k) + 1]),
                             reinterpret_cast<const __m128i*>(row + 4 * a.at[std::size_t(k)]));
}

[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i placeWeights(
    const AcrossTaps& a, int k) {
  return _mm256_setr_m128i(_mm_set1_epi32(a.weight[std::size_t(k)]),
                           _mm_set1_epi32(a.weight[std::size_t(k) + 1]));
}

// The pixels of a row of RGBA mixed down, four at a time: each tap's two
// pixels read as one 16-byte piece (the row holds one pixel more than it
// reads); returns the pixels done. With `Swapped` each pixel's first and
// third bytes change places.
template <bool Swapped>
__attribute__((target("avx2"))) int pixelPairsAcross(const std::uint16_t* row, const AcrossTaps& a,
                                                     std::uint8_t* out) {
  const int whole = static_cast<int>(a.taps.size()) & ~3;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0);
  const __m128i swap = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  for (int k = 0; k < whole; k += 4) {
    const __m256i p01 = placePixels(row, a, k), p23 = placePixels(row, a, k + 2);
    const __m256i s01 = acrossLanes<16>(_mm256_unpacklo_epi16(p01, zero),
                                        _mm256_unpackhi_epi16(p01, zero), placeWeights(a, k));
    const __m256i s23 = acrossLanes<16>(_mm256_unpacklo_epi16(p23, zero),
                                        _mm256_unpackhi_epi16(p23, zero), placeWeights(a, k + 2));
    // Bytes of places 0 and 2 in the low half, 1 and 3 in the high.
    const __m256i words = _mm256_packus_epi32(s01, s23);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    __m128i pixels = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, order));
    if constexpr (Swapped) pixels = _mm_shuffle_epi8(pixels, swap);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k), pixels);
  }
  return whole;
}
#endif

// The U and V rows of a planar frame as one row of pairs.
BRV_VECTOR_LOOP void interleavedRow(const std::uint8_t* __restrict u,
                                    const std::uint8_t* __restrict v, int count,
                                    std::uint8_t* __restrict out) {
  for (int i = 0; i < count; ++i) {
    out[2 * i] = u[i];
    out[2 * i + 1] = v[i];
  }
}

// Chroma in sixteenths of a level, rounded to levels and paired.
BRV_VECTOR_LOOP void sixteenthsInterleaved(const std::uint16_t* __restrict u,
                                           const std::uint16_t* __restrict v, int count,
                                           std::uint8_t* __restrict out) {
  for (int i = 0; i < count; ++i) {
    out[2 * i] = static_cast<std::uint8_t>((u[i] + 8) >> 4);
    out[2 * i + 1] = static_cast<std::uint8_t>((v[i] + 8) >> 4);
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
  // Each row of the frame mixed down, then across at each tap, in 65536ths:
  // luma to levels, chroma to sixteenths of a level, as the conversion's
  // rows take it.
  const AcrossTaps& lumaX = keptAcrossTaps(cell.left, columns, cell.x, cell.width, w);
  const AcrossTaps& chromaX = keptAcrossTaps(cell.left, columns, cell.x, cell.width, cw);
  thread_local std::vector<std::uint8_t> luma;
  thread_local std::vector<std::uint16_t> chroma;
  luma.resize(static_cast<std::size_t>(columns));
  chroma.resize(static_cast<std::size_t>(columns) * 2);
  std::uint16_t* u = chroma.data();
  std::uint16_t* v = u + columns;
  std::uint16_t* down =
      downRow(0, static_cast<std::size_t>(std::max(lumaX.count + 1, 2 * (chromaX.count + 1))));
  const auto row = [&](int plane, int index, int rows) {
    return pictureRow(f, plane, index, rows);
  };
  const int top = cell.top + std::max(first, 0), bottom = std::min(cell.top + last, cell.bottom);
  // The rows read two rows on, asked of memory while this one is worked:
  // a picture scaled down reads a few rows of a frame that has long left
  // the cache, each from its start, where the processor's own prefetch has
  // yet to learn the row (the ten-input multiview's cells took 4.3 ms a
  // frame on one core, 3.0 with the rows asked ahead).
  const auto prefetchRows = [&](int r) {
    if (r >= bottom) return;
    const Tap lumaY = bilinearTap(r, cell.y, cell.height, h);
    const Tap chromaY = bilinearTap(r, cell.y, cell.height, ch);
    const auto ask = [](const std::uint8_t* from, int bytes) {
      for (int at = 0; at < bytes; at += 64) prefetchLine(from + at);
    };
    ask(row(0, lumaY.near, h) + lumaX.from, lumaX.count);
    ask(row(0, lumaY.far, h) + lumaX.from, lumaX.count);
    const int step = nv12 ? 2 : 1;
    for (int plane = 1; plane <= (nv12 ? 1 : 2); ++plane) {
      ask(row(plane, chromaY.near, ch) + chromaX.from * step, chromaX.count * step);
      ask(row(plane, chromaY.far, ch) + chromaX.from * step, chromaX.count * step);
    }
  };
  prefetchRows(top);
  prefetchRows(top + 1);
  for (int r = top; r < bottom; ++r) {
    prefetchRows(r + 2);
    const Tap lumaY = bilinearTap(r, cell.y, cell.height, h);
    const Tap chromaY = bilinearTap(r, cell.y, cell.height, ch);
    scaledRow<1, 16>(row(0, lumaY.near, h), row(0, lumaY.far, h), lumaY.weight, lumaX, down,
                     luma.data());
    scaledChromaRow(f, chromaY, chromaX, down, u, v);
    auto* line = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(stride) *
                                                            (targetHeight - 1 - r));
    rgbaRow(luma.data(), u, v, columns, m, line + cell.left);
  }
}

void planesToNv12(const VideoFrame& f, int first, int last, std::uint8_t* luma,
                  std::uint8_t* chroma) {
  const int w = f.width, h = f.height;
  const auto row = [&](int plane, int index, int rows) {
    return pictureRow(f, plane, index, rows);
  };
  for (int y = std::max(first, 0); y < std::min(last, h); ++y)
    std::memcpy(luma + std::ptrdiff_t(w) * y, row(0, y, h), std::size_t(w));
  for (int y = std::max(first, 0) / 2; y < (std::min(last, h) + 1) / 2; ++y) {
    std::uint8_t* out = chroma + std::ptrdiff_t(w) * y;
    if (f.format == PixFmt::Nv12) {
      std::memcpy(out, row(1, y, h / 2), std::size_t(w));
      continue;
    }
    interleavedRow(row(1, y, h / 2), row(2, y, h / 2), w / 2, out);
  }
}

void planesToNv12Scaled(const VideoFrame& f, const ScaledCell& cell, int first, int last,
                        std::uint8_t* luma, std::uint8_t* chroma, int width) {
  const int w = f.width, h = f.height, cw = w / 2, ch = h / 2;
  const int columns = cell.right - cell.left;
  if (columns <= 0 || cell.width <= 0 || cell.height <= 0) return;
  const auto row = [&](int plane, int index, int rows) {
    return pictureRow(f, plane, index, rows);
  };
  // Luma at each pixel's centre, chroma at the centre of each pair of
  // pixels across and down: the cell in the chroma plane's terms is the
  // cell halved.
  const int pairs = columns / 2;
  const AcrossTaps& lumaX = keptAcrossTaps(cell.left, columns, cell.x, cell.width, w);
  const AcrossTaps& chromaX = keptAcrossTaps(cell.left / 2, pairs, cell.x / 2, cell.width / 2, cw);
  thread_local std::vector<std::uint8_t> lumaRow;
  thread_local std::vector<std::uint16_t> chromaRows;
  lumaRow.resize(static_cast<std::size_t>(columns));
  chromaRows.resize(static_cast<std::size_t>(pairs) * 2);
  std::uint16_t* u = chromaRows.data();
  std::uint16_t* v = u + pairs;
  std::uint16_t* down =
      downRow(0, static_cast<std::size_t>(std::max(lumaX.count + 1, 2 * (chromaX.count + 1))));
  const int top = cell.top + std::max(first, 0), bottom = std::min(cell.top + last, cell.bottom);
  for (int r = top; r < bottom; ++r) {
    const Tap lumaY = bilinearTap(r, cell.y, cell.height, h);
    scaledRow<1, 16>(row(0, lumaY.near, h), row(0, lumaY.far, h), lumaY.weight, lumaX, down,
                     lumaRow.data());
    std::memcpy(luma + std::ptrdiff_t(width) * r + cell.left, lumaRow.data(), std::size_t(columns));
    if (r & 1 || pairs <= 0) continue;
    const int rc = r / 2;
    const Tap chromaY = bilinearTap(rc, cell.y / 2, cell.height / 2, ch);
    scaledChromaRow(f, chromaY, chromaX, down, u, v);
    sixteenthsInterleaved(u, v, pairs, chroma + std::ptrdiff_t(width) * rc + cell.left);
  }
}

void planesRgbaRow(const std::uint8_t* luma, const std::uint16_t* u, const std::uint16_t* v,
                   int width, const PlanesBlock& block, std::uint32_t* out) {
  rgbaRow(luma, u, v, width, fixedRows(block), out);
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
  planesToRgbaAround(f, block, first, last, {}, out, stride);
}

void planesToRgbaAround(const VideoFrame& f, const PlanesBlock& block, int first, int last,
                        const std::vector<PixelRect>& covered, std::uint8_t* out, int stride) {
  const int w = f.width, h = f.height, cw = w / 2, ch = h / 2;
  const bool nv12 = f.format == PixFmt::Nv12;
  const Rows m = fixedRows(block);
  std::vector<std::uint16_t> columns(static_cast<std::size_t>(cw) * 2),
      rows(static_cast<std::size_t>(w) * 2);
  std::uint16_t* uColumn = columns.data();
  std::uint16_t* vColumn = uColumn + cw;
  std::uint16_t* uRow = rows.data();
  std::uint16_t* vRow = uRow + w;
  // The columns of a row converted: the whole row less the covered ones.
  std::vector<std::pair<int, int>> hidden, spans;
  for (int r = std::max(first, 0); r < std::min(last, h); ++r) {
    hidden.clear();
    for (const PixelRect& c : covered)
      if (r >= c.top && r < c.bottom && std::max(c.left, 0) < std::min(c.right, w))
        hidden.emplace_back(std::max(c.left, 0), std::min(c.right, w));
    std::sort(hidden.begin(), hidden.end());
    spans.clear();
    int from = 0;
    for (const auto& [left, right] : hidden) {
      if (left > from) spans.emplace_back(from, left);
      from = std::max(from, right);
    }
    if (from < w) spans.emplace_back(from, w);
    if (spans.empty()) continue;
    const int y = f.topDown ? h - 1 - r : r;
    const int j = y / 2;
    const int other = std::clamp(y & 1 ? j + 1 : j - 1, 0, ch - 1);
    const std::uint8_t* c1 = f.data[1] + static_cast<std::ptrdiff_t>(f.stride[1]) * j;
    const std::uint8_t* c1Other = f.data[1] + static_cast<std::ptrdiff_t>(f.stride[1]) * other;
    const std::uint8_t* c2 =
        nv12 ? nullptr : f.data[2] + static_cast<std::ptrdiff_t>(f.stride[2]) * j;
    const std::uint8_t* c2Other =
        nv12 ? nullptr : f.data[2] + static_cast<std::ptrdiff_t>(f.stride[2]) * other;
    const std::uint8_t* luma = f.data[0] + static_cast<std::ptrdiff_t>(f.stride[0]) * y;
    auto* line = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(stride) * r);
    for (const auto& [left, right] : spans) {
      // Pixels 2i and 2i + 1 take chroma column i and the columns beside it.
      const int pairFrom = left / 2, pairTo = (right + 1) / 2;
      const int columnFrom = std::max(pairFrom - 1, 0), columnTo = std::min(pairTo + 1, cw);
      const int n = columnTo - columnFrom;
      if (nv12) {
        chromaColumn(c1 + 2 * columnFrom, c1Other + 2 * columnFrom, 2, n, uColumn + columnFrom);
        chromaColumn(c1 + 2 * columnFrom + 1, c1Other + 2 * columnFrom + 1, 2, n,
                     vColumn + columnFrom);
      } else {
        chromaColumn(c1 + columnFrom, c1Other + columnFrom, 1, n, uColumn + columnFrom);
        chromaColumn(c2 + columnFrom, c2Other + columnFrom, 1, n, vColumn + columnFrom);
      }
      chromaRow(uColumn, cw, pairFrom, pairTo, uRow);
      chromaRow(vColumn, cw, pairFrom, pairTo, vRow);
      rgbaRow(luma + left, uRow + left, vRow + left, right - left, m, line + left);
    }
  }
}

BRV_VECTOR_LOOP void premultipliedRow(const std::uint8_t* from, std::uint8_t* out, int width) {
  // A word a pixel, its colour channels in 16-bit lanes, so that the loop
  // is 32-bit lanes throughout.
  for (int x = 0; x < width; ++x) {
    std::uint32_t p = 0;
    std::memcpy(&p, from + 4 * x, 4);
    const std::uint32_t a = p >> 24;
    const std::uint32_t v =
        lanesTimes(p & 0x00ff00ffu, a) | (lanesTimes((p >> 8) & 0xffu, a) << 8) | (p & 0xff000000u);
    std::memcpy(out + 4 * x, &v, 4);
  }
}

void rgbaScaled(const std::uint8_t* from, int width, int height, int fromStride,
                const ScaledCell& cell, int targetHeight, int first, int last, std::uint8_t* out,
                int stride, bool redBlueSwapped, bool straightAlpha) {
  const int columns = cell.right - cell.left;
  if (columns <= 0 || cell.width <= 0 || cell.height <= 0 || width <= 0 || height <= 0) return;
  const AcrossTaps& across = keptAcrossTaps(cell.left, columns, cell.x, cell.width, width);
  // With one pixel more, weighed by nothing.
  std::uint16_t* mixed = downRow(0, static_cast<std::size_t>(across.count + 1) * 4);
  std::fill(mixed + 4 * across.count, mixed + 4 * (across.count + 1), std::uint16_t(0));
  const int top = cell.top + std::max(first, 0), bottom = std::min(cell.top + last, cell.bottom);
  // The rows two rows on read, asked of memory ahead (as the planes' are).
  const auto prefetchRows = [&](int r) {
    if (r >= bottom) return;
    const Tap down = bilinearTap(r, cell.y, cell.height, height);
    for (const int index : {down.near, down.far}) {
      const std::uint8_t* line =
          from + static_cast<std::ptrdiff_t>(fromStride) * (height - 1 - index) + 4 * across.from;
      for (int at = 0; at < 4 * across.count; at += 64) prefetchLine(line + at);
    }
  };
  // Straight alpha: the picture's rows the taps read, premultiplied, the
  // last two kept (a row scaled up serves several rows of the cell).
  thread_local std::vector<std::uint8_t> kept[2];
  int keptRow[2] = {-1, -1};
  const auto premultipliedAt = [&](int index, const std::uint8_t* row, int otherTap) {
    for (int k = 0; k < 2; ++k)
      if (keptRow[k] == index) return static_cast<const std::uint8_t*>(kept[k].data());
    // Not the one the other tap of this row reads.
    const int k = keptRow[0] == otherTap ? 1 : 0;
    kept[k].resize(static_cast<std::size_t>(across.count) * 4);
    premultipliedRow(row, kept[k].data(), across.count);
    keptRow[k] = index;
    return static_cast<const std::uint8_t*>(kept[k].data());
  };
  prefetchRows(top);
  prefetchRows(top + 1);
  for (int r = top; r < bottom; ++r) {
    prefetchRows(r + 2);
    // Taps counted from the picture's top row; its rows are stored bottom
    // row first.
    const Tap down = bilinearTap(r, cell.y, cell.height, height);
    const std::uint8_t* a =
        from + static_cast<std::ptrdiff_t>(fromStride) * (height - 1 - down.near) + 4 * across.from;
    const std::uint8_t* b =
        from + static_cast<std::ptrdiff_t>(fromStride) * (height - 1 - down.far) + 4 * across.from;
    if (straightAlpha) {
      a = premultipliedAt(down.near, a, down.far);
      b = premultipliedAt(down.far, b, down.near);
    }
    mixedDown(a, b, down.weight, 4 * across.count, mixed);
    std::uint8_t* line =
        out + static_cast<std::ptrdiff_t>(stride) * (targetHeight - 1 - r) + 4 * cell.left;
    int done = 0;
#ifdef BRV_PLANES_GATHER
    if (gathers())
      done = redBlueSwapped ? pixelPairsAcross<true>(mixed, across, line)
                            : pixelPairsAcross<false>(mixed, across, line);
#endif
    pixelsAcross(mixed, across.taps.data() + done, columns - done, redBlueSwapped ? 2 : 0,
                 line + 4 * done);
  }
}

}  // namespace brv::render
