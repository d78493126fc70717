// The transitions between two pictures the CPU made that move or reveal
// them along rows or columns, drawn by the CPU where the renderer is
// software, as the transition program draws them: the zoom (the incoming
// picture growing from the middle over the outgoing one darkened), the
// wipes and the barn door (a soft edge crossing the frame; each column's or row's share of the
// two pictures is worked out once a frame), the slides (the incoming picture
// pushing the outgoing one out, each shifted by a fraction of the frame and
// sampled linearly, clamped at its edges, as the device's sampler does), the
// alpha fade and the cut. The pictures are stored as the target is, bottom
// row first, and the program's vertical place counts from the first stored
// row, so a stored row's place is its index.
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
#include "render/compositor/vector_loop.h"

namespace brv::render {

namespace {

// What a transition does with its two pictures, A (outgoing) and B.
enum class Motion { Wipe, BarnDoor, Slide, AlphaFade, Cut, Zoom };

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
  std::shared_ptr<const QByteArray> from;
  if (&a == empty_.tex) {
    // From nothing: a transparent picture of the target's size, kept.
    const qsizetype bytes = qsizetype(stride) * height;
    if (!transparentPixels_ || transparentPixels_->size() != bytes)
      transparentPixels_ = std::make_shared<const QByteArray>(bytes, '\0');
    from = transparentPixels_;
    aStride = stride;
  } else {
    from = cpuPixels(&a, width, height, &aStride);
  }
  if (!from) return false;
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
  // alpha, over A darkened by half of it. Neither is opaque on the way.
  if (shape.motion == Motion::Zoom) {
    const double size = std::max(0.001f, e);
    const double w = size * width, h = size * height;
    const double x = (width - w) / 2, y = (height - h) / 2;
    const ScaledCell cell = cellAt(QRectF(x, y, w, h), width, height);
    const auto kept = static_cast<std::uint32_t>(std::lround((1 - 0.5 * e) * 65536));
    const auto grown = static_cast<std::uint32_t>(std::lround(e * 65536));
    inBands(height, [&](int first, int last) {
      thread_local std::vector<std::uint8_t> scaled;
      scaled.resize(std::size_t(stride));
      for (int r = first; r < last; ++r) {
        // Stored rows count from the bottom; the cell's rows from the top.
        const int top = height - 1 - r;
        std::uint8_t* o = out + std::ptrdiff_t(stride) * r;
        partRow(rowOf(pa, aStride, r), o, stride, kept);
        if (top < cell.top || top >= cell.bottom || cell.right <= cell.left) continue;
        rgbaScaled(pb, width, height, bStride, cell, top + 1, top - cell.top, top - cell.top + 1,
                   scaled.data(), stride);
        const int at = 4 * cell.left, bytes = 4 * (cell.right - cell.left);
        partRow(scaled.data() + at, scaled.data() + at, bytes, grown);
        overRow(scaled.data() + at, o + at, o + at, cell.right - cell.left, 255);
      }
    });
    return passFromCpu(target, buffer, stride, false);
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
