#include "render/compositor/turned_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "render/compositor/blend_rows.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/sampled_rows.h"
#include "render/compositor/vector_loop.h"

namespace brv::render {

namespace {

// The vertex stage's place of the unit square's (u, v) in clip space, as
// (x, y, w) before the division: the matrix, then the tilt about the
// quad's centre with its perspective (w grows with the depth turned
// towards the eye's far side). In `T`: float for the corners as the
// device works them out, double for the places between them.
template <typename T>
std::array<T, 3> clipPlace(const Mat3& matrix, const std::array<float, 2>& tilt, T u, T v) {
  const auto m = [&](int row, int column) { return static_cast<T>(matrix(row, column)); };
  T x = m(0, 0) * u + m(0, 1) * v + m(0, 2);
  T y = m(1, 0) * u + m(1, 1) * v + m(1, 2);
  if (tilt[0] == 0 && tilt[1] == 0) return {x, y, T(1)};
  const T half = T(0.5);
  const T centreX = m(0, 0) * half + m(0, 1) * half + m(0, 2);
  const T centreY = m(1, 0) * half + m(1, 1) * half + m(1, 2);
  const T dx = x - centreX, dy = y - centreY;
  const T cx = std::cos(static_cast<T>(tilt[0])), sx = std::sin(static_cast<T>(tilt[0]));
  const T cy = std::cos(static_cast<T>(tilt[1])), sy = std::sin(static_cast<T>(tilt[1]));
  // About X (the depth starts at nothing), then about Y.
  const T y1 = dy * cx, z1 = dy * sx;
  const T x2 = dx * cy + z1 * sy, z2 = -dx * sy + z1 * cy;
  return {centreX + x2, centreY + y1, T(1) + z2 * T(0.35)};
}

// The largest corner place, in pixels, the rasteriser's 256ths are worked
// with here (their products stay well inside 64 bits).
constexpr double kFarthest = 1 << 20;

// Floor and ceiling of a / b for b > 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

std::array<double, 9> inverse(const std::array<double, 9>& a) {
  const double c00 = a[4] * a[8] - a[5] * a[7], c01 = a[5] * a[6] - a[3] * a[8],
               c02 = a[3] * a[7] - a[4] * a[6];
  const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
  if (!(std::abs(det) > 0)) return {};
  const double k = 1 / det;
  return {c00 * k, (a[2] * a[7] - a[1] * a[8]) * k, (a[1] * a[5] - a[2] * a[4]) * k,
          c01 * k, (a[0] * a[8] - a[2] * a[6]) * k, (a[2] * a[3] - a[0] * a[5]) * k,
          c02 * k, (a[1] * a[6] - a[0] * a[7]) * k, (a[0] * a[4] - a[1] * a[3]) * k};
}

// Places of one 8-bit plane (samples `Step` bytes apart, rows `stride`
// apart) read bilinearly as the device's sampler reads a texture: the four
// samples around the place weighed in 256ths, a place past an edge held
// to the edge's samples; the sum in 65536ths rounded to `Shift` bits fewer.
template <int Step, int Shift, typename Out>
[[gnu::always_inline]] inline void planeAtOf(const std::uint8_t* __restrict plane, int stride,
                                             int width, int height, const float* __restrict xs,
                                             const float* __restrict ys, int count,
                                             Out* __restrict out) {
  for (int i = 0; i < count; ++i) {
    const LinearTap across = linearTap(xs[i], width), down = linearTap(ys[i], height);
    const std::uint32_t fx = across.weight, fy = down.weight;
    const int left = across.first * Step, right = across.second * Step;
    const std::uint8_t* near = plane + down.first * stride;
    const std::uint8_t* far = plane + down.second * stride;
    const std::uint32_t top = near[left] * (256 - fx) + near[right] * fx;
    const std::uint32_t bottom = far[left] * (256 - fx) + far[right] * fx;
    out[i] = static_cast<Out>((top * (256 - fy) + bottom * fy + (1u << (Shift - 1))) >> Shift);
  }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define BRV_TURNED_GATHER 1

bool gathers() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The places of a plane as `planeAtOf` reads them, eight at a time, each
// row's two samples of a place read as one word: returns the places done.
// Past an edge a place reads the pair at the edge with all its weight on
// the edge's sample, the same sum. A pair of samples side by side is the
// upper half of the word two bytes before it (the lower half at the first
// two), so no word reaches past the row; NV12's word is one place's U and V
// and the next place's. Needs planes at least 8 samples wide.
// Byte `byte` of each word.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i byteOf(__m256i words,
                                                                             int byte) {
  return _mm256_and_si256(_mm256_srli_epi32(words, 8 * byte), _mm256_set1_epi32(0xff));
}

// The sum of a channel whose pair of samples lies `apart` bytes apart in
// the two rows' words, from the words' byte `first`.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i mixedPairs(
    __m256i top, __m256i bottom, int first, int apart, __m256i fx, __m256i keepX, __m256i fy,
    __m256i keepY) {
  const __m256i upper = _mm256_add_epi32(_mm256_mullo_epi32(byteOf(top, first), keepX),
                                         _mm256_mullo_epi32(byteOf(top, first + apart), fx));
  const __m256i lower = _mm256_add_epi32(_mm256_mullo_epi32(byteOf(bottom, first), keepX),
                                         _mm256_mullo_epi32(byteOf(bottom, first + apart), fx));
  return _mm256_add_epi32(_mm256_mullo_epi32(upper, keepY), _mm256_mullo_epi32(lower, fy));
}

template <int Step>
__attribute__((target("avx2"))) int gatheredPlaneAt(const std::uint8_t* plane, int stride,
                                                    int width, int height, const float* xs,
                                                    const float* ys, int count,
                                                    std::uint32_t* sums) {
  const int whole = count & ~7;
  const __m256 low = _mm256_set1_ps(-1.f), one = _mm256_set1_ps(1.f), k256 = _mm256_set1_ps(256.f);
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 highX = _mm256_set1_ps(static_cast<float>(width));
  const __m256 highY = _mm256_set1_ps(static_cast<float>(height));
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(256);
  const __m256i lastPair = _mm256_set1_epi32(width - 2), lastRow = _mm256_set1_epi32(height - 1);
  const __m256i rowBytes = _mm256_set1_epi32(stride), two = _mm256_set1_epi32(2);
  const auto* words = reinterpret_cast<const int*>(plane);
  for (int k = 0; k < whole; k += 8) {
    const __m256 x = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(xs + k), low), highX);
    const __m256 y = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(ys + k), low), highY);
    const __m256i x0 =
        _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_add_ps(x, one)), _mm256_set1_epi32(1));
    const __m256i y0 =
        _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_add_ps(y, one)), _mm256_set1_epi32(1));
    __m256i fx = _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(x, _mm256_cvtepi32_ps(x0)), k256), half));
    const __m256i fy = _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(y, _mm256_cvtepi32_ps(y0)), k256), half));
    // The pair read: before the first sample, the first pair weighed
    // wholly to its first; at or past the last, the last pair wholly to
    // its second.
    const __m256i before = _mm256_cmpgt_epi32(zero, x0);
    const __m256i past = _mm256_cmpgt_epi32(x0, lastPair);
    fx = _mm256_blendv_epi8(_mm256_blendv_epi8(fx, zero, before), full, past);
    const __m256i pair = _mm256_min_epi32(_mm256_max_epi32(x0, zero), lastPair);
    const __m256i near =
        _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(y0, zero), lastRow), rowBytes);
    const __m256i far = _mm256_mullo_epi32(
        _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(y0, _mm256_set1_epi32(1)), zero),
                         lastRow),
        rowBytes);
    __m256i at, shift;
    if constexpr (Step == 1) {
      const __m256i early = _mm256_cmpgt_epi32(two, pair);
      at = _mm256_blendv_epi8(_mm256_sub_epi32(pair, two), pair, early);
      shift = _mm256_andnot_si256(early, _mm256_set1_epi32(16));
    } else {
      at = _mm256_slli_epi32(pair, 1);
      shift = zero;
    }
    const __m256i top =
        _mm256_srlv_epi32(_mm256_i32gather_epi32(words, _mm256_add_epi32(near, at), 1), shift);
    const __m256i bottom =
        _mm256_srlv_epi32(_mm256_i32gather_epi32(words, _mm256_add_epi32(far, at), 1), shift);
    const __m256i keepX = _mm256_sub_epi32(full, fx), keepY = _mm256_sub_epi32(full, fy);
    if constexpr (Step == 1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k),
                          mixedPairs(top, bottom, 0, 1, fx, keepX, fy, keepY));
    } else {
      // Blocks of eight U sums, then eight V sums.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 2 * k),
                          mixedPairs(top, bottom, 0, 2, fx, keepX, fy, keepY));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 2 * k + 8),
                          mixedPairs(top, bottom, 1, 2, fx, keepX, fy, keepY));
    }
  }
  return whole;
}

