// The transitions between two pictures the CPU made that move, scale, turn
// or reveal them, drawn by the CPU where the renderer is software, as the
// transition program draws them: the zoom and the fly (the incoming picture
// growing from the middle, or flying in from a corner, over the outgoing
// one), the cross zoom (the outgoing picture growing past the frame as the
// incoming one grows to fill it, mixed across the middle of the way), the
// wipes and the barn door (a soft edge crossing the frame; each column's or
// row's share of the two pictures is worked out once a frame), the slides
// and the roller door (the incoming picture pushed in from one side, each
// shifted by a fraction of the frame and sampled linearly, clamped at its
// edges, as the device's sampler does), the fly rotate (the incoming picture
// turning as it grows), the cubes (the two pictures folded as two sides of a
// turning cube, each column of them a vertical resample), the alpha fade and
// the cut. The pictures are stored as the target is, bottom row first, and
// the program's vertical place counts from the first stored row, so a stored
// row's place is its index.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "render/compositor/blend_rows.h"
#include "render/compositor/compositor.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/row_pieces.h"
#include "render/compositor/sampled_rows.h"
#include "render/compositor/vector_loop.h"

namespace brv::render {

namespace {

// What a transition does with its two pictures, A (outgoing) and B.
enum class Motion {
  Wipe,
  BarnDoor,
  Slide,
  AlphaFade,
  Cut,
  Zoom,
  Fly,
  CrossZoom,
  RollerDoor,
  FlyRotate,
  Cube,
  CubeZoom
};

struct TransitionShape {
  Motion motion;
  bool vertical = false;  // along the rows rather than the columns
  // A wipe that runs from the far end of its line (the last column or
  // row); a slide that moves towards the near end.
  bool flipped = false;
};

// The effects the CPU draws, by their index.
const std::map<int, TransitionShape>& cpuTransitions() {
  static const std::map<int, TransitionShape> shapes{
      {effectIndex("Wipe"), {Motion::Wipe}},
      {effectIndex("WipeReverse"), {Motion::Wipe, false, true}},
      {effectIndex("VerticalWipe"), {Motion::Wipe, true, true}},
      {effectIndex("VerticalWipeReverse"), {Motion::Wipe, true, false}},
      {effectIndex("BarnDoor"), {Motion::BarnDoor}},
      {effectIndex("Slide"), {Motion::Slide}},
      {effectIndex("SlideReverse"), {Motion::Slide, false, true}},
      {effectIndex("VerticalSlide"), {Motion::Slide, true, true}},
      {effectIndex("VerticalSlideReverse"), {Motion::Slide, true, false}},
      {effectIndex("AlphaFade"), {Motion::AlphaFade}},
      {effectIndex("Cut"), {Motion::Cut}},
      {effectIndex("Zoom"), {Motion::Zoom}},
      {effectIndex("Fly"), {Motion::Fly}},
      {effectIndex("CrossZoom"), {Motion::CrossZoom}},
      {effectIndex("RollerDoor"), {Motion::RollerDoor}},
      {effectIndex("FlyRotate"), {Motion::FlyRotate}},
      {effectIndex("Cube"), {Motion::Cube}},
      {effectIndex("CubeZoom"), {Motion::CubeZoom}},
  };
  return shapes;
}

// The transition's place eased: slow at both ends.
float easedPlace(float t) { return t < 0.5f ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3.f) / 2; }

// A's share (0 to 256, the rest B's) of each of the `count` columns or rows
// a wipe crosses at eased place `e`.
std::vector<std::uint16_t> wipeShares(const TransitionShape& shape, int count, float e) {
  std::vector<std::uint16_t> shares(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
    // The soft band lies wholly before the frame at the start and wholly
    // past it at the end.
    const float along = 0.96f * (shape.motion == Motion::BarnDoor ? std::abs(u - 0.5f) * 2
                                                                  : (shape.flipped ? 1 - u : u)) +
                        0.02f;
    shares[static_cast<std::size_t>(i)] =
        static_cast<std::uint16_t>(std::lround(smoothStep(e - 0.02f, e + 0.02f, along) * 256));
  }
  return shares;
}

// A row of `bytes` channels mixed from `b` towards `a` by each channel's
// own share of `a` (0 to 256).
BRV_VECTOR_LOOP void sharedMixRow(const std::uint8_t* a, const std::uint8_t* b,
                                  const std::uint16_t* shares, std::uint8_t* out, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[i] = static_cast<std::uint8_t>((a[i] * shares[i] + b[i] * (256 - shares[i]) + 128) >> 8);
}

// Columns of a horizontal wipe's rows with the same kind of share: all B's
// (0), all A's (256) or mixed.
struct ShareRun {
  int first, last;
  int share;  // 0, 256, or -1 for mixed
};

std::vector<ShareRun> shareRuns(const std::vector<std::uint16_t>& shares) {
  std::vector<ShareRun> runs;
  for (int x = 0; x < static_cast<int>(shares.size()); ++x) {
    const int s = shares[static_cast<std::size_t>(x)];
    const int kind = s == 0 || s == 256 ? s : -1;
    if (runs.empty() || runs.back().share != kind)
      runs.push_back({x, x + 1, kind});
    else
      runs.back().last = x + 1;
  }
  return runs;
}

// How a picture shifted by `shift` of its pixels along a line of `count`
// is sampled: the positions [first, last) that fall inside it, each
// position i read at i + whole with `weight` (0 to 65536) of the next.
// The device samples position i at i + shift and takes nothing outside the
// picture's [0, 1], which is outside [-0.5, count - 0.5] of its pixels.
struct Sampling {
  int first, last, whole;
  std::uint32_t weight;
};

Sampling samplingOf(double shift, int count) {
  Sampling s{};
  s.first = std::clamp(static_cast<int>(std::ceil(-0.5 - shift)), 0, count);
  s.last = std::clamp(static_cast<int>(std::floor(count - 0.5 - shift)) + 1, s.first, count);
  const double whole = std::floor(shift);
  s.whole = static_cast<int>(whole);
  s.weight = static_cast<std::uint32_t>(std::lround((shift - whole) * 65536));
  if (s.weight == 65536) {
    ++s.whole;
    s.weight = 0;
  }
  return s;
}

// Pixels [first, last) of a row of `width` sampled from `from` as `s`
// says into the same places of `out`; past the row's ends the edge pixel
// is read, as the device's sampler clamps.
void sampledPixels(const std::uint8_t* from, int width, const Sampling& s, int first, int last,
                   std::uint8_t* out) {
  const int next = s.weight ? 1 : 0;
  const int begin = std::clamp(-s.whole, first, last);
  const int end = std::clamp(width - next - s.whole, begin, last);
  const auto clamped = [&](int x) {
    const int lo = std::clamp(x + s.whole, 0, width - 1);
    const int hi = std::clamp(x + s.whole + 1, 0, width - 1);
    mixRow(from + 4 * lo, from + 4 * hi, out + 4 * x, 4, s.weight);
  };
  for (int x = first; x < begin; ++x) clamped(x);
  if (next)
    mixRow(from + 4 * (begin + s.whole), from + 4 * (begin + s.whole + 1), out + 4 * begin,
           4 * (end - begin), s.weight);
  else if (end > begin)
    std::memcpy(out + 4 * begin, from + 4 * (begin + s.whole), std::size_t(4) * (end - begin));
  for (int x = end; x < last; ++x) clamped(x);
}

// Row `r` of a picture of `height` rows, `stride` bytes apart, sampled as
// `s` says into `out` (`bytes` long), clamped at the first and last rows.
void sampledRow(const std::uint8_t* from, int stride, int height, const Sampling& s, int r,
                std::uint8_t* out, int bytes) {
  const int lo = std::clamp(r + s.whole, 0, height - 1);
  const int hi = std::clamp(r + s.whole + 1, 0, height - 1);
  if (s.weight == 0 || lo == hi)
    std::memcpy(out, from + std::ptrdiff_t(stride) * lo, std::size_t(bytes));
  else
    mixRow(from + std::ptrdiff_t(stride) * lo, from + std::ptrdiff_t(stride) * hi, out, bytes,
           s.weight);
}

// Calls `span(first, last, inA, inB)` for each run of a line's `count`
// positions inside the same of the two samplings.
template <typename Span>
void forSpans(int count, const Sampling& a, const Sampling& b, const Span& span) {
  int cuts[] = {0, a.first, a.last, b.first, b.last, count};
  std::sort(std::begin(cuts), std::end(cuts));
  for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
    const int p = cuts[i];
    if (p < cuts[i + 1])
      span(p, cuts[i + 1], p >= a.first && p < a.last, p >= b.first && p < b.last);
  }
}

