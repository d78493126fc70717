#include "render/compositor/processed_rgba.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/compositor/process_draw.h"

namespace brv::render {

namespace {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
// x86-64-v3 brings fused multiply-adds beside AVX2, x86-64-v4 (AVX-512) twice
// the vector registers, so a stage's coefficients and constants stay in them.
// Not under ThreadSanitizer, whose runtime is not up yet when the clones'
// resolvers run at load (as in vector_loop.h).
#define BRV_PROCESS_LOOP \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define BRV_PROCESS_LOOP
#endif

constexpr float kLr = 0.2126f, kLg = 0.7152f, kLb = 0.0722f;

inline float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// With `scale` 1 / (e1 - e0): a multiplication for every pixel, not a
// division.
inline float smoothstep(float e0, float scale, float x) {
  const float t = clamp01((x - e0) * scale);
  return t * t * (3.0f - 2.0f * t);
}

// One row in single-precision planes.
struct Row {
  float* __restrict r;
  float* __restrict g;
  float* __restrict b;
  float* __restrict a;
  int n;
};

// rgb = clamp(m . rgb), a 3 x 3 matrix row by row.
BRV_PROCESS_LOOP void matrix(Row p, const std::array<float, 9>& m) {
  for (int x = 0; x < p.n; ++x) {
    const float r = p.r[x], g = p.g[x], b = p.b[x];
    p.r[x] = clamp01(m[0] * r + m[1] * g + m[2] * b);
    p.g[x] = clamp01(m[3] * r + m[4] * g + m[5] * b);
    p.b[x] = clamp01(m[6] * r + m[7] * g + m[8] * b);
  }
}

// rgb = clamp(mix(luma, rgb, amount)).
BRV_PROCESS_LOOP void saturate(Row p, float amount) {
  for (int x = 0; x < p.n; ++x) {
    const float l = kLr * p.r[x] + kLg * p.g[x] + kLb * p.b[x];
    p.r[x] = clamp01(l + (p.r[x] - l) * amount);
    p.g[x] = clamp01(l + (p.g[x] - l) * amount);
    p.b[x] = clamp01(l + (p.b[x] - l) * amount);
  }
}

// rgb = clamp(rgb * scale + offset), per channel.
BRV_PROCESS_LOOP void affine(Row p, const std::array<float, 3>& scale,
                             const std::array<float, 3>& offset) {
  for (int x = 0; x < p.n; ++x) {
    p.r[x] = clamp01(p.r[x] * scale[0] + offset[0]);
    p.g[x] = clamp01(p.g[x] * scale[1] + offset[1]);
    p.b[x] = clamp01(p.b[x] * scale[2] + offset[2]);
  }
}

// The chroma key: the distance of the pixel's chroma from the key colour's
// through a soft edge into alpha, the colour pulled down by the key's RGB
// amounts, then the spill of the key's strongest channel removed.
struct Key {
  float cb, cr;            // the key colour's chroma
  float edge0, edgeScale;  // the soft edge's start and 1 / its width
  std::array<float, 3> pull;
  float spill;
  int spillChannel;  // 0 red, 1 green, 2 blue
};

BRV_PROCESS_LOOP void chromaKey(Row p, const Key& k) {
  for (int x = 0; x < p.n; ++x) {
    const float r = p.r[x], g = p.g[x], b = p.b[x];
    const float cb = -0.1146f * r - 0.3854f * g + 0.5f * b - k.cb;
    const float cr = 0.5f * r - 0.4542f * g - 0.0458f * b - k.cr;
    const float ka = smoothstep(k.edge0, k.edgeScale, std::sqrt(cb * cb + cr * cr));
    p.a[x] *= ka;
    const float less = 0.5f * (1.0f - ka * 0.5f);
    p.r[x] = clamp01(r - k.pull[0] * less);
    p.g[x] = clamp01(g - k.pull[1] * less);
    p.b[x] = clamp01(b - k.pull[2] * less);
  }
}

BRV_PROCESS_LOOP void spillOf(float* channel, const float* first, const float* second, int n,
                              float amount) {
  for (int x = 0; x < n; ++x) {
    const float c = channel[x];
    channel[x] = c + (std::min(c, std::max(first[x], second[x])) - c) * amount;
  }
}

BRV_PROCESS_LOOP void lumaKey(Row p, float threshold) {
  for (int x = 0; x < p.n; ++x)
    p.a[x] *= smoothstep(threshold, 1 / 0.04f, kLr * p.r[x] + kLg * p.g[x] + kLb * p.b[x]);
}

// The pixels are read and written as 32-bit words (red the low byte), so
// each channel is a shift and a mask of the same lane and the loops
// vectorise without shuffles.
BRV_PROCESS_LOOP void toFloat(const std::uint32_t* __restrict in, Row p) {
  constexpr float k = 1.0f / 255;
  for (int x = 0; x < p.n; ++x) {
    const std::uint32_t v = in[x];
    p.r[x] = static_cast<float>(static_cast<std::int32_t>(v & 0xFF)) * k;
    p.g[x] = static_cast<float>(static_cast<std::int32_t>((v >> 8) & 0xFF)) * k;
    p.b[x] = static_cast<float>(static_cast<std::int32_t>((v >> 16) & 0xFF)) * k;
    p.a[x] = 1.0f;
  }
}

inline std::uint32_t byteOf(float v) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::min(std::max(v, 0.0f), 255.0f)));
}

