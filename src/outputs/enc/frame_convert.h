// Copies or scales the encoded region of a captured picture into an
// encoder frame.
#pragma once

#include "outputs/enc/types.h"

struct AVFrame;
struct SwsContext;

namespace brv::enc {

// Fills `out` (already sized and formatted as the encoder wants) from the
// region of `frame` at the crop corner. `scaler` is the cached scaler
// context. False when the frame cannot be used.
bool convertFrame(const CapturedFrame& frame, const VideoSpec& setup, bool fullRange, AVFrame* out,
                  SwsContext** scaler);

}  // namespace brv::enc