// A picture of the frame's size drawn into a rectangle of the frame (`cell`,
// top down), scaled as the device's sampler reads it, transparent outside.
struct Placed {
  const std::uint8_t* pixels;
  int stride;
  ScaledCell cell;
};

// A picture drawn into a square part of a frame of width x height, a side
// of `size` of the frame's with its first corner at (`x`, `y`) across and
// along the stored rows, as the program's zoom places it. It shows in the
// pixels whose centres lie inside the square or on its edge, as the
// program's inside test takes them (not the rasteriser's rule for a drawn
// rectangle, which leaves out a centre on its top or left edge).
Placed placed(const std::uint8_t* pixels, int stride, double x, double y, double size, int width,
              int height) {
  ScaledCell c{x * width, (1 - y - size) * height, size * width, size * height, 0, 0, 0, 0};
  const auto firstIn = [](double from, int count) {
    return std::clamp(static_cast<int>(std::ceil(from - 0.5)), 0, count);
  };
  const auto pastLast = [](double to, int count) {
    return std::clamp(static_cast<int>(std::floor(to - 0.5)) + 1, 0, count);
  };
  c.left = firstIn(c.x, width);
  c.right = std::max(pastLast(c.x + c.width, width), c.left);
  c.top = firstIn(c.y, height);
  c.bottom = std::max(pastLast(c.y + c.height, height), c.top);
  if (c.left == c.right || c.top == c.bottom) c.left = c.right = c.top = c.bottom = 0;
  return {pixels, stride, c};
}

