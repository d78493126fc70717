// The preview monitor's waveform monitor: one scope picture shared by every
// caller, rebuilt at most ten times a second from the compositor's capture
// "scopes" of the Preview view (320 x 180 RGBA), and drawn on each paint of
// the preview monitor. GUI thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <string>

class QPainter;

namespace brv::scope {

inline constexpr int kCaptureWidth = 320;
inline constexpr int kCaptureHeight = 180;
inline constexpr std::int64_t kUpdateIntervalMs = 100;

// Rebuilds the scope picture for `mode` unless the last accepted call was
// less than 100 ms ago; keeps the old picture while the compositor has no
// frame yet.
void update(const std::string& mode);
// Draws the last scope picture into the preview monitor's rectangle;
// nothing before the first picture.
void draw(QPainter& painter, const QRect& rect, const std::string& mode);

// The last scope picture (null before the first).
const QImage& currentPicture();
// The clock of the update interval, in steady milliseconds; the default is
// the process's steady clock. Tests install their own.
using Clock = std::function<std::int64_t()>;
void setClock(Clock clock);
// Forgets the picture and the last update time.
void reset();

}  // namespace brv::scope