// Sums in 65536ths rounded to `Shift` bits fewer into `out`.
template <int Shift, typename Out>
void roundedSums(const std::uint32_t* sums, int count, Out* out) {
  for (int i = 0; i < count; ++i)
    out[i] = static_cast<Out>((sums[i] + (1u << (Shift - 1))) >> Shift);
}
#endif

// Luma in levels.
BRV_VECTOR_LOOP void lumaScalarAt(const std::uint8_t* plane, int stride, int width, int height,
                                  const float* xs, const float* ys, int count, std::uint8_t* out) {
  planeAtOf<1, 16>(plane, stride, width, height, xs, ys, count, out);
}

void lumaAt(const std::uint8_t* plane, int stride, int width, int height, const float* xs,
            const float* ys, int count, std::uint8_t* out) {
  int done = 0;
#ifdef BRV_TURNED_GATHER
  if (gathers() && width >= 8) {
    thread_local std::vector<std::uint32_t> sums;
    sums.resize(std::size_t(count));
    done = gatheredPlaneAt<1>(plane, stride, width, height, xs, ys, count, sums.data());
    roundedSums<16>(sums.data(), done, out);
  }
#endif
  lumaScalarAt(plane, stride, width, height, xs + done, ys + done, count - done, out + done);
}

// Chroma in sixteenths of a level, its samples `step` bytes apart.
BRV_VECTOR_LOOP void chromaScalarAt(const std::uint8_t* plane, int step, int stride, int width,
                                    int height, const float* xs, const float* ys, int count,
                                    std::uint16_t* out) {
  if (step == 2)
    planeAtOf<2, 12>(plane, stride, width, height, xs, ys, count, out);
  else
    planeAtOf<1, 12>(plane, stride, width, height, xs, ys, count, out);
}

