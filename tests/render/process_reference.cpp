/*
 * Computes on the CPU, pixel by pixel, what the Process program should draw for a given block. A
 * picture is walked at its pixel centres; each pixel is sampled with optional deinterlacing,
 * sharpened, divided by its alpha, taken through the colour stages, keyed, masked and multiplied
 * by alpha again. The order of the stages matters, as most of them clamp to 0..1 and later ones
 * work on the clamped result. Rows count from the bottom, and nothing is kept between pixels.
 */
#include "process_reference.h"

#include <algorithm>
#include <cmath>

namespace brv::test {

namespace {

using Vec3 = std::array<float, 3>;

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
// The weight is not clamped: a saturation of 1 + 0.5 goes past b and moves the colour away from
// its grey.
float mixf(float a, float b, float t) { return a + (b - a) * t; }
// The two edges must differ, or this divides by zero; the callers add a softness or use -f and f
// to keep them apart.
float smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}
float dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 rgbOf(const Rgba& c) { return {c[0], c[1], c[2]}; }
Rgba add(const Rgba& a, const Rgba& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
Rgba scaled(const Rgba& a, float s) { return {a[0] * s, a[1] * s, a[2] * s, a[3] * s}; }

// The Rec. 709 luma weights. They add up to 1, so a grey has its own value as luma.
constexpr Vec3 kLuma{0.2126f, 0.7152f, 0.0722f};

struct Sampler {
  const render::ProcessBlock& b;
  const RefPicture& picture;

  // Reads at the row's centre, so rounding cannot slip into a neighbouring row.
  Rgba tapRow(float x, float row) const { return picture.at(x, (row + 0.5f) * b.texel[1]); }

  // The product is positive when a row is brighter or darker than both neighbours, as in combing:
  // 0.8 between two rows of 0.2 gives 0.36. On a slope such as 0.4, 0.5, 0.6 it is -0.01. At the
  // first and last row one neighbour is the row itself, which gives 0.
  float comb(float x, float row, float last) const {
    const Rgba o = tapRow(x, row);
    const Rgba above = tapRow(x, std::max(row - 1, 0.0f));
    const Rgba below = tapRow(x, std::min(row + 1, last));
    float m = -1e9f;
    for (int i = 0; i < 3; ++i) m = std::max(m, (o[i] - above[i]) * (o[i] - below[i]));
    return m;
  }

  Rgba source(float u, float v) const {
    const float ty = b.texel[1];
    if (b.deint == 3 || b.deint == 4) {
      // Adding 0.5 before the floor recovers the whole row count when 1 / ty falls slightly short
      // of it.
      const float last = std::floor(1 / ty + 0.5f) - 1;
      const float row = std::min(std::floor(v / ty), last);
      const float keep = b.deint == 3 ? 0 : 1;
      // Rows count from the bottom, so last - row is the distance from the top. Code 3 keeps the
      // top row and every second one below it, code 4 the rows between; kept rows pass unchanged.
      if (std::fmod(last - row, 2.0f) == keep) return picture.at(u, v);
      const Rgba other = tapRow(u, row);
      const Rgba interpolated =
          scaled(add(tapRow(u, std::max(row - 1, 0.0f)), tapRow(u, std::min(row + 1, last))), 0.5f);
      // The columns to the left and right count too, so a pixel at the edge of a combed area is
      // also treated.
      const float comb = std::max({this->comb(u, row, last), this->comb(u - b.texel[0], row, last),
                                   this->comb(u + b.texel[0], row, last)});
      // Below 0.0004, a step of 0.02 to both neighbours, the row stays as it is; from 0.0025, a
      // step of 0.05, it is fully replaced by their mean.
      const float t = smoothstep(0.0004f, 0.0025f, comb);
      Rgba r;
      for (int i = 0; i < 4; ++i) r[i] = mixf(other[i], interpolated[i], t);
      return r;
    }
    if (b.deint == 2) {
      float row = std::floor(v / ty);
      // Both rows of a pair read the lower-numbered one: rows 4 and 5 show row 4.
      row -= std::fmod(row, 2.0f);
      return picture.at(u, (row + 0.5f) * ty);
    }
    Rgba c = picture.at(u, v);
    if (b.deint == 1)
      c = add(scaled(c, 0.5f), scaled(add(picture.at(u, v + ty), picture.at(u, v - ty)), 0.25f));
    return c;
  }
};

// The inverse of the Rec. 709 transfer curve below; the limits belong together, as 4.5 * 0.018 =
// 0.081.
float toLinear(float v) {
  return v < 0.081f ? v / 4.5f : std::pow(std::max((v + 0.099f) / 1.099f, 0.0f), 2.2222223f);
}
float fromLinear(float l) {
  return l < 0.018f ? 4.5f * l : 1.099f * std::pow(std::max(l, 0.0f), 0.45f) - 0.099f;
}

Vec3 chartMatch(const render::ProcessBlock& b, Vec3 rgb) {
  Vec3 lin;
  for (int ch = 0; ch < 3; ++ch) {
    const float f = clamp01(rgb[ch]) * 32;
    // An input of 1 gives f = 32; capping the index at 31 leaves a fraction of 1, which reads the
    // last point without going past the channel's 33.
    const int i = std::min(static_cast<int>(std::floor(f)), 31);
    lin[ch] = toLinear(mixf(b.curve[ch * 33 + i], b.curve[ch * 33 + i + 1], f - i));
  }
  Vec3 out;
  for (int r = 0; r < 3; ++r)
    out[r] = clamp01(fromLinear(dot3({b.match[r * 4], b.match[r * 4 + 1], b.match[r * 4 + 2]}, lin)));
  return out;
}

// The weights of each row add up to 0, so greys of any brightness land on the origin and the key
// compares colour, not light.
std::array<float, 2> chroma(const Vec3& c) {
  return {dot3(c, {-0.1146f, -0.3854f, 0.5f}), dot3(c, {0.5f, -0.4542f, -0.0458f})};
}

// Negative inside the shape, positive outside, in units of the picture's height; maskAspect brings
// x to that unit. ly counts from the bottom but the mask's centre from the top, hence 1 - ly.
float maskDistance(const render::ProcessBlock& b, float lx, float ly) {
  const float px = (lx - b.maskCX) * b.maskAspect, py = (1 - ly) - b.maskCY;
  const float bx = b.maskW / 2, by = b.maskH / 2, m = std::min(bx, by);
  switch (b.maskShape) {
    case 1:
      return (std::hypot(px / bx, py / by) - 1) * m;
    // Distance to a box shrunk by the corner radius, less that radius. The second term gives the
    // depth when the point is inside the shrunk box.
    case 2: {
      const float r = b.maskRadius * m;
      const float qx = std::abs(px) - bx + r, qy = std::abs(py) - by + r;
      return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) -
             r;
    }
    case 3:
      return (std::abs(px) / bx + std::abs(py) / by - 1) * m * 0.7071f;
    case 4: {
      // Uses the smaller half size alone, so the hexagon stays regular. The point is folded into
      // one sector by symmetry and then measured against a single edge.
      const float kx = -0.866025f, ky = 0.5f;
      float hx = std::abs(py), hy = std::abs(px);
      const float d = 2 * std::min(kx * hx + ky * hy, 0.0f);
      hx -= d * kx;
      hy -= d * ky;
      hx -= std::clamp(hx, -0.57735f * m, 0.57735f * m);
      hy -= m;
      return std::hypot(hx, hy) * (hy > 0 ? 1.0f : hy < 0 ? -1.0f : 0.0f);
    }
    default: {
      // The radius tilts the split line further; at 0.1 it adds nothing.
      const float a = b.maskAngle * 3.14159265f / 180 + std::atan((b.maskRadius - 0.1f) * 2);
      const float d = px * std::cos(a) + py * std::sin(a);
      return b.maskShape == 5 ? d : -d;
    }
  }
}

}  // namespace

