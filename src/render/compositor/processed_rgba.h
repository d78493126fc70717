// An input's colour processing done by the CPU on the RGBA8 rows a YUV
// frame was converted into: the colour stages of the Process program, with
// the same sums in single precision (adjustment, Rec. 601 to 709, lift,
// gamma and gain with hue and saturation, chroma key with spill removal,
// luma key, opacity, output levels) and the mirror, leaving a premultiplied
// picture. On a software renderer this costs a fraction of the shader, which
// runs the code of every stage for every pixel.
#pragma once

#include <cstdint>

#include "render/compositor/program_blocks.h"

namespace brv::render {

// Whether `processRows` draws the block: only the colour stages (no
// deinterlacing, sharpening, chart match, mask or key fill).
bool cpuProcesses(const ProcessBlock& block);

// The rows of an opaque picture, `count` rows of `width` RGBA8 pixels
// `stride` bytes apart, processed in place into premultiplied RGBA8.
void processRows(const ProcessBlock& block, std::uint8_t* rows, int width, int count, int stride);

}  // namespace brv::render