// One chroma plane (I420) into `u`; or NV12's interleaved plane, U into
// `u` and V into `v`.
void chromaAt(const std::uint8_t* plane, bool interleaved, int stride, int width, int height,
              const float* xs, const float* ys, int count, std::uint16_t* u, std::uint16_t* v) {
  int done = 0;
#ifdef BRV_TURNED_GATHER
  if (gathers() && width >= 8) {
    thread_local std::vector<std::uint32_t> sums;
    sums.resize(std::size_t(count) * 2);
    if (interleaved) {
      done = gatheredPlaneAt<2>(plane, stride, width, height, xs, ys, count, sums.data());
      // Blocks of eight U sums, then eight V sums.
      for (int b = 0; b < done / 8; ++b) {
        roundedSums<12>(sums.data() + 16 * b, 8, u + 8 * b);
        roundedSums<12>(sums.data() + 16 * b + 8, 8, v + 8 * b);
      }
    } else {
      done = gatheredPlaneAt<1>(plane, stride, width, height, xs, ys, count, sums.data());
      roundedSums<12>(sums.data(), done, u);
    }
  }
#endif
  const int rest = count - done;
  if (interleaved) {
    chromaScalarAt(plane, 2, stride, width, height, xs + done, ys + done, rest, u + done);
    chromaScalarAt(plane + 1, 2, stride, width, height, xs + done, ys + done, rest, v + done);
  } else {
    chromaScalarAt(plane, 1, stride, width, height, xs + done, ys + done, rest, u + done);
  }
}

