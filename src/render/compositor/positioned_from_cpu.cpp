// An input's own picture placed by its position (zoomed, panned, cropped,
// turned in the frame's plane or tilted out of it) drawn by the CPU into
// its target where the renderer is software, as the device draws it with
// the Planes program (a YUV frame) or the Blit program (a premultiplied
// RGBA or BGRA picture, or a straight one premultiplied as its conversion
// makes it before it is sampled): the pixels whose centres lie inside the
// placed quad, aliased, each sampled bilinearly at its place in the picture
// and taken at the input's opacity, and the rest of the target its clear.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/blend_rows.h"
#include "render/compositor/compositor.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/row_pieces.h"
#include "render/compositor/sampled_rows.h"
#include "render/compositor/turned_pictures.h"

namespace brv::render {

bool Compositor::positionedFromCpu(RenderTarget& target, const VideoFrame& frame,
                                   const InputState& input, const FitBox& fit, float opacity,
                                   bool clearOpaque, const std::vector<CpuCell>& layers) {
  Gpu* device = gpu();
  if (!device || !target.tex || target.format != TexFormat::RGBA8 || cpuFillRefused_ ||
      frame.pixelBuffer || frame.cudaContext || frame.width <= 0 || frame.height <= 0)
    return false;
  const bool premultiplied = input.colourAdjust.premultiplied;
  const bool yuv = planesToRgbaHandles(frame);
  const bool bgra = frame.format == PixFmt::BgraPremultiplied || frame.format == PixFmt::Bgra;
  const bool straight = (frame.format == PixFmt::Rgba || frame.format == PixFmt::Bgra) &&
                        !frame.opaque && !premultiplied;
  // A packed picture is read from its one plane as the device reads it:
  // premultiplied already, opaque with its fourth byte padding, or straight
  // and premultiplied texel by texel before any filtering.
  const bool packed =
      bgra || frame.format == PixFmt::RgbaPremultiplied || frame.format == PixFmt::Rgba;
  if (!yuv &&
      (!packed || !frame.data[0] || frame.stride[0] < frame.width * 4 || frame.stride[0] % 4 != 0))
    return false;
  const int width = target.width, height = target.height, stride = width * 4;
  // Every channel of the picture's pixels times the opacity, as the
  // programs apply it before blending over the clear.
  const auto weight =
      static_cast<std::uint32_t>(std::lround(std::clamp(opacity, 0.f, 1.f) * 65536));
  const bool part = weight < 65536;
  CpuCell c;
  c.frame = &frame;
  if (yuv)
    c.block = planesBlock(SourceConversion::convertBlock(frame, premultiplied, convertYuvRange_),
                          programFormat(frame.format, premultiplied, frame.opaque));
  // The position's crop (its texture rectangle) is the same however far the
  // zoom and pan take the quad past the frame's edge: the quad is cut there,
  // not the crop, and the cell is cut at the target's edges as the
  // rasteriser cuts it.
  const Placement placed = positionMatrix(input.positionMain, fit.width, fit.height, true);
  if (!placedCell(frame, placed, input.positionMain, width, height, c)) return false;
  const TurnedQuad* turned = c.turned.get();
  const ScaledCell& cell = c.cell;
  const bool drawn = cell.right > cell.left && cell.bottom > cell.top;
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  const std::uint32_t clearPixel = clearOpaque ? 0xff000000u : 0u;  // black, as RGBA bytes
  // A packed picture as the device holds its texture: the rows as they are
  // stored, for the turned quad (whose texture rectangle says which way up
  // they are), and bottom row first for the upright scaler.
  const std::ptrdiff_t rowBytes = frame.stride[0];
  SampledPicture stored{frame.data[0], frame.stride[0], frame.width, frame.height};
  if (turned && straight) {
    // The turned quad samples any texel: the whole picture premultiplied
    // first, its rows in the same order. (The upright scaler premultiplies
    // the rows its taps read.)
    thread_local std::vector<std::uint8_t> premultiplied;
    const int pictureStride = frame.width * 4;
    premultiplied.resize(std::size_t(pictureStride) * std::size_t(frame.height));
    std::uint8_t* const to = premultiplied.data();
    inBandsOfPicture(frame.width, frame.height, [&](int first, int last) {
      for (int r = first; r < last; ++r)
        premultipliedRow(frame.data[0] + rowBytes * r, to + std::ptrdiff_t(pictureStride) * r,
                         frame.width);
    });
    stored = {to, pictureStride, frame.width, frame.height};
  }
  const std::uint8_t* bottom =
      frame.topDown ? frame.data[0] + rowBytes * (frame.height - 1) : frame.data[0];
  const int fromStride = static_cast<int>(frame.topDown ? -rowBytes : rowBytes);
  // Where the fourth byte is padding, the picture's pixels are opaque over
  // any clear; over opaque black every pixel is.
  const bool padded = !yuv && frame.opaque;
  const auto rows = [&](int first, int last) {
    // Rows top down; a turned quad writes only the pixels it covers, an
    // upright cell every pixel of its rectangle.
    for (int r = first; r < last; ++r) {
      auto* row = reinterpret_cast<std::uint32_t*>(out + std::ptrdiff_t(stride) * (height - 1 - r));
      const bool inside = !turned && drawn && r >= cell.top && r < cell.bottom;
      std::fill(row, row + (inside ? cell.left : width), clearPixel);
      if (inside) std::fill(row + cell.right, row + width, clearPixel);
    }
    if (turned) {
      if (yuv)
        turnedRows(frame, c.block, *turned, height - last, height - first, out, stride, out, stride,
                   255);
      else
        turnedRows(stored, *turned, height - last, height - first, out, stride, out, stride, 255);
    } else if (drawn) {
      const int top = std::max(first, cell.top), end = std::min(last, cell.bottom);
      if (top < end) {
        if (yuv)
          planesToRgbaScaled(frame, c.block, cell, height, top - cell.top, end - cell.top, out,
                             stride);
        else
          rgbaScaled(bottom, frame.width, frame.height, fromStride, cell, height, top - cell.top,
                     end - cell.top, out, stride, false, straight);
      }
    }
    if (!yuv || part)
      for (int r = first; r < last; ++r) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(out + std::ptrdiff_t(stride) * (height - 1 - r));
        // The picture's pixels of this row; the rest is the clear.
        int from = 0, to = 0;
        if (turned) {
          coveredColumns(*turned, height - 1 - r, from, to);
        } else if (drawn && r >= cell.top && r < cell.bottom) {
          from = cell.left;
          to = cell.right;
        }
        if (part) {
          // Premultiplied, its alpha full where the fourth byte is padding,
          // then at part opacity, then over the clear: the clear's opaque
          // black leaves the colour and fills the alpha.
          if (to <= from) continue;
          auto* picture = row + from;
          const int n = to - from;
          if (bgra) bgraToRgbaRow(picture, n, 0u);
          if (padded) overBlackRow(picture, picture, n);
          auto* bytes = reinterpret_cast<std::uint8_t*>(picture);
          partRow(bytes, bytes, 4 * n, weight);
          if (clearOpaque) overBlackRow(picture, picture, n);
          continue;
        }
        // A premultiplied picture over opaque black is its own colour at
        // full alpha; the clear's black reads the same either way round.
        if (bgra)
          bgraToRgbaRow(row, width, clearOpaque ? 0xFF000000u : 0u);
        else if (clearOpaque)
          overBlackRow(row, row, width);
        if (padded && !clearOpaque && to > from) overBlackRow(row + from, row + from, to - from);
      }
    drawCpuCells(layers, first, last, out, stride, height);
  };
  inBandsOfPicture(width, height, rows);
  // Opaque over opaque black, or where an opaque picture at full opacity
  // covers the whole target with its upright cell; the layers are opaque
  // YUV frames.
  const bool covers =
      !turned && cell.left <= 0 && cell.top <= 0 && cell.right >= width && cell.bottom >= height;
  const bool opaque =
      (clearOpaque || (covers && (yuv || padded) && !part)) &&
      std::all_of(layers.begin(), layers.end(), [](const CpuCell& l) { return l.keepsOpaque(); });
  return passFromCpu(target, buffer, stride, opaque);
}

}  // namespace brv::render
