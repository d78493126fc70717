// A picture placed by its input's position through the Process program with
// the input's colour processing, keys and mask, and a program target: the
// active input over opaque black. Transitions, overlays and fade to black
// draw here as they come.
#include <algorithm>
#include <numbers>

#include "render/compositor/compositor.h"
#include "render/compositor/process_block.h"

namespace brv::render {

namespace {

float radians(double degrees) { return static_cast<float>(degrees * std::numbers::pi / 180); }

}  // namespace

void Compositor::process(GpuTex* picture, const InputState& input, const Placement& placement,
                         GpuTex* keyTexture, int pictureWidth, int pictureHeight, bool repeat) {
  Gpu* device = gpu();
  if (!device || !picture) return;
  Gpu::Quad quad;
  quad.matrix = placement.matrix;
  quad.uvRect = placement.uv;
  quad.tilt = {radians(input.positionMain.rotateX), radians(input.positionMain.rotateY)};
  ProcessDraw draw;
  draw.crop = placement.uv;
  draw.keyTexture = keyTexture != nullptr;
  draw.width = pictureWidth;
  draw.height = pictureHeight;
  draw.repeat = repeat;
  draw.deintCamera = &deintCamera_;
  draw.deintVideo = &deintVideo_;
  const ProcessBlock block = processBlock(input, draw);
  GpuTex* textures[] = {picture, keyTexture ? keyTexture : picture};
  device->draw(Prog::Process, quad, &block, sizeof(block), textures, 2, true, nullptr);
}

void Compositor::renderProgram(RenderTarget& target, const ProgramPlan& plan,
                               const std::vector<bool>* layers) {
  GpuTex* active = renderInput(plan.active, 0);
  target.bind(true, {0, 0, 0, 1});
  target.renderedFrame = frameNumber_;
  if (active) blit(active, rectMatrix(0, 0, width_, height_), BlitOpts{});
}

}  // namespace brv::render
