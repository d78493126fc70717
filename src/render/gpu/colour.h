// Colour texts of the settings ("#RRGGBB", "RGB") as floats.
#pragma once

#include <array>
#include <string>

namespace brv {

// r, g, b in 0..1; black for texts too short to hold a colour.
std::array<float, 3> hexToRgb(const std::string& text);

}  // namespace brv
