#include "render/compositor/process_draw.h"

#include <algorithm>

namespace brv::render {

bool onlyOpacity(const ProcessBlock& b) {
  const bool plainColour = b.stretch[0] == 0 && b.stretch[1] == 1 &&
                           std::all_of(b.rgbSat.begin(), b.rgbSat.end(),
                                       [](float v) { return v == 0; }) &&
                           b.rec601 == 0 && b.ccOn == 0 && !(b.levels[1] > b.levels[0]);
  const bool noKeys = b.keyOn == 0 && !(b.luma > 0) && b.keyFill == 0 && b.maskShape == 0;
  const bool plainSampling = b.mirror == 0 && b.deint == 0 && b.sharpen == 0;
  return plainColour && noKeys && plainSampling;
}

void drawProcessed(Gpu& device, const Gpu::Quad& quad, const ProcessBlock& block,
                   GpuTex* picture, GpuTex* keyTexture) {
  if (onlyOpacity(block) && !keyTexture) {
    BlitBlock blit;
    blit.sizePx = {1 / std::max(block.texel[0], 1e-6f), 1 / std::max(block.texel[1], 1e-6f)};
    blit.opacity = block.alpha;
    device.draw(Prog::Blit, quad, &blit, sizeof(blit), &picture, 1, true, nullptr);
    return;
  }
  GpuTex* textures[] = {picture, keyTexture ? keyTexture : picture};
  device.draw(Prog::Process, quad, &block, sizeof(block), textures, 2, true, nullptr);
}

}  // namespace brv::render