// Stored row `r` of the frame of `placed` into the same columns of `row`,
// the cell's [left, right); false, writing nothing, where the row misses it.
bool placedRow(const Placed& placed, int width, int height, int r, std::uint8_t* row) {
  const ScaledCell& c = placed.cell;
  const int top = height - 1 - r;
  if (top < c.top || top >= c.bottom || c.right <= c.left) return false;
  // The row as the only one of a target of top + 1 rows: its first in memory.
  rgbaScaled(placed.pixels, width, height, placed.stride, c, top + 1, top - c.top, top - c.top + 1,
             row, 4 * width);
  return true;
}

// Narrows the positions [first, last) of a line to those i whose place
// v0 + i dv lies within [low, high]: where the program's inside test holds
// (a hair wider, so that a centre on the edge, which the device takes, is
// not lost to rounding).
void narrowedTo(double v0, double dv, double low, double high, int& first, int& last) {
  constexpr double kHair = 1e-7;
  if (std::abs(dv) < 1e-12) {
    if (v0 < low - kHair || v0 > high + kHair) last = first;
    return;
  }
  double from = (low - v0) / dv, to = (high - v0) / dv;
  if (from > to) std::swap(from, to);
  first = std::max(first, static_cast<int>(std::ceil(from - kHair)));
  last = std::min(last, static_cast<int>(std::floor(to + kHair)) + 1);
  if (last < first) last = first;
}

}  // namespace

