// The arithmetic of a video delay ring: its capacity and picture size from
// the input's settings, the play position from frame to frame, and which
// target holds a frame. Kept apart from the drawing so that it can be
// checked without a GPU.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brv::render::videodelay {

// Rings larger than this are narrowed before they are made.
constexpr std::int64_t kMaxRingBytes = 671088640;  // 640 MiB

// Frames kept for `seconds` at `fps` (29.97 when not positive): at most
// 60 s of frames, at least one.
int capacity(double fps, double seconds);

// The ring's picture width: the first number of a "WxH" resolution (960
// when it does not read or is not positive), no wider than the output, and
// narrowed by 64 while the ring would exceed kMaxRingBytes and is still
// wider than 320.
int width(const std::optional<std::string>& resolution, int outputWidth, int outputHeight,
          int capacity);
// The height that keeps the output's shape at `width` (at least 1).
int height(int width, int outputWidth, int outputHeight);

// The playback speed: `rate` no faster than 1, with 0 or less taken as 1.
double playRate(double rate);

// The next play position. `position` negative means not started; `count`
// frames were recorded since the ring was made and it holds `targets` of
// at most `capacity`.
double nextPosition(double position, double rate, std::int64_t count, int targets, int capacity,
                    bool recording);
// The target shown at `position`.
int shownTarget(double position, int targets, int capacity);
// The target holding the frame `back` frames before the newest, or -1.
int frameTarget(std::int64_t count, int targets, int capacity, int back);

// A ring counts its frames by the time that passed, not by the frames
// drawn: a render thread drawing slower than the frame rate records the
// picture once for every frame period that went by, so that d frames stay
// d / fps seconds.
struct RingClock {
  std::int64_t lastNs = 0;  // when the input was last drawn; 0 before
  double owed = 0;          // frame periods passed and not yet counted
};
// The frames to record, or to play on, in a frame drawn at `nowNs`: the
// frame periods since the last drawn frame, fractions carried over, at
// least 1 and at most `capacity`. `continuous` says the input was drawn in
// the compositor's previous frame; after a gap in which it was not drawn
// the count starts afresh with one frame.
int frameSteps(RingClock& clock, std::int64_t nowNs, double fps, bool continuous, int capacity);

}  // namespace brv::render::videodelay
