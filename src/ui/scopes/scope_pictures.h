// The pictures of the waveform monitor, computed on the CPU from a small
// RGBA capture: luma and RGB waveforms, the RGB parade and the vectorscope,
// and where a scope picture is drawn on the preview monitor. Pure
// functions; any thread.
#pragma once

#include <QImage>
#include <QRect>
#include <string>

class QPainter;

namespace brv::scope {

// Waveform kinds of `levels`.
inline constexpr int kLuma = 0;
inline constexpr int kRgb = 1;
inline constexpr int kParade = 2;

// The gain that turns a bin's count into brightness for a w x h picture:
// 56 for 320 x 180.
int waveformGain(int width, int height);

// A 320 x 256 waveform of an 8-bit RGBA picture (bytes R, G, B, A per
// pixel); brighter values higher. Kind 0 luma, 1 RGB overlaid, 2 parade.
QImage levels(const QImage& image, int kind);
// A 256 x 256 vectorscope of the same kind of picture.
QImage vectorscope(const QImage& image);
// The vectorscope with the luma waveform beside it, 8 pixels apart.
QImage vectorscopeAndLuma(const QImage& image);
// The scope picture a waveform monitor mode asks for (by substrings of its
// name; an unknown name gives the luma waveform).
QImage pictureFor(const std::string& mode, const QImage& image);

// Where a scope picture of `size` goes on the monitor rectangle: the lower
// 40 % for the "+ Preview" modes, else the whole rectangle (which `draw`
// fills black first); the picture keeps its aspect, centred.
QRect scopeArea(const QRect& rect, const std::string& mode);
QRect scopeTarget(const QRect& area, const QSize& size);
// Draws `picture` for `mode` into `rect`; a null picture draws nothing.
void drawPicture(QPainter& painter, const QRect& rect, const std::string& mode,
                 const QImage& picture);

}  // namespace brv::scope
