#include "render/compositor/effects_rgba.h"

#include <QImageReader>
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/compositor/cube_file.h"
#include "render/compositor/vector_loop.h"

namespace brv::render {

namespace {

using Entry = LutTable::Entry;

// Where a linear sampler over `texels` texels reads the centre of pixel
// `pixel` of `pixels`: the texel left of it (clamped to the edge), the one
// right of it and the right one's weight.
struct Tap {
  int left, right;
  float weight;
};

Tap tapAt(int pixel, int pixels, int texels) {
  const double at = (pixel + 0.5) * texels / pixels - 0.5;
  const double left = std::floor(at);
  const int l = static_cast<int>(left);
  return {std::clamp(l, 0, texels - 1), std::clamp(l + 1, 0, texels - 1),
          static_cast<float>(at - left)};
}

}  // namespace

std::shared_ptr<const LutTable> lutTableOf(const CubeTable& cube) {
  const int n = static_cast<int>(cube.size);
  if (n < 2 || cube.rgba.size() < std::size_t(n) * n * n * 4) return nullptr;
  auto table = std::make_shared<LutTable>();
  table->size = n;
  table->entries.resize(std::size_t(n) * n * n);
  table->pairs.resize(table->entries.size());
  // The texture holds slice b of rows g at columns b x N + r.
  const auto texel = [&](int r, int g, int b) {
    return cube.rgba.data() + (std::size_t(g) * n * n + std::size_t(b) * n + std::size_t(r)) * 4;
  };
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const std::uint8_t* t = texel(r, g, b);
        const std::uint8_t* next = texel(std::min(r + 1, n - 1), g, b);
        const std::size_t at = (std::size_t(b) * n + g) * n + r;
        table->entries[at] = Entry{t[0] / 255.f, t[1] / 255.f, t[2] / 255.f, 0};
        table->pairs[at] = LutTable::Pair{t[0], next[0], t[1], next[1], t[2], next[2], 0, 0};
      }
  return table;
}

QImage readMaskImage(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  const QImage loaded = reader.read();
  if (loaded.isNull()) return {};
  // Rows bottom first, as the compositor keeps pictures.
  return loaded.convertToFormat(QImage::Format_RGBA8888).mirrored(false, true);
}

std::vector<std::uint16_t> maskFactors(const QImage& mask, int width, int height) {
  std::vector<std::uint16_t> factors(std::size_t(width) * std::size_t(height));
  if (mask.isNull() || width <= 0 || height <= 0) return factors;
  const int w = mask.width(), h = mask.height();
  std::vector<Tap> across(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) across[std::size_t(x)] = tapAt(x, width, w);
  for (int y = 0; y < height; ++y) {
    const Tap down = tapAt(y, height, h);
    const std::uint8_t* top = mask.constScanLine(down.left);
    const std::uint8_t* bottom = mask.constScanLine(down.right);
    std::uint16_t* out = factors.data() + std::size_t(y) * std::size_t(width);
    for (int x = 0; x < width; ++x) {
      const Tap& t = across[std::size_t(x)];
      float m[4];
      for (int c = 0; c < 4; ++c) {
        const float upper =
            top[4 * t.left + c] + (top[4 * t.right + c] - top[4 * t.left + c]) * t.weight;
        const float lower =
            bottom[4 * t.left + c] + (bottom[4 * t.right + c] - bottom[4 * t.left + c]) * t.weight;
        m[c] = (upper + (lower - upper) * down.weight) / 255.f;
      }
      // The program's weight: the colour's mean (by 0.333) times alpha,
      // under one.
      const float factor = (m[0] + m[1] + m[2]) * 0.333f * m[3];
      out[x] =
          static_cast<std::uint16_t>(std::lround(std::clamp(factor, 0.f, 65535.f / 65536) * 65536));
    }
  }
  return factors;
}

bool CpuEffects::masks() const {
  return std::any_of(points.begin(), points.end(), [](const std::vector<PixelEffect>& group) {
    return std::any_of(group.begin(), group.end(),
                       [](const PixelEffect& e) { return e.mask != nullptr; });
  });
}

namespace {

using Lanes = std::int32_t __attribute__((vector_size(16)));

// The first three of `levels` into a pixel's colour, rounded and clamped
// as an 8-bit target stores them.
inline void storeLevels(Entry levels, std::uint8_t* p) {
  levels = levels + 0.5f;
  levels = levels < 0.f ? 0.f : levels;
  levels = levels > 255.f ? 255.f : levels;
  const Lanes out = __builtin_convertvector(levels, Lanes);
  p[0] = static_cast<std::uint8_t>(out[0]);
  p[1] = static_cast<std::uint8_t>(out[1]);
  p[2] = static_cast<std::uint8_t>(out[2]);
}

// Where a coordinate of `level` (0 to 255, alpha full) falls in a table of
// `size` points: the entry below it and the one above's weight; the top
// level is read as the entry below it at full weight.
struct Place {
  int below;
  float weight;
  // The two weights in 1/4096, for the sums of 16-bit products.
  std::int16_t belowWeight, aboveWeight;
};

constexpr int kPairOne = 4096;

Place placeOf(float at, int size) {
  const int below = std::min(static_cast<int>(at), size - 2);
  const float weight = at - static_cast<float>(below);
  const auto above = static_cast<std::int16_t>(std::lround(weight * kPairOne));
  return {below, weight, static_cast<std::int16_t>(kPairOne - above), above};
}

}  // namespace