// The texels a row's places in the unit square read: luma at `scale` *
// place + `offset` (per axis), chroma at half of that place's (a chroma
// sample covers two luma samples each way).
BRV_VECTOR_LOOP void texelPlaces(const float* __restrict us, const float* __restrict vs, int count,
                                 float offsetX, float scaleX, float offsetY, float scaleY,
                                 float* __restrict lumaX, float* __restrict lumaY,
                                 float* __restrict chromaX, float* __restrict chromaY) {
  for (int i = 0; i < count; ++i) {
    const float x = offsetX + scaleX * us[i], y = offsetY + scaleY * vs[i];
    lumaX[i] = x;
    lumaY[i] = y;
    chromaX[i] = x * 0.5f - 0.25f;
    chromaY[i] = y * 0.5f - 0.25f;
  }
}

BRV_VECTOR_LOOP void dividedPlaces(float su, float sv, float s, float du, float dv, float ds,
                                   int count, float* __restrict us, float* __restrict vs) {
  for (int i = 0; i < count; ++i) {
    const auto k = static_cast<float>(i);
    const float weight = s + ds * k;
    us[i] = (su + du * k) / weight;
    vs[i] = (sv + dv * k) / weight;
  }
}

// The pixel at the unit square's place (u, v) with the edge's border band
// and smooth step as the Blit program draws them, blended over `under`
// into `pixel` (the picture's own, opaque): true. False, leaving it, where
// the place lies further inside than the border, its step and the radius
// reach, so the pixel is the picture's own at the edge's opacity.
bool edgedPixel(const TurnedEdge& e, float u, float v, const std::uint8_t* under,
                std::uint8_t* pixel) {
  const float qx = std::abs((u - 0.5f) * e.sizeX) - e.sizeX / 2 + e.radius;
  const float qy = std::abs((v - 0.5f) * e.sizeY) - e.sizeY / 2 + e.radius;
  const float d =
      std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - e.radius;
  if (d <= -1 - e.border) return false;
  const float inside = (1 - smoothStep(-1, 0, d)) * e.opacity;
  const float band = e.border > 0 ? smoothStep(-1, 0, d + e.border) : 0.f;
  for (std::size_t c = 0; c < 3; ++c) {
    const float picture = pixel[c] / 255.f * (1 - band) + e.colour[c] * band;
    const float value = picture * inside + under[c] / 255.f * (1 - inside);
    pixel[c] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.f, 1.f) * 255));
  }
  const float a = inside + under[3] / 255.f * (1 - inside);
  pixel[3] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255));
  return true;
}

}  // namespace

bool turnedQuad(const Mat3& matrix, const std::array<float, 4>& uv,
                const std::array<float, 2>& tilt, int width, int height, TurnedQuad& quad) {
  quad = TurnedQuad{};
  quad.uv = uv;
  if (width <= 0 || height <= 0) return false;
  // The corners in the order the unit square goes round.
  constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const float halfW = static_cast<float>(width) / 2, halfH = static_cast<float>(height) / 2;
  std::int64_t xs[4], ys[4];
  for (int i = 0; i < 4; ++i) {
    const std::array<float, 3> c = clipPlace<float>(matrix, tilt, kCorners[i][0], kCorners[i][1]);
    if (!(c[2] > 1e-3f)) return false;
    // The viewport's place, then the rasteriser's grid.
    const double x = double((c[0] / c[2]) * halfW + halfW),
                 y = double((c[1] / c[2]) * halfH + halfH);
    if (!(std::abs(x) < kFarthest) || !(std::abs(y) < kFarthest)) return false;
    xs[i] = std::llround(x * 256);
    ys[i] = std::llround(y * 256);
  }
  // Twice the area, positive when the corners go counterclockwise.
  std::int64_t area = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    area += xs[i] * ys[j] - xs[j] * ys[i];
  }
  for (int i = 0; i < 4; ++i) {
    const int k = area < 0 ? 3 - i : i;
    quad.cornerX[std::size_t(i)] = xs[k];
    quad.cornerY[std::size_t(i)] = ys[k];
  }
  // From the unit square to the target's places, (x w, y w, w): affine in
  // the square's place before the division, so its three columns are the
  // places of (1, 0) and (0, 1) less that of (0, 0), and that.
  const std::array<double, 3> o = clipPlace<double>(matrix, tilt, 0, 0);
  const std::array<double, 3> a = clipPlace<double>(matrix, tilt, 1, 0);
  const std::array<double, 3> b = clipPlace<double>(matrix, tilt, 0, 1);
  const auto row = [&](int i, double size) {
    // The viewport: (clip / w + 1) size / 2, times w.
    const auto at = [&](const std::array<double, 3>& p) {
      return i == 2 ? p[2] : (p[std::size_t(i)] + p[2]) * size / 2;
    };
    return std::array<double, 3>{at(a) - at(o), at(b) - at(o), at(o)};
  };
  const std::array<double, 3> rx = row(0, width), ry = row(1, height), rw = row(2, 0);
  quad.toSquare = inverse({rx[0], rx[1], rx[2], ry[0], ry[1], ry[2], rw[0], rw[1], rw[2]});
  if (area == 0 || quad.toSquare == std::array<double, 9>{}) return true;
  const auto [minY, maxY] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
  const auto [minX, maxX] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
  quad.firstRow = static_cast<int>(std::clamp<std::int64_t>(floorDiv(minY, 256), 0, height));
  quad.lastRow = static_cast<int>(std::clamp<std::int64_t>(ceilDiv(maxY, 256), 0, height));
  quad.firstColumn = static_cast<int>(std::clamp<std::int64_t>(floorDiv(minX, 256), 0, width));
  quad.lastColumn = static_cast<int>(std::clamp<std::int64_t>(ceilDiv(maxX, 256), 0, width));
  return true;
}

