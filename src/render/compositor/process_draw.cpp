/*
 * Picks the cheapest GPU program that still gives a block's result and issues one draw with it.
 * The two predicates read only the block. drawProcessed first separates frames still in YUV planes
 * from RGBA pictures, then asks onlyOpacity for a short cut, and colourOnly chooses between the
 * two long RGBA programs.
 */
#include "render/compositor/process_draw.h"

#include <algorithm>

namespace brv::render {

bool onlyOpacity(const ProcessBlock& b) {
  // Stretch is neutral at 0 to 1, so a zero-filled block does not pass. Levels count as off unless
  // the second exceeds the first: 0, 0 is off, while 0, 1 is on although it changes nothing.
  const bool plainColour = b.stretch[0] == 0 && b.stretch[1] == 1 &&
                           std::all_of(b.rgbSat.begin(), b.rgbSat.end(),
                                       [](float v) { return v == 0; }) &&
                           b.rec601 == 0 && b.ccOn == 0 && !(b.levels[1] > b.levels[0]);
  const bool noKeys = b.keyOn == 0 && !(b.luma > 0) && b.keyFill == 0 && b.maskShape == 0;
  const bool plainSampling = b.mirror == 0 && b.deint == 0 && b.sharpen == 0;
  return plainColour && noKeys && plainSampling;
}

bool colourOnly(const ProcessBlock& b) {
  return b.deint == 0 && b.sharpen == 0 && b.matchOn == 0 && b.maskShape == 0;
}

void drawProcessed(Gpu& device, const Gpu::Quad& quad, const ProcessBlock& block,
                   GpuTex* picture, GpuTex* keyTexture, const std::array<GpuTex*, 2>* chroma,
                   bool blend) {
  // A block with yuv set but null `chroma` falls through to the RGBA path. `keyTexture` is not
  // read in this branch.
  if (block.yuv != 0 && chroma) {
    if (onlyOpacity(block)) {
      PlanesBlock planes;
      planes.red = block.red;
      planes.green = block.green;
      planes.blue = block.blue;
      planes.twoPlanes = block.twoPlanes;
      planes.opacity = block.alpha;
      GpuTex* textures[] = {picture, (*chroma)[0], (*chroma)[1]};
      device.draw(Prog::Planes, quad, &planes, sizeof(planes), textures, 3, blend, nullptr);
      return;
    }
    // The second chroma plane takes the key fill's sampler.
    GpuTex* textures[] = {picture, (*chroma)[1], (*chroma)[0]};
    device.draw(Prog::ProcessPlanes, quad, &block, sizeof(block), textures, 3, blend, nullptr);
    return;
  }
  if (onlyOpacity(block) && !keyTexture) {
    // Whole, it is the picture as it stands: the Copy program draws it in
    // less than half the Blit's time on a software renderer.
    if (block.alpha == 1) {
      device.draw(Prog::Copy, quad, nullptr, 0, &picture, 1, blend, nullptr);
      return;
    }
    BlitBlock blit;
    // Texel holds one over the size, so 1/1920 gives back 1920; the floor keeps a zero texel from
    // dividing by zero.
    blit.sizePx = {1 / std::max(block.texel[0], 1e-6f), 1 / std::max(block.texel[1], 1e-6f)};
    blit.opacity = block.alpha;
    device.draw(Prog::Blit, quad, &blit, sizeof(blit), &picture, 1, blend, nullptr);
    return;
  }
  // Without a key texture the picture fills that slot too, so three textures are always passed.
  GpuTex* textures[] = {picture, keyTexture ? keyTexture : picture, picture};
  device.draw(colourOnly(block) ? Prog::ProcessColour : Prog::Process, quad, &block, sizeof(block),
              textures, 3, blend, nullptr);
}

}  // namespace brv::render
