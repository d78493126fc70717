#include "render/gpu/gpu.h"

namespace brv {

// Metal exists only on macOS; this platform draws through OpenGL or QRhi.
std::unique_ptr<Gpu> createMetalGpu(std::string* error) {
  if (error) *error = "Metal is not available on this platform";
  return nullptr;
}

}  // namespace brv
