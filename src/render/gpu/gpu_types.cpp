/*
 * Turns the format and program enums into the sizes, names and counts that back ends build
 * resources from, and does the 3x3 matrix maths. Out-of-range enum values get a fallback instead
 * of indexing past the table.
 */
#include "render/gpu/gpu_types.h"

#include <cmath>

namespace brv {

TexFormat normalisedFormat(TexFormat format) {
  const auto v = static_cast<std::int32_t>(format);
  return v >= 1 && v <= 4 ? format : TexFormat::RGBA8;
}

int bytesPerPixel(TexFormat format) {
  switch (normalisedFormat(format)) {
    case TexFormat::R8:
      return 1;
    case TexFormat::RG8:
    case TexFormat::R16:
      return 2;
    default:
      return 4;
  }
}

namespace {

struct ProgInfo {
  const char* fragment;
  int samplers;
  int blockSize;
};

// Indexed by the value of `Prog`, so rows must keep the enum's order: Blur (4) finds blur.frag. A
// row holds shader, sampler count and block bytes.
constexpr ProgInfo kProgs[kProgCount] = {
    {"convert.frag", 3, 32}, {"process.frag", 3, 736}, {"blit.frag", 1, 80},
    {"transition.frag", 2, 12}, {"blur.frag", 1, 160}, {"lut.frag", 3, 12},
    {"yuv.frag", 1, 12}, {"copy.frag", 1, 0}, {"planes.frag", 3, 56},
    {"process_colour.frag", 3, 736}, {"process_planes.frag", 3, 736}, {"blur_narrow.frag", 1, 160},
};

bool known(Prog p) {
  const auto v = static_cast<int>(p);
  return v >= 0 && v < kProgCount;
}

}  // namespace

int samplerCount(Prog program) {
  return known(program) ? kProgs[static_cast<int>(program)].samplers : 1;
}

const char* fragmentShaderName(Prog program) {
  return known(program) ? kProgs[static_cast<int>(program)].fragment : kProgs[0].fragment;
}

int fragmentBlockSize(Prog program) {
  return known(program) ? kProgs[static_cast<int>(program)].blockSize : 0;
}

Mat3 Mat3::rotate(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return Mat3{{c, -s, 0, s, c, 0, 0, 0, 1}};
}

// In `a * b` the right-hand transform acts first on a column vector, so swapping the factors
// changes the result.
Mat3 Mat3::operator*(const Mat3& o) const {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += (*this)(i, k) * o(k, j);
      r(i, j) = sum;
    }
  return r;
}

}  // namespace brv