void coveredColumns(const TurnedQuad& quad, int row, int& from, int& to) {
  from = quad.firstColumn;
  to = quad.lastColumn;
  if (row < quad.firstRow || row >= quad.lastRow) {
    to = from;
    return;
  }
  const std::int64_t centreY = std::int64_t(row) * 256 + 128;
  for (std::size_t i = 0; i < 4 && from < to; ++i) {
    const std::size_t j = (i + 1) % 4;
    const std::int64_t x0 = quad.cornerX[i], y0 = quad.cornerY[i];
    // The edge's normal into the quad (which lies to the edge's left).
    const std::int64_t nx = -(quad.cornerY[j] - y0), ny = quad.cornerX[j] - x0;
    // A centre on the edge is inside when the edge is a left one, or a
    // level one with the quad on its side of the later rows.
    const bool inclusive = nx > 0 || (nx == 0 && ny > 0);
    // Inside: nx (256 c + 128 - x0) + ny (centreY - y0) > 0 for column c,
    // that is a c + k > 0 (or >= 0 where inclusive).
    const std::int64_t a = 256 * nx, k = ny * (centreY - y0) + nx * (128 - x0);
    if (a == 0) {
      if (!(k > 0 || (k == 0 && inclusive))) to = from;
    } else if (a > 0) {
      const std::int64_t first = inclusive ? ceilDiv(-k, a) : floorDiv(-k, a) + 1;
      from = static_cast<int>(std::clamp<std::int64_t>(first, from, to));
    } else {
      // -a c < k: c below k / -a.
      const std::int64_t past = ceilDiv(k, -a);
      to = static_cast<int>(std::clamp<std::int64_t>(past, from, to));
    }
  }
}

void squarePlaces(const TurnedQuad& quad, int row, int from, int to, float* us, float* vs) {
  const std::array<double, 9>& g = quad.toSquare;
  const double x = from + 0.5, y = row + 0.5;
  dividedPlaces(static_cast<float>(g[0] * x + g[1] * y + g[2]),
                static_cast<float>(g[3] * x + g[4] * y + g[5]),
                static_cast<float>(g[6] * x + g[7] * y + g[8]), static_cast<float>(g[0]),
                static_cast<float>(g[3]), static_cast<float>(g[6]), to - from, us, vs);
}

