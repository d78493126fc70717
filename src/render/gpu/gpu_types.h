// The small value types that travel through the GPU device: pixel formats,
// textures, the shader programs and the 3x3 transform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brv {

enum class TexFormat : std::int32_t { RGBA8 = 0, R8 = 1, RG8 = 2, R16 = 3, RG16 = 4 };

// Any value outside 1..4 counts as RGBA8.
TexFormat normalisedFormat(TexFormat format);
int bytesPerPixel(TexFormat format);

// A device texture. Back ends add their native objects; textures are freed
// only through `Gpu::destroyTexture`.
class GpuTex {
 public:
  virtual ~GpuTex() = default;

  std::int32_t width = 1;
  std::int32_t height = 1;
  TexFormat format = TexFormat::RGBA8;
  bool renderTarget = false;
  // Set by users to sample this texture nearest-neighbour instead of linear.
  bool nearest = false;
};

// The shader programs; each pairs "quad.vert" with one fragment shader.
enum class Prog : std::int32_t {
  Convert = 0,
  Process = 1,
  Blit = 2,
  Transition = 3,
  Blur = 4,
  Lut = 5,
  Yuv = 6,
  Copy = 7,
  Planes = 8,
  // Process without deinterlacing, sharpening, chart match and mask; the
  // second reads a frame's YUV planes.
  ProcessColour = 9,
  ProcessPlanes = 10,
  // Blur of at most kNarrowBlurTaps texels a side one pixel apart, read
  // unfiltered.
  BlurNarrow = 11,
};
constexpr int kProgCount = 12;
constexpr int kNarrowBlurTaps = 4;

int samplerCount(Prog program);
const char* fragmentShaderName(Prog program);
// Size in bytes of the program's fragment uniform block.
int fragmentBlockSize(Prog program);

// Nine doubles, row-major; affine transforms keep the bottom row (0, 0, 1).
struct Mat3 {
  std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

  double operator()(int row, int column) const { return m[row * 3 + column]; }
  double& operator()(int row, int column) { return m[row * 3 + column]; }

  static Mat3 rotate(double angle);
  Mat3 operator*(const Mat3& other) const;
};

}  // namespace brv
