#pragma once

// Frame-rate names ("PAL 50p", "NTSC 59.94i", ...) turned into numbers and
// labels. Names are compared exactly; an unknown name counts as 29.97 fps.

#include <string>

namespace brv {

// Frames per second of a frame-rate name; an interlaced name gives its frame
// rate (half its field rate). Any name outside kFrameRates gives 29.97.
double frameRateToFps(const std::string& name);

// The rate of the frame clock: frameRateToFps, doubled for an interlaced name
// (one ending in "i"), since every field is rendered as a picture.
double renderFps(const std::string& name);

// The short label of a video format, such as "1080p29.97" or "1080i50", from
// an output size ("1920x1080") and a frame-rate name.
std::string formatLabel(const std::string& size, const std::string& rate);

// The frame-rate name used when nothing else has been chosen, following the
// territory of the system locale: "NTSC 29.97p" in the territories that
// broadcast at NTSC rates, "PAL 50p" everywhere else (also for a locale
// without a territory, such as "C"). Decided on the first call and kept for
// the life of the process.
std::string defaultFrameRate();

}  // namespace brv
