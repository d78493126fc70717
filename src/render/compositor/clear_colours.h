#pragma once
// The colours the compositor clears its targets to (RGBA).
#include <array>

namespace brv::render {

inline constexpr std::array<float, 4> kTransparent{0, 0, 0, 0};
inline constexpr std::array<float, 4> kOpaqueBlack{0, 0, 0, 1};

}  // namespace brv::render