// Premultiplied and rounded to bytes, the levels' mix applied first.
BRV_PROCESS_LOOP void toBytes(Row p, float opacity, float low, float span,
                              std::uint32_t* __restrict out) {
  for (int x = 0; x < p.n; ++x) {
    const float a = p.a[x] * opacity;
    const float s = 255.0f * a;
    out[x] = byteOf((low + p.r[x] * span) * s + 0.5f) |
             byteOf((low + p.g[x] * span) * s + 0.5f) << 8 |
             byteOf((low + p.b[x] * span) * s + 0.5f) << 16 | byteOf(s + 0.5f) << 24;
  }
}

}  // namespace

bool cpuProcesses(const ProcessBlock& b) { return colourOnly(b) && b.keyFill == 0; }

void processRows(const ProcessBlock& b, std::uint8_t* rows, int width, int count, int stride) {
  std::vector<float> planes(static_cast<std::size_t>(width) * 4);
  const Row p{planes.data(), planes.data() + width, planes.data() + 2 * width,
              planes.data() + 3 * width, width};

  // What each stage takes, worked out once for the rows.
  const float stretchSpan = std::max(0.001f, b.stretch[1] - b.stretch[0]);
  const bool stretch = b.stretch[0] != 0 || b.stretch[1] != 1;
  const bool gains = b.rgbSat[0] != 0 || b.rgbSat[1] != 0 || b.rgbSat[2] != 0;
  const bool correct = b.ccOn != 0;
  const std::array<float, 3> lift{b.lift[0] + b.lift[3], b.lift[1] + b.lift[3],
                                  b.lift[2] + b.lift[3]};
  const std::array<float, 3> gain{b.gain[0] * b.gain[3], b.gain[1] * b.gain[3],
                                  b.gain[2] * b.gain[3]};
  const bool liftOrGain =
      lift != std::array<float, 3>{0, 0, 0} || gain != std::array<float, 3>{1, 1, 1};
  std::array<float, 3> exponent{};
  bool gamma = false;
  for (int i = 0; i < 3; ++i) {
    exponent[i] = 1.0f / std::max(0.05f, 1.0f + b.gamma[i] + b.gamma[3]);
    gamma = gamma || exponent[i] != 1.0f;
  }
  const float hc = std::cos(b.hue), hs = std::sin(b.hue);
  const std::array<float, 9> hue{
      0.299f + 0.701f * hc + 0.168f * hs, 0.587f - 0.587f * hc + 0.330f * hs,
      0.114f - 0.114f * hc - 0.497f * hs, 0.299f - 0.299f * hc - 0.328f * hs,
      0.587f + 0.413f * hc + 0.035f * hs, 0.114f - 0.114f * hc + 0.292f * hs,
      0.299f - 0.300f * hc + 1.250f * hs, 0.587f - 0.588f * hc - 1.050f * hs,
      0.114f + 0.886f * hc - 0.203f * hs};
  constexpr std::array<float, 9> rec601{1.0863f, -0.0723f, -0.0141f, 0.0965f, 0.8451f,
                                        0.0584f, -0.0141f, -0.0277f, 1.0418f};
  Key key{};
  if (b.keyOn != 0) {
    const float r = b.keyColourTol[0], g = b.keyColourTol[1], bl = b.keyColourTol[2];
    key.cb = -0.1146f * r - 0.3854f * g + 0.5f * bl;
    key.cr = 0.5f * r - 0.4542f * g - 0.0458f * bl;
    key.edge0 = b.keyColourTol[3] * 0.5f;
    key.edgeScale = 1 / b.keyRGBSoft[3];
    key.pull = {b.keyRGBSoft[0], b.keyRGBSoft[1], b.keyRGBSoft[2]};
    key.spill = b.spill;
    key.spillChannel = g > r && g > bl ? 1 : bl > r ? 2 : 0;
  }
  const bool levels = b.levels[1] > b.levels[0];
  const float low = levels ? b.levels[0] : 0, span = levels ? b.levels[1] - b.levels[0] : 1;

  for (int row = 0; row < count; ++row) {
    std::uint8_t* line = rows + static_cast<std::ptrdiff_t>(stride) * row;
    auto* pixels = reinterpret_cast<std::uint32_t*>(line);
    if (b.mirror != 0) std::reverse(pixels, pixels + width);
    toFloat(pixels, p);
    if (stretch)
      affine(
          p, {1 / stretchSpan, 1 / stretchSpan, 1 / stretchSpan},
          {-b.stretch[0] / stretchSpan, -b.stretch[0] / stretchSpan, -b.stretch[0] / stretchSpan});
    if (gains) affine(p, {1 + b.rgbSat[0], 1 + b.rgbSat[1], 1 + b.rgbSat[2]}, {0, 0, 0});
    if (b.rgbSat[3] != 0) saturate(p, 1 + b.rgbSat[3]);
    if (b.rec601 != 0) matrix(p, rec601);
    // Every value is within 0 and 1 from here on, so a stage that leaves
    // them as they are (no lift, unit gain, no saturation) is left out.
    if (correct) {
      // rgb * gain + lift * (1 - rgb)
      if (liftOrGain) affine(p, {gain[0] - lift[0], gain[1] - lift[1], gain[2] - lift[2]}, lift);
      if (gamma)
        for (int x = 0; x < width; ++x) {
          p.r[x] = std::pow(p.r[x], exponent[0]);
          p.g[x] = std::pow(p.g[x], exponent[1]);
          p.b[x] = std::pow(p.b[x], exponent[2]);
        }
      if (b.hue != 0) matrix(p, hue);
      if (b.ccSat != 0) saturate(p, 1 + b.ccSat);
    }
    if (b.keyOn != 0) {
      chromaKey(p, key);
      if (key.spill > 0) {
        if (key.spillChannel == 1)
          spillOf(p.g, p.r, p.b, width, key.spill);
        else if (key.spillChannel == 2)
          spillOf(p.b, p.r, p.g, width, key.spill);
        else
          spillOf(p.r, p.g, p.b, width, key.spill);
      }
    }
    if (b.luma > 0) lumaKey(p, b.luma);
    toBytes(p, b.alpha, low, span, pixels);
  }
}

}  // namespace brv::render
