// Rows of premultiplied RGBA blended by the CPU's program steps.
#pragma once

#include <cstdint>

namespace brv::render {

// A row of premultiplied RGBA `over` at `opacity` (0 to 255) blended onto a
// row of `under` into `out` (which may be `under`): each channel the
// overlay's own plus what its alpha leaves of the one under it.
void overRow(const std::uint8_t* over, const std::uint8_t* under, std::uint8_t* out, int width,
             std::uint32_t opacity);

// A row of `bytes` channels mixed from `a` towards `b` by `weight` (0 to
// 65536), rounded to the nearest.
void mixRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, int bytes,
            std::uint32_t weight);

// A row of `bytes` channels taken at `weight` (0 to 65536) of themselves,
// rounded to the nearest; `out` may be `from`.
void partRow(const std::uint8_t* from, std::uint8_t* out, int bytes, std::uint32_t weight);

}  // namespace brv::render