bool Compositor::transitionFromCpu(RenderTarget& target, const GpuTex& a, const GpuTex& b,
                                   int effect, double position) {
  const auto found = cpuTransitions().find(effect);
  if (found == cpuTransitions().end() || !target.tex || target.format != TexFormat::RGBA8)
    return false;
  const TransitionShape shape = found->second;
  const int width = target.width, height = target.height, stride = width * 4;
  int aStride = 0, bStride = 0;
  const std::shared_ptr<const QByteArray> to = cpuPixels(&b, width, height, &bStride);
  if (!to) return false;
  // From nothing (the empty texture): a transparent picture.
  const std::shared_ptr<const QByteArray> from = cpuPixelsOrTransparent(a, width, height, &aStride);
  if (!from) return false;
  // The sampler at any place, which the turned and folded pictures are
  // read with, reads whole pixels as words.
  const bool turned = shape.motion == Motion::FlyRotate || shape.motion == Motion::Cube ||
                      shape.motion == Motion::CubeZoom;
  if (turned && (aStride % 4 != 0 || bStride % 4 != 0)) return false;
  const bool aOpaque = opaqueFills_.count(from.get()) > 0;
  const bool bOpaque = opaqueFills_.count(to.get()) > 0;
  const float t = std::clamp(static_cast<float>(position), 0.f, 1.f);

  // The cut shows A, then B; the alpha fade fades A out, then B in.
  if (shape.motion == Motion::Cut || shape.motion == Motion::AlphaFade) {
    const bool first = t < 0.5f;
    const float level = shape.motion == Motion::Cut ? 1 : first ? 1 - 2 * t : 2 * (t - 0.5f);
    const std::shared_ptr<const QByteArray>& shown = first ? from : to;
    const int shownStride = first ? aStride : bStride;
    const auto share = static_cast<std::uint32_t>(std::lround(level * 65536));
    // At its full level the picture is shown as it is: its own pixels.
    if (share == 65536) return passFromCpu(target, shown, shownStride, first ? aOpaque : bOpaque);
    const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
    const auto* p = reinterpret_cast<const std::uint8_t*>(shown->constData());
    auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
    inBands(height, [&](int firstRow, int lastRow) {
      for (int r = firstRow; r < lastRow; ++r)
        partRow(p + std::ptrdiff_t(shownStride) * r, out + std::ptrdiff_t(stride) * r, stride,
                share);
    });
    return passFromCpu(target, buffer, stride, false);
  }

  const float e = easedPlace(t);
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  const auto* pa = reinterpret_cast<const std::uint8_t*>(from->constData());
  const auto* pb = reinterpret_cast<const std::uint8_t*>(to->constData());
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  const auto rowOf = [](const std::uint8_t* p, int rowStride, int r) {
    return p + std::ptrdiff_t(rowStride) * r;
  };

  // The zoom: B grows from the middle at the eased place's size and
  // alpha, over A darkened by half of it; neither is opaque on the way.
  // The fly: B grows at the eased place's size about a place flying in
  // from the lower right to the middle, over A as it is, which shows all
  // round it, so the frame is as opaque as A.
  if (shape.motion == Motion::Zoom || shape.motion == Motion::Fly) {
    const bool fly = shape.motion == Motion::Fly;
    const double size = std::max(0.001f, e);
    const double dx = fly ? 0.55 * (1 - e) : 0, dy = fly ? -0.35 * (1 - e) : 0;
    const Placed grown =
        placed(pb, bStride, 0.5 - size / 2 + dx, 0.5 - size / 2 + dy, size, width, height);
    const auto kept = static_cast<std::uint32_t>(std::lround((1 - (fly ? 0 : 0.5 * e)) * 65536));
    const auto alpha = static_cast<std::uint32_t>(std::lround((fly ? 1 : e) * 65536));
    inBands(height, [&](int first, int last) {
      thread_local std::vector<std::uint8_t> scaled;
      scaled.resize(std::size_t(stride));
      for (int r = first; r < last; ++r) {
        std::uint8_t* o = out + std::ptrdiff_t(stride) * r;
        if (kept == 65536)
          std::memcpy(o, rowOf(pa, aStride, r), std::size_t(stride));
        else
          partRow(rowOf(pa, aStride, r), o, stride, kept);
        if (!placedRow(grown, width, height, r, scaled.data())) continue;
        const int at = 4 * grown.cell.left, pixels = grown.cell.right - grown.cell.left;
        if (alpha != 65536) partRow(scaled.data() + at, scaled.data() + at, 4 * pixels, alpha);
        overRow(scaled.data() + at, o + at, o + at, pixels, 255);
      }
    });
    return passFromCpu(target, buffer, stride, fly && aOpaque);
  }

  // The cross zoom: A grown by 1 + 2e about the middle, so that it always
  // covers the frame, mixed towards B shrunk to 0.5 + 0.5e about it (and
  // transparent around it) over the middle of the way.
  if (shape.motion == Motion::CrossZoom) {
    const double grownSize = 1 + 2.0 * e, shrunkSize = 0.5 + 0.5 * e;
    const Placed grown =
        placed(pa, aStride, 0.5 - grownSize / 2, 0.5 - grownSize / 2, grownSize, width, height);
    const Placed shrunk =
        placed(pb, bStride, 0.5 - shrunkSize / 2, 0.5 - shrunkSize / 2, shrunkSize, width, height);
    const auto share = static_cast<std::uint32_t>(std::lround(smoothStep(0.3f, 0.7f, t) * 65536));
    const ScaledCell& bc = shrunk.cell;
    const bool bCovers = bc.left == 0 && bc.top == 0 && bc.right == width && bc.bottom == height;
    inBands(height, [&](int first, int last) {
      thread_local std::vector<std::uint8_t> scaled;
      scaled.resize(std::size_t(stride));
      for (int r = first; r < last; ++r) {
        std::uint8_t* o = out + std::ptrdiff_t(stride) * r;
        std::memset(o, 0, std::size_t(stride));
        if (share != 65536) placedRow(grown, width, height, r, o);
        if (share == 0) continue;
        if (share == 65536) {
          placedRow(shrunk, width, height, r, o);
          continue;
        }
        if (!placedRow(shrunk, width, height, r, scaled.data())) {
          partRow(o, o, stride, 65536 - share);
          continue;
        }
        const int at = 4 * bc.left, end = 4 * bc.right;
        partRow(o, o, at, 65536 - share);
        mixRow(o + at, scaled.data() + at, o + at, end - at, share);
        partRow(o + end, o + end, stride - end, 65536 - share);
      }
    });
    const bool opaque = share == 0 ? aOpaque : bCovers && bOpaque && (share == 65536 || aOpaque);
    return passFromCpu(target, buffer, stride, opaque);
  }

  // The roller door: B let down from the top by the part of the frame
  // still to come, darkened the more the further it has to go, over A,
  // which shows below it.
  if (shape.motion == Motion::RollerDoor) {
    const Sampling sb = samplingOf(-(1 - static_cast<double>(e)) * height, height);
    const auto shade = static_cast<std::uint32_t>(std::lround((1 - 0.4 * (1 - e)) * 255));
    inBands(height, [&](int first, int last) {
      thread_local std::vector<std::uint8_t> door;
      door.resize(std::size_t(stride));
      for (int r = first; r < last; ++r) {
        std::uint8_t* o = out + std::ptrdiff_t(stride) * r;
        const std::uint8_t* ra = rowOf(pa, aStride, r);
        if (r < sb.first || r >= sb.last) {
          std::memcpy(o, ra, std::size_t(stride));
          continue;
        }
        sampledRow(pb, bStride, height, sb, r, door.data(), stride);
        shadedRow(door.data(), door.data(), width, shade);
        overRow(door.data(), ra, o, width, 255);
      }
    });
    return passFromCpu(target, buffer, stride, aOpaque);
  }

  // The fly rotate: B turned by the part of a turn still to come about the
  // middle (in the frame's proportions) and grown at the eased place's
  // size, over A fading out. Each row of B is read along a line of it.
  if (shape.motion == Motion::FlyRotate) {
    const double size = std::max(0.001, static_cast<double>(e));
    const double angle = (1 - static_cast<double>(e)) * 6.2831;
    const double cosine = std::cos(angle), sine = std::sin(angle);
    const double aspect = static_cast<double>(width_) / static_cast<double>(std::max(height_, 1));
    const SampledPicture picture{pb, bStride, width, height};
    // Where in B pixel (x, r) reads, in B's pixels.
    const auto readAt = [&](double x, double r, double& bx, double& by) {
      const double px = ((x + 0.5) / width - 0.5) * aspect, py = (r + 0.5) / height - 0.5;
      const double qx = (cosine * px + sine * py) / aspect, qy = -sine * px + cosine * py;
      bx = (qx / size + 0.5) * width - 0.5;
      by = (qy / size + 0.5) * height - 0.5;
    };
    const auto kept = static_cast<std::uint32_t>(std::lround((1 - e) * 65536));
    inBands(height, [&](int first, int last) {
      thread_local std::vector<std::uint8_t> turned;
      thread_local std::vector<float> xs, ys;
      turned.resize(std::size_t(stride));
      xs.resize(std::size_t(width));
      ys.resize(std::size_t(width));
      for (int r = first; r < last; ++r) {
        std::uint8_t* o = out + std::ptrdiff_t(stride) * r;
        partRow(rowOf(pa, aStride, r), o, stride, kept);
        double x0, y0, x1, y1;
        readAt(0, r, x0, y0);
        readAt(1, r, x1, y1);
        const double dx = x1 - x0, dy = y1 - y0;
        int from = 0, to = width;
        narrowedTo(x0, dx, -0.5, width - 0.5, from, to);
        narrowedTo(y0, dy, -0.5, height - 0.5, from, to);
        if (from >= to) continue;
        for (int x = from; x < to; ++x) {
          xs[std::size_t(x)] = static_cast<float>(x0 + x * dx);
          ys[std::size_t(x)] = static_cast<float>(y0 + x * dy);
        }
        std::uint8_t* at = turned.data() + 4 * from;
        sampledAt(picture, xs.data() + from, ys.data() + from, to - from, at);
        overRow(at, o + 4 * from, o + 4 * from, to - from, 255);
      }
    });
    return passFromCpu(target, buffer, stride, aOpaque && kept == 65536);
  }

  // The cubes: A on the side turning away, squeezed into the columns left
  // of the edge between the sides (at 1 - e of the frame) and B on the side
  // turning in right of it; each side bulges in the middle of the way, the
  // more the nearer its column to the edge, and is shaded by how far it has
  // turned. The cube zoom draws the same cube drawn smaller as it turns,
  // transparent around it. Each column reads one column of its side,
  // scaled down it.
  if (shape.motion == Motion::Cube || shape.motion == Motion::CubeZoom) {
    const double zoomed = shape.motion == Motion::CubeZoom ? 1 - 0.35 * std::sin(3.14159 * t) : 1;
    const double split = 1 - static_cast<double>(e);
    const double bulge = 0.12 * std::sin(3.14159 * t);
    // Each column's place across its side, and its row r's place down it,
    // ty0 + r dty; rows [firstRow, lastRow) are inside the side.
    std::vector<float> xs(static_cast<std::size_t>(width)), ty0(xs.size()), dty(xs.size());
    std::vector<int> firstRow(xs.size(), 0), lastRow(xs.size(), height);
    int edge = width;  // the first column of B's side
    bool covered = true;
    for (int x = 0; x < width; ++x) {
      const auto i = static_cast<std::size_t>(x);
      const double qx = ((x + 0.5) / width - 0.5) / zoomed + 0.5;
      const bool fromA = qx < split;
      if (!fromA) edge = std::min(edge, x);
      const double s =
          fromA ? qx / std::max(0.0001, split) : (qx - split) / std::max(0.0001, 1 - split);
      const double k = 1 + bulge * (fromA ? s : 1 - s);
      const double tx = s * width - 0.5;
      // Row r reads (r + 0.5 - height / 2) / (zoomed k) + height / 2 - 0.5.
      const double down = 1 / (zoomed * k), top = (0.5 - height / 2.0) * down + height / 2.0 - 0.5;
      narrowedTo(top, down, -0.5, height - 0.5, firstRow[i], lastRow[i]);
      if (tx < -0.5 - 1e-7 || tx > width - 0.5 + 1e-7) lastRow[i] = firstRow[i];
      covered = covered && firstRow[i] == 0 && lastRow[i] == height;
      xs[i] = static_cast<float>(tx);
      ty0[i] = static_cast<float>(top);
      dty[i] = static_cast<float>(down);
    }
    const SampledPicture sideA{pa, aStride, width, height}, sideB{pb, bStride, width, height};
    const auto shadeA = static_cast<std::uint32_t>(std::lround((1 - 0.35 * e) * 255));
    const auto shadeB = static_cast<std::uint32_t>(std::lround((0.65 + 0.35 * e) * 255));
    inBands(height, [&](int first, int last) {
      thread_local std::vector<float> ys;
      ys.resize(std::size_t(width));
      for (int r = first; r < last; ++r) {
        std::uint8_t* o = out + std::ptrdiff_t(stride) * r;
        const auto row = static_cast<float>(r);
        for (std::size_t i = 0; i < ys.size(); ++i) ys[i] = ty0[i] + row * dty[i];
        sampledAt(sideA, xs.data(), ys.data(), edge, o);
        sampledAt(sideB, xs.data() + edge, ys.data() + edge, width - edge, o + 4 * edge);
        shadedRow(o, o, edge, shadeA);
        shadedRow(o + 4 * edge, o + 4 * edge, width - edge, shadeB);
        for (int x = 0; x < width; ++x)
          if (r < firstRow[std::size_t(x)] || r >= lastRow[std::size_t(x)])
            std::memset(o + 4 * x, 0, 4);
      }
    });
    const bool opaque = covered && (edge == 0 || aOpaque) && (edge == width || bOpaque);
    return passFromCpu(target, buffer, stride, opaque);
  }

  if (shape.motion == Motion::Wipe || shape.motion == Motion::BarnDoor) {
    const std::vector<std::uint16_t> shares = wipeShares(shape, shape.vertical ? height : width, e);
    if (shape.vertical) {
      inBands(height, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
          const int share = shares[static_cast<std::size_t>(r)];
          std::uint8_t* o = out + std::ptrdiff_t(stride) * r;
          if (share == 0 || share == 256)
            std::memcpy(o, share ? rowOf(pa, aStride, r) : rowOf(pb, bStride, r),
                        std::size_t(stride));
          else
            mixRow(rowOf(pb, bStride, r), rowOf(pa, aStride, r), o, stride,
                   static_cast<std::uint32_t>(share) * 256);
        }
      });
    } else {
      const std::vector<ShareRun> runs = shareRuns(shares);
      std::vector<std::uint16_t> channelShares(static_cast<std::size_t>(stride));
      for (int i = 0; i < stride; ++i)
        channelShares[static_cast<std::size_t>(i)] = shares[static_cast<std::size_t>(i / 4)];
      inBands(height, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
          const std::uint8_t* ra = rowOf(pa, aStride, r);
          const std::uint8_t* rb = rowOf(pb, bStride, r);
          std::uint8_t* o = out + std::ptrdiff_t(stride) * r;
          for (const ShareRun& run : runs) {
            const int at = 4 * run.first, bytes = 4 * (run.last - run.first);
            if (run.share < 0)
              sharedMixRow(ra + at, rb + at, channelShares.data() + at, o + at, bytes);
            else
              std::memcpy(o + at, (run.share ? ra : rb) + at, std::size_t(bytes));
          }
        }
      });
    }
    // Two opaque pictures mix into an opaque one.
    return passFromCpu(target, buffer, stride, aOpaque && bOpaque);
  }

  // A slide: B over A, B shifted in from one side by the part of the frame
  // still to come and A out to the other by the part gone. The two meet,
  // so every pixel shows one of them (both where they touch).
  const int count = shape.vertical ? height : width;
  const double towards = shape.flipped ? -1 : 1;
  const Sampling sa = samplingOf(-towards * e * count, count);
  const Sampling sb = samplingOf(towards * (1 - static_cast<double>(e)) * count, count);
  bool covered = true;
  forSpans(count, sa, sb, [&](int, int, bool inA, bool inB) { covered = covered && (inA || inB); });
  inBands(height, [&](int first, int last) {
    std::vector<std::uint8_t> top;  // B's pixels where both pictures are inside
    if (shape.vertical) {
      forSpans(height, sa, sb, [&](int p, int q, bool inA, bool inB) {
        for (int r = std::max(p, first); r < std::min(q, last); ++r) {
          std::uint8_t* o = out + std::ptrdiff_t(stride) * r;
          if (inA) sampledRow(pa, aStride, height, sa, r, o, stride);
          if (inB && !inA) sampledRow(pb, bStride, height, sb, r, o, stride);
          if (inA && inB) {
            top.resize(std::size_t(stride));
            sampledRow(pb, bStride, height, sb, r, top.data(), stride);
            overRow(top.data(), o, o, width, 255);
          }
          if (!inA && !inB) std::memset(o, 0, std::size_t(stride));
        }
      });
      return;
    }
    for (int r = first; r < last; ++r) {
      const std::uint8_t* ra = rowOf(pa, aStride, r);
      const std::uint8_t* rb = rowOf(pb, bStride, r);
      std::uint8_t* o = out + std::ptrdiff_t(stride) * r;
      forSpans(width, sa, sb, [&](int p, int q, bool inA, bool inB) {
        if (inA) sampledPixels(ra, width, sa, p, q, o);
        if (inB && !inA) sampledPixels(rb, width, sb, p, q, o);
        if (inA && inB) {
          top.resize(std::size_t(stride));
          sampledPixels(rb, width, sb, p, q, top.data());
          overRow(top.data() + 4 * p, o + 4 * p, o + 4 * p, q - p, 255);
        }
        if (!inA && !inB) std::memset(o + 4 * p, 0, std::size_t(4) * (q - p));
      });
    }
  });
  return passFromCpu(target, buffer, stride, covered && aOpaque && bOpaque);
}

}  // namespace brv::render
