// The grey pictures the scoreboard readers work on, and the small image
// operations they share: the Otsu threshold, the box blur, dilation and
// erosion, runs of a profile and the normalisation of a region's picture to
// 96 rows with the characters' slant and the line's tilt taken out.
//
// Every operation is a pure function and may run on any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace brv::ocr {

// A grey picture: width x height levels, row-major, rows back to back. A
// picture whose width or height is below 1 is empty.
struct Gray {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> data;

  Gray() = default;
  Gray(int w, int h, std::uint8_t fill = 0)
      : width(w), height(h), data(static_cast<std::size_t>(w > 0 && h > 0 ? w * h : 0), fill) {}
  bool empty() const { return width < 1 || height < 1; }
  std::uint8_t at(int x, int y) const { return data[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t& at(int x, int y) { return data[static_cast<std::size_t>(y) * width + x]; }
};

// A stretch of consecutive indices of a profile, both ends inclusive, with
// the sum of the profile over it.
struct Run {
  int first = 0;
  int last = 0;
  long long sum = 0;
  int length() const { return last - first + 1; }
  bool operator==(const Run&) const = default;
};

// The Otsu threshold of the pixels whose level lies in lo..hi (the dark class
// holds the levels at or below it); (lo + hi) / 2 without such pixels, lo
// when they all have one level.
int otsuThreshold(const Gray& picture, int lo, int hi);

// Each pixel the mean of itself and its horizontal, then vertical, neighbours.
Gray boxBlur(const Gray& picture);
// The maximum (dilate) or minimum (erode) of the (2r+1) x (2r+1) square
// around each pixel, clipped to the picture; r <= 0 changes nothing.
Gray dilate(const Gray& picture, int radius);
Gray erode(const Gray& picture, int radius);

// The closing (dilation, then erosion, radius r) of a mask whose pixels
// are 0 or 255.
Gray closeMask(const Gray& mask, int radius);

// Runs of the values at or above `minimum`, bridging gaps of up to `gap`
// indices.
std::vector<Run> findRuns(const std::vector<int>& profile, int minimum, int gap);
// The runs of lit pixels of one column of a mask within rows top..bottom,
// counted from top (minimum 1, gaps of up to 2 rows bridged).
std::vector<Run> columnRuns(const Gray& mask, int column, int top, int bottom);

// A picture of 384 rows or more reduced by the integer factor rows / 192,
// each pixel the mean of its block; smaller pictures are returned as they are.
Gray reduceTall(const Gray& picture);

// The picture 96 rows high: inverted when `dark`, big pictures first reduced
// by block means, the slant stood upright and the tilt turned out, with a
// margin of `pad` columns on each side.
struct Normalised {
  Gray picture;
  int pad = 0;
};
Normalised normalisePicture(const Gray& picture, bool dark, double slantDeg, double tiltDeg);

// Rounds halves away from zero, as all of the reading's arithmetic does.
inline long long roundHalfAway(double v) {
  return v < 0 ? -static_cast<long long>(-v + 0.5) : static_cast<long long>(v + 0.5);
}

}  // namespace brv::ocr