// Nearest pixel, with coordinates outside the picture held to its edge: u = 1 at width 160 gives
// 160, cut to 159.
Rgba RefPicture::at(float u, float v) const {
  const int x = std::clamp(static_cast<int>(std::floor(u * width)), 0, width - 1);
  const int y = std::clamp(static_cast<int>(std::floor(v * height)), 0, height - 1);
  return pixels[static_cast<std::size_t>(y) * width + x];
}

Rgba referenceProcess(const render::ProcessBlock& b, const RefPicture& picture,
                      const RefPicture* key, float u, float v, float lx, float ly) {
  // Only the sampling position is mirrored; the mask uses lx and ly and stays in place.
  if (b.mirror) u = 1 - u;
  const Sampler sampler{b, picture};
  Rgba c = sampler.source(u, v);
  if (b.sharpen) {
    const float tx = b.texel[0], ty = b.texel[1];
    // The neighbours come from the picture itself, not from the deinterlaced source. On a flat
    // area they equal the pixel and nothing changes.
    const Rgba n = add(add(picture.at(u - tx, v), picture.at(u + tx, v)),
                       add(picture.at(u, v + ty), picture.at(u, v - ty)));
    for (int i = 0; i < 4; ++i) c[i] = clamp01(c[i] + (c[i] - n[i] / 4) * 0.8f);
  }
  Vec3 rgb = rgbOf(c);
  // Colour is divided by alpha so that the stages see its true value; fully transparent pixels are
  // skipped to avoid dividing by zero.
  if (b.srcPremult && c[3] > 0)
    for (float& x : rgb) x /= c[3];
  for (float& x : rgb)
    x = clamp01((x - b.stretch[0]) / std::max(0.001f, b.stretch[1] - b.stretch[0]));
  for (int i = 0; i < 3; ++i) rgb[i] = clamp01(rgb[i] * (1 + b.rgbSat[i]));
  {
    const float l = dot3(rgb, kLuma);
    for (float& x : rgb) x = clamp01(mixf(l, x, 1 + b.rgbSat[3]));
  }
  if (b.rec601) {
    const Vec3 in = rgb;
    rgb = {clamp01(dot3(in, {1.0863f, -0.0723f, -0.0141f})),
           clamp01(dot3(in, {0.0965f, 0.8451f, 0.0584f})),
           clamp01(dot3(in, {-0.0141f, -0.0277f, 1.0418f}))};
  }
  if (b.ccOn) {
    if (b.matchOn) rgb = chartMatch(b, rgb);
    for (int i = 0; i < 3; ++i) {
      const float lift = b.lift[i] + b.lift[3], gain = b.gain[i] * b.gain[3];
      const float g = b.gamma[i] + b.gamma[3];
      // Lift fades out towards white and leaves a value of 1 alone. The fourth entry of each
      // setting acts on all channels, added for lift and gamma, multiplied for gain.
      const float x = rgb[i] * gain + lift * (1 - rgb[i]);
      rgb[i] = std::pow(clamp01(x), 1 / std::max(0.05f, 1 + g));
    }
    if (b.hue != 0) {
      const float hc = std::cos(b.hue), hs = std::sin(b.hue);
      const Vec3 in = rgb;
      rgb = {clamp01(dot3(in, {0.299f + 0.701f * hc + 0.168f * hs, 0.587f - 0.587f * hc + 0.330f * hs,
                               0.114f - 0.114f * hc - 0.497f * hs})),
             clamp01(dot3(in, {0.299f - 0.299f * hc - 0.328f * hs, 0.587f + 0.413f * hc + 0.035f * hs,
                               0.114f - 0.114f * hc + 0.292f * hs})),
             clamp01(dot3(in, {0.299f - 0.300f * hc + 1.250f * hs, 0.587f - 0.588f * hc - 1.050f * hs,
                               0.114f + 0.886f * hc - 0.203f * hs}))};
    }
    const float l2 = dot3(rgb, kLuma);
    for (float& x : rgb) x = clamp01(mixf(l2, x, 1 + b.ccSat));
  }
  float a = c[3];
  if (b.keyOn) {
    const Vec3 keyColour{b.keyColourTol[0], b.keyColourTol[1], b.keyColourTol[2]};
    const float tol = b.keyColourTol[3];
    const auto p = chroma(rgb), k = chroma(keyColour);
    const float d = std::hypot(p[0] - k[0], p[1] - k[1]);
    // With tolerance 0.4 and softness 0.03, a chroma distance up to 0.2 is transparent and from
    // 0.23 on opaque.
    const float ka = smoothstep(tol / 2, tol / 2 + b.keyRGBSoft[3], d);
    a *= ka;
    for (int i = 0; i < 3; ++i) rgb[i] = clamp01(rgb[i] - b.keyRGBSoft[i] * 0.5f * (1 - ka * 0.5f));
    if (b.spill > 0) {
      float& r = rgb[0];
      float& g = rgb[1];
      float& bl = rgb[2];
      // The key's strongest channel is pulled towards the larger of the other two: green 0.8
      // beside 0.3 and 0.4 becomes 0.68 at a spill of 0.3.
      if (keyColour[1] > keyColour[0] && keyColour[1] > keyColour[2])
        g = mixf(g, std::min(g, std::max(r, bl)), b.spill);
      else if (keyColour[2] > keyColour[0])
        bl = mixf(bl, std::min(bl, std::max(r, g)), b.spill);
      else
        r = mixf(r, std::min(r, std::max(g, bl)), b.spill);
    }
  }
  if (b.luma > 0) a *= smoothstep(b.luma, b.luma + 0.04f, dot3(rgb, kLuma));
  if (b.keyFill && key) a *= dot3(rgbOf(key->at(u, v)), kLuma);
  if (b.maskShape != 0) {
    // The edge is at least maskPx wide on either side, which smooths it and keeps smoothstep's
    // limits apart when feather is 0.
    const float f = std::max(b.maskFeather, b.maskPx);
    float inside = 1 - smoothstep(-f, f, maskDistance(b, lx, ly));
    if (b.maskInvert) inside = 1 - inside;
    a *= inside;
  }
  a *= b.alpha;
  // Equal levels, stored as 0/0, mean no stage; without this test they would turn the picture
  // black.
  if (b.levels[1] > b.levels[0])
    for (float& x : rgb) x = mixf(b.levels[0], b.levels[1], x);
  return {rgb[0] * a, rgb[1] * a, rgb[2] * a, a};
}

RefPicture referenceProcessPicture(const render::ProcessBlock& block, const RefPicture& picture,
                                   const RefPicture* key) {
  RefPicture out{picture.width, picture.height, {}};
  out.pixels.reserve(picture.pixels.size());
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      // The picture is drawn 1:1, so the sampling and the mask positions are the same pixel
      // centre.
      const float u = (x + 0.5f) / picture.width, v = (y + 0.5f) / picture.height;
      out.pixels.push_back(referenceProcess(block, picture, key, u, v, u, v));
    }
  return out;
}

}  // namespace brv::test