BRV_VECTOR_LOOP void lutRow(const LutTable& table, float strength, std::uint8_t* row, int width) {
  const int n = table.size;
  const std::ptrdiff_t nn = std::ptrdiff_t(n) * n;
  const float last = static_cast<float>(n - 1);
  const Entry* entries = table.entries.data();
  // Opaque pixels, the most, take their places by level.
  thread_local std::vector<Place> places;
  thread_local int placesFor = 0;
  if (placesFor != n) {
    places.resize(256);
    for (int v = 0; v < 256; ++v)
      places[std::size_t(v)] = placeOf(std::min(v / 255.f, 1.f) * last, n);
    placesFor = n;
  }
  for (int x = 0; x < width; ++x) {
    std::uint8_t* p = row + 4 * x;
    const int alpha = p[3];
    if (alpha == 0) {
      // The table's colour times no alpha.
      p[0] = p[1] = p[2] = 0;
      continue;
    }
    Entry s;
    Place r, g, b;
#if defined(__SSE2__)
    if (alpha == 255) {
      // Red's two entries weighed in one sum of products for each pair of
      // entries in green and blue, then those four mixed as below.
      const Place &pr = places[p[0]], &pg = places[p[1]], &pb = places[p[2]];
      const auto* e = reinterpret_cast<const __m128i*>(table.pairs.data()) +
                      (std::ptrdiff_t(pb.below) * n + pg.below) * n + pr.below;
      const __m128i weights = _mm_set1_epi32(static_cast<int>(
          static_cast<std::uint32_t>(static_cast<std::uint16_t>(pr.aboveWeight)) << 16 |
          static_cast<std::uint16_t>(pr.belowWeight)));
      const auto across = [&](std::ptrdiff_t i) {
        return reinterpret_cast<Entry>(_mm_cvtepi32_ps(_mm_madd_epi16(e[i], weights)));
      };
      const Entry lowG0 = across(0), lowG1 = across(n), highG0 = across(nn),
                  highG1 = across(nn + n);
      const Entry low = lowG0 + (lowG1 - lowG0) * pg.weight;
      const Entry high = highG0 + (highG1 - highG0) * pg.weight;
      const Entry looked = (low + (high - low) * pb.weight) * (1.f / kPairOne);
      const Entry levels = {float(p[0]), float(p[1]), float(p[2]), 0};
      storeLevels(levels + (looked - levels) * strength, p);
      continue;
    }
#endif
    if (alpha == 255) {
      s = Entry{p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, 0};
      r = places[p[0]];
      g = places[p[1]];
      b = places[p[2]];
    } else {
      // The colour with its alpha taken out, at most full.
      const float inverse = 1.f / static_cast<float>(alpha);
      s = Entry{std::min(p[0] * inverse, 1.f), std::min(p[1] * inverse, 1.f),
                std::min(p[2] * inverse, 1.f), 0};
      r = placeOf(s[0] * last, n);
      g = placeOf(s[1] * last, n);
      b = placeOf(s[2] * last, n);
    }
    const Entry* e = entries + (std::ptrdiff_t(b.below) * n + g.below) * n + r.below;
    // Bilinear within the two slices of blue, then between them.
    const float fr = r.weight, fg = g.weight, fb = b.weight;
    const Entry lowG0 = e[0] + (e[1] - e[0]) * fr;
    const Entry lowG1 = e[n] + (e[n + 1] - e[n]) * fr;
    const Entry highG0 = e[nn] + (e[nn + 1] - e[nn]) * fr;
    const Entry highG1 = e[nn + n] + (e[nn + n + 1] - e[nn + n]) * fr;
    const Entry low = lowG0 + (lowG1 - lowG0) * fg;
    const Entry high = highG0 + (highG1 - highG0) * fg;
    const Entry looked = low + (high - low) * fb;
    // Mixed with the colour by the strength, alpha put back.
    storeLevels((s + (looked - s) * strength) * static_cast<float>(alpha), p);
  }
}

BRV_VECTOR_LOOP void maskRow(const std::uint16_t* factors, std::uint8_t* row, int width) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t f = factors[x];
    for (int c = 0; c < 4; ++c)
      row[4 * x + c] = static_cast<std::uint8_t>((row[4 * x + c] * f + 32768) >> 16);
  }
}

void pixelEffectRows(const std::vector<PixelEffect>& effects, std::uint8_t* picture, int stride,
                     int width, int first, int last) {
  for (int r = first; r < last; ++r) {
    std::uint8_t* row = picture + std::ptrdiff_t(stride) * r;
    for (const PixelEffect& e : effects) {
      const EffectArea whole{0, width, first, last};
      const EffectArea& area = e.area ? *e.area : whole;
      const int left = std::max(area.left, 0), right = std::min(area.right, width);
      if (r < area.first || r >= area.last || left >= right) continue;
      if (e.lut)
        lutRow(*e.lut, e.strength, row + 4 * left, right - left);
      else if (e.mask)
        maskRow(e.mask->data() + std::ptrdiff_t(width) * r + left, row + 4 * left, right - left);
    }
  }
}

}  // namespace brv::render