namespace {

// The rows' loop of `turnedRows`: each covered run's places in the unit
// square and their texels in a picture of w x h (chroma at half those),
// read by `sample(count)` into `pixels`, then written at `level`, the
// edge's pixels over `under`.
struct RowPlaces {
  std::vector<float> places;
  float *us, *vs, *x, *y, *chromaX, *chromaY;
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> edged;  // the pixel is written whole already
};

template <typename Sample>
void drawnRows(const TurnedQuad& quad, int w, int h, int first, int last, std::uint8_t* out,
               int stride, const std::uint8_t* under, int underStride, std::uint32_t level,
               const TurnedEdge* edge, RowPlaces& p, const Sample& sample) {
  const std::size_t n = static_cast<std::size_t>(std::max(quad.lastColumn - quad.firstColumn, 0));
  p.places.resize(6 * n);
  p.pixels.resize(n);
  if (edge) p.edged.resize(n);
  p.us = p.places.data();
  p.vs = p.us + n;
  p.x = p.vs + n;
  p.y = p.x + n;
  p.chromaX = p.y + n;
  p.chromaY = p.chromaX + n;
  // A texture place (0 to 1) in texels, 0 the centre of the first.
  const std::array<float, 4>& uv = quad.uv;
  const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float offsetX = uv[0] * fw - 0.5f, scaleX = (uv[2] - uv[0]) * fw;
  const float offsetY = uv[1] * fh - 0.5f, scaleY = (uv[3] - uv[1]) * fh;
  auto* picture = reinterpret_cast<std::uint8_t*>(p.pixels.data());
  for (int r = std::max(first, quad.firstRow); r < std::min(last, quad.lastRow); ++r) {
    int from = 0, to = 0;
    coveredColumns(quad, r, from, to);
    const int count = to - from;
    if (count <= 0) continue;
    squarePlaces(quad, r, from, to, p.us, p.vs);
    texelPlaces(p.us, p.vs, count, offsetX, scaleX, offsetY, scaleY, p.x, p.y, p.chromaX,
                p.chromaY);
    sample(count);
    std::uint8_t* line = out + std::ptrdiff_t(stride) * r + 4 * from;
    const std::uint8_t* below = under + std::ptrdiff_t(underStride) * r + 4 * from;
    if (edge)
      for (int i = 0; i < count; ++i)
        p.edged[std::size_t(i)] =
            edgedPixel(*edge, p.us[i], p.vs[i], below + 4 * i, picture + 4 * i);
    if (level >= 255)
      std::memcpy(line, picture, std::size_t(count) * 4);
    else
      overRow(picture, below, line, count, level);
    if (edge)
      for (int i = 0; i < count; ++i)
        if (p.edged[std::size_t(i)]) std::memcpy(line + 4 * i, picture + 4 * i, 4);
  }
}

}  // namespace

void turnedRows(const VideoFrame& f, const PlanesBlock& block, const TurnedQuad& quad, int first,
                int last, std::uint8_t* out, int stride, const std::uint8_t* under, int underStride,
                std::uint32_t level, const TurnedEdge* edge) {
  const int w = f.width, h = f.height, cw = w / 2, ch = h / 2;
  const bool nv12 = f.format == PixFmt::Nv12;
  thread_local RowPlaces p;
  thread_local std::vector<std::uint8_t> luma;
  thread_local std::vector<std::uint16_t> chroma;
  const std::size_t n = static_cast<std::size_t>(std::max(quad.lastColumn - quad.firstColumn, 0));
  luma.resize(n);
  chroma.resize(2 * n);
  std::uint16_t* u = chroma.data();
  std::uint16_t* v = u + n;
  drawnRows(
      quad, w, h, first, last, out, stride, under, underStride, level, edge, p, [&](int count) {
        lumaAt(f.data[0], f.stride[0], w, h, p.x, p.y, count, luma.data());
        if (nv12) {
          chromaAt(f.data[1], true, f.stride[1], cw, ch, p.chromaX, p.chromaY, count, u, v);
        } else {
          chromaAt(f.data[1], false, f.stride[1], cw, ch, p.chromaX, p.chromaY, count, u, nullptr);
          chromaAt(f.data[2], false, f.stride[2], cw, ch, p.chromaX, p.chromaY, count, v, nullptr);
        }
        planesRgbaRow(luma.data(), u, v, count, block, p.pixels.data());
      });
}

void turnedRows(const SampledPicture& picture, const TurnedQuad& quad, int first, int last,
                std::uint8_t* out, int stride, const std::uint8_t* under, int underStride,
                std::uint32_t level, const TurnedEdge* edge) {
  thread_local RowPlaces p;
  drawnRows(quad, picture.width, picture.height, first, last, out, stride, under, underStride,
            level, edge, p, [&](int count) {
              sampledAt(picture, p.x, p.y, count, reinterpret_cast<std::uint8_t*>(p.pixels.data()));
            });
}

}  // namespace brv::render
