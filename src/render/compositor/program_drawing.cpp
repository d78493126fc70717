// A picture placed by its input's position through the Process program, and
// a program target: the active input over opaque black. Transitions,
// overlays, fade to black and the colour processing draw here as they come.
#include <algorithm>
#include <numbers>

#include "render/compositor/compositor.h"
#include "render/compositor/program_blocks.h"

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
  ProcessBlock block;
  block.alpha = static_cast<float>(std::clamp(input.colourAdjust.alpha / 255.0, 0.0, 1.0));
  block.texel = {1.0f / std::max(pictureWidth, 1), 1.0f / std::max(pictureHeight, 1)};
  block.levels = {static_cast<float>(input.colourAdjust.blackLevel / 255.0),
                  static_cast<float>(input.colourAdjust.whiteLevel / 255.0)};
  GpuTex* textures[] = {picture, keyTexture};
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
