// What converting one video frame into an RGBA picture takes: the textures
// of its planes, the format code the Convert program reads it as, and the
// scale and offset that bring its samples to 0..1 luma and centred chroma.
#pragma once

#include <array>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/gpu/gpu_types.h"

namespace brv::render {

// One plane texture of a frame.
struct PlaneSpec {
  int width = 0;
  int height = 0;
  TexFormat format = TexFormat::RGBA8;
  bool nearest = false;

  bool operator==(const PlaneSpec&) const = default;
};

// The planes of a frame of this format and size, one to three.
std::vector<PlaneSpec> planeSpecs(const VideoFrame& frame);

// The code the Convert program reads the frame as: straight-alpha codes
// become their premultiplied twins when the source says its colour is
// already multiplied by its alpha; four-byte frames whose fourth byte is
// padding read as 12 (BGRA order) or 13 (RGBA order), always opaque.
int programFormat(PixFmt format, bool premultiplied, bool opaque = false);

// How the Blit program reads a frame's own packed plane (its `source` bits).
enum PlaneSampling : std::int32_t {
  kStraightAlpha = 1,  // premultiplied per texel before filtering
  kBgraOrder = 2,
  kPaddedAlpha = 4,  // the fourth byte is padding: opaque
  kTexelAligned = 8,  // every pixel centre falls on a texel centre
};

// The PlaneSampling bits with which a Blit draw reads a frame of this format
// as the Convert program would have converted it; -1 for formats only the
// Convert program reads.
int planeSampling(PixFmt format, bool premultiplied, bool opaque = false);

// y scale, y offset, chroma scale, chroma offset of the frame's samples;
// limited range applies only when the frame says so and the production's
// range switch is on.
std::array<float, 4> sampleRange(const VideoFrame& frame, bool convertYuvRange);

// Whether every plane can be read whole and fits the device: no null plane,
// no row stride below the plane's row bytes, no plane larger than
// `maxTextureSize`. Frames of device memory or platform surfaces are judged
// by their size only.
bool framePlanesUsable(const VideoFrame& frame, int maxTextureSize);

}  // namespace brv::render
