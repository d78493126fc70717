// Copies or scales the encoded region of a captured picture into an
// encoder frame.
#pragma once

#include <memory>

#include "outputs/enc/types.h"

struct AVFrame;
struct SwsContext;

namespace brv::enc {

// Fills `out` (already sized and formatted as the encoder wants) from the
// region of `frame` at the crop corner. `scaler` is the cached scaler
// context. False when the frame cannot be used.
bool convertFrame(const CapturedFrame& frame, const VideoSpec& setup, bool fullRange, AVFrame* out,
                  SwsContext** scaler);

// The picture as an encoder frame of `format` (an AVPixelFormat) that
// shares its pixels instead of copying them, when the encoded region is the
// whole picture in that format and at the encoder's size; the frame holds
// the picture until the encoder lets it go. Null otherwise, for
// convertFrame to copy or scale it.
AVFrame* sharedFrame(const std::shared_ptr<const CapturedFrame>& frame, const VideoSpec& setup,
                     int format);

}  // namespace brv::enc
