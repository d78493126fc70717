// A picture placed by its input's position through the Process program with
// the input's colour processing, keys and mask, and the program picture of a
// mix: the active input or the running transition (one of the effects, Merge
// or a stinger with its matte), then the overlay channels, a stinger drawn
// over them and fade to black.
#include <algorithm>
#include <numbers>
#include <optional>

#include "render/compositor/clear_colours.h"
#include "render/compositor/compositor.h"
#include "render/compositor/process_block.h"
#include "render/compositor/process_draw.h"
#include "render/compositor/program_blocks.h"
#include "state/vocab/picture_tables.h"

namespace brv::render {

namespace {

constexpr int kMatteProgram = 100;

float radians(double degrees) { return static_cast<float>(degrees * std::numbers::pi / 180); }

// An entry passes without a mask, outside the mask, or where it is set.
bool passes(const std::vector<bool>* mask, int index) {
  if (!mask || index < 0 || index >= static_cast<int>(mask->size())) return true;
  return (*mask)[static_cast<std::size_t>(index)];
}

// The indices of "Merge" and "Fade", looked up once.
int mergeIndex() {
  static const int index = effectIndex("Merge");
  return index;
}
int fadeIndex() {
  static const int index = effectIndex("Fade");
  return index;
}

// How much of an overlay's picture shows while it comes in by `effect` at
// `progress`, where the transition program draws it as the picture at a part
// of its alpha (a Fade or Merge, an AlphaFade, a Cut); none for the effects
// that move, zoom or wipe it in.
std::optional<double> shownWhileComingIn(int effect, double progress) {
  static const int alphaFade = effectIndex("AlphaFade"), cut = effectIndex("Cut");
  const double t = std::clamp(progress, 0.0, 1.0);
  if (effect == fadeIndex() || effect == mergeIndex()) return t;
  if (effect == alphaFade) return t < 0.5 ? 0.0 : 2 * (t - 0.5);
  if (effect == cut) return t < 0.5 ? 0.0 : 1.0;
  return std::nullopt;
}

}  // namespace

void Compositor::process(GpuTex* picture, const InputState& input, const Placement& placement,
                         GpuTex* keyTexture, int pictureWidth, int pictureHeight, bool repeat,
                         const SourcePicture* planes, bool blend) {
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
  ProcessBlock block = processBlock(input, draw);
  if (planes && planes->yuv) {
    block.yuv = 1;
    block.red = planes->block.red;
    block.green = planes->block.green;
    block.blue = planes->block.blue;
    block.twoPlanes = planes->block.twoPlanes;
    if (planes->topDown) quad.uvRect = {quad.uvRect[0], 1 - quad.uvRect[1], quad.uvRect[2], 1 - quad.uvRect[3]};
    drawProcessed(*device, quad, block, picture, nullptr, &planes->chroma, blend);
    return;
  }
  drawProcessed(*device, quad, block, picture, keyTexture, nullptr, blend);
}

void Compositor::transition(RenderTarget& target, GpuTex* a, GpuTex* b, int effect,
                            double position) {
  // A fade between two pictures the CPU made is mixed by the CPU, and so
  // are the effects it draws along rows or columns.
  if (a && b &&
      (effect == fadeIndex() || effect == mergeIndex()
           ? fadeBetweenFromCpu(target, *a, *b, position)
           : transitionFromCpu(target, *a, *b, effect, position)))
    return;
  target.bind(true, kTransparent);
  Gpu* device = gpu();
  if (!device) return;
  Gpu::Quad quad;
  quad.matrix = rectMatrix(0, 0, width_, height_);
  TransitionBlock block;
  block.t = static_cast<float>(position);
  block.effect = effect == mergeIndex() ? fadeIndex() : effect;
  block.aspect = static_cast<float>(width_) / static_cast<float>(std::max(height_, 1));
  GpuTex* textures[] = {a ? a : empty_.tex, b ? b : empty_.tex};
  device->draw(Prog::Transition, quad, &block, sizeof(block), textures, 2, false, nullptr);
}

void Compositor::drawMatte(RenderTarget& target, GpuTex* b, GpuTex* matte, int mode) {
  RenderTarget* m = tmp();
  m->bind(true, kTransparent);
  if (Gpu* device = gpu()) {
    Gpu::Quad quad;
    quad.matrix = rectMatrix(0, 0, width_, height_);
    TransitionBlock block;
    block.effect = kMatteProgram + (mode & 3);
    block.aspect = static_cast<float>(width_) / static_cast<float>(std::max(height_, 1));
    GpuTex* textures[] = {b ? b : empty_.tex, matte ? matte : empty_.tex};
    device->draw(Prog::Transition, quad, &block, sizeof(block), textures, 2, false, nullptr);
  }
  target.bind(false, kTransparent);
  blit(m->tex, rectMatrix(0, 0, width_, height_), BlitOpts{});
}

void Compositor::drawOverBlack(RenderTarget& target, GpuTex* picture) {
  if (!picture) {
    target.bind(true, kOpaqueBlack);
    return;
  }
  // A premultiplied picture over black is its colour with full alpha:
  // written unblended over the whole target, which needs no clear. A
  // picture the CPU made this frame goes over from the CPU too, so that
  // the device neither copies it nor has it uploaded for the copy.
  if (cpuPictures_ && overBlackFromCpu(target, *picture)) return;
  target.bind(false, kOpaqueBlack);
  BlitOpts options;
  options.blend = false;
  options.source = kPaddedAlpha;
  blit(picture, rectMatrix(0, 0, width_, height_), options);
}

void Compositor::renderProgram(RenderTarget& target, const ProgramPlan& plan,
                               const std::vector<bool>* mask) {
  const Mat3 whole = rectMatrix(0, 0, width_, height_);
  const std::optional<TransitionPlan>& run = plan.transition;
  const bool stinger = run && !run->stingerInput.empty();

  // 1. The stinger part this picture shows: the first whose slot passes.
  const StingerLayerPlan* chosen = nullptr;
  const StingerLayerPlan* inUse = nullptr;
  if (stinger && !run->layers.empty()) {
    for (const StingerLayerPlan& part : run->layers)
      if (passes(mask, part.slot)) {
        chosen = &part;
        break;
      }
    inUse = chosen ? chosen : &run->layers.front();
  }
  GpuTex* stingerTexture =
      chosen && !chosen->input.empty() ? renderInput(chosen->input, 0) : nullptr;
  GpuTex* matteTexture = inUse && !inUse->matte.empty() ? renderInput(inUse->matte, 0) : nullptr;
  const bool cutReached = inUse ? inUse->reached : (run && run->cutReached);
  const bool matteOver = inUse && inUse->matteOver;
  const bool underneath = chosen ? chosen->underneath : (run && run->underneath);
  const int matteMode = inUse ? inUse->matteMode : 0;

  // 2. The composed picture.
  GpuTex* composed = nullptr;
  GpuTex* incoming = nullptr;
  bool drawnDirectly = false;
  if (run) {
    GpuTex* a = renderInput(run->from, 0);
    incoming = renderInput(run->to, 0);
    if (!a) a = empty_.tex;
    if (!incoming) incoming = empty_.tex;
    GpuTex* const b = incoming;
    // What goes over the picture under the stinger in its own target: the
    // matte under the stinger, and the stinger's picture drawn underneath
    // the overlays with any matte over it.
    const bool layered =
        stinger && (underneath ? stingerTexture || matteTexture : matteTexture && !matteOver);
    // With a matte the picture under it is the outgoing one throughout.
    GpuTex* const under = matteTexture || !cutReached ? a : b;
    if (stinger && !layered) {
      // The picture under the stinger is the input's own, shown as it is:
      // no target of its own.
      composed = under;
    } else {
      RenderTarget* t = tmp();
      if (stinger && stingerFromCpu(*t, *under, underneath ? stingerTexture : nullptr, b,
                                    matteTexture, matteMode, matteOver)) {
        // The CPU made each layer over pictures it made.
      } else if (stinger) {
        t->bind(true, kTransparent);
        blit(under, whole, BlitOpts{});
        if (matteTexture && !matteOver) drawMatte(*t, b, matteTexture, matteMode);
        if (underneath) {
          t->bind(false, kTransparent);
          if (stingerTexture) blit(stingerTexture, whole, BlitOpts{});
          if (matteTexture && matteOver) drawMatte(*t, b, matteTexture, matteMode);
        }
      } else if (run->effectIndex == mergeIndex()) {
        merge(*t, run->from, run->to, run->position, run->mergeOnTop);
      } else {
        transition(*t, a, b, run->effectIndex, run->position);
      }
      composed = t->tex;
    }
  } else if (!directActive_.empty() && plan.active == directActive_) {
    // Drawn over opaque black as it is: the same colours as drawing it over
    // transparent and that over black, since every draw blends by the
    // picture's own alpha alone.
    target.renderedFrame = frameNumber_;
    inProgress_.insert(plan.active);
    drawInput(target, *inputOf(plan.active), plan.active, 0, nullptr, false, kOpaqueBlack);
    inProgress_.erase(plan.active);
    directDrawn_ = plan.active;
    drawnDirectly = true;
  } else {
    composed = renderInput(plan.active, 0);
  }

  // 3. Over opaque black.
  target.renderedFrame = frameNumber_;
  if (!drawnDirectly) drawOverBlack(target, composed);

  // 4. The overlay channels. A plain input shown whole (a picture-in-picture,
  // or over the whole frame once it has come in) is drawn straight from its
  // source picture, without a target of its own.
  for (const OverlayPlan& overlay : plan.overlays) {
    if (!passes(mask, overlay.channel)) continue;
    const double progress = overlay.amount;
    const float alpha = static_cast<float>(std::clamp(overlay.settings.alpha / 255.0, 0.0, 1.0));
    const bool pip = overlay.settings.type == "PictureInPicture";
    BlitOpts options;
    Placement placement;
    if (pip) {
      const auto& effects = kTransitionEffects.list();
      const int count = static_cast<int>(effects.size());
      const std::string& effect =
          effects[static_cast<std::size_t>(std::clamp(overlay.effectIndex, 0, count - 1))];
      Position position = overlay.settings.pip;
      if (effect == "Zoom" || effect == "CrossZoom" || effect == "Fly" || effect == "FlyRotate")
        position.zoom *= progress;
      if (effect == "Slide" || effect == "Wipe")
        position.panX = overlay.settings.pip.panX + 2 * (1 - progress);
      float opacity = 1;
      if (effect == "Fade" || effect == "AlphaFade")
        opacity = static_cast<float>(progress);
      else if (effect == "Cut")
        opacity = progress > 0.5 ? 1.0f : 0.0f;
      placement = positionMatrix(position, width_, height_, true);
      options.opacity = opacity * alpha;
      options.uv = placement.uv;
      options.pixelWidth = placement.drawnWidth;
      options.pixelHeight = placement.drawnHeight;
      options.borderWidth = static_cast<float>(overlay.settings.border.thickness);
      options.borderColour = overlay.settings.border.colour;
      options.radius = static_cast<float>(overlay.settings.border.radius);
    } else {
      placement.matrix = whole;
      options.opacity = alpha;
    }
    // A plain YUV picture in picture (in, or coming in) over a program the
    // CPU made is drawn by the CPU as a layer is, then its edge and opacity.
    if (pip && progress > 0 && options.opacity > 0 &&
        pipFromCpu(target, overlay.input, placement, overlay.settings.pip, overlay.settings.border,
                   options.opacity))
      continue;
    GpuTex* picture = nullptr;
    // Over the whole frame of a program the CPU made, the input's picture
    // (the CPU's too, where it can make it) is blended in by the CPU, and so
    // is one fading in, at the part of its alpha the fade has reached.
    int cpuStride = 0;
    bool rendered = false;  // `picture` is the input's own target
    const std::optional<double> shown = progress >= 1
                                            ? std::optional<double>(1.0)
                                            : shownWhileComingIn(overlay.effectIndex, progress);
    if (!pip && shown && progress > 0 &&
        cpuPixels(target.tex, target.width, target.height, &cpuStride)) {
      if (!(*shown > 0)) continue;  // nothing of it shows yet
      picture = renderInput(overlay.input, 0);
      rendered = true;
      if (picture && overlayFromCpu(target, *picture, alpha, *shown)) continue;
    }
    if (!rendered && progress > 0 && (pip || progress >= 1))
      picture = plainPicture(overlay.input, 0, options);
    const bool straight = !rendered && picture != nullptr;
    if (!straight && !rendered) picture = renderInput(overlay.input, 0);
    if (!picture || !(progress > 0)) continue;
    if (pip || straight) {
      target.bind(false, kOpaqueBlack);
      blit(picture, placement.matrix, options);
      continue;
    }
    RenderTarget* t2 = tmp();
    if (progress >= 1) {
      t2->bind(true, kTransparent);
      BlitOpts copy;
      copy.blend = false;
      blit(picture, whole, copy);
    } else {
      transition(*t2, empty_.tex, picture, overlay.effectIndex, progress);
      // Coming in over a program the CPU made, by a transition the CPU drew,
      // it is blended in by the CPU.
      if (overlayFromCpu(target, *t2->tex, alpha)) continue;
    }
    target.bind(false, kOpaqueBlack);
    blit(t2->tex, whole, options);
  }

  // 5. A stinger over the overlays, and a matte over it. Over a program
  // the CPU made, pictures the CPU made are blended in by the CPU.
  if (stinger && !underneath) {
    GpuTex* const overMatte = matteOver ? matteTexture : nullptr;
    if ((stingerTexture || overMatte) && !stingerFromCpu(target, *target.tex, stingerTexture,
                                                         incoming, overMatte, matteMode, true)) {
      if (!stingerTexture || !overlayFromCpu(target, *stingerTexture, 1)) {
        target.bind(false, kOpaqueBlack);
        if (stingerTexture) blit(stingerTexture, whole, BlitOpts{});
      }
      if (overMatte) drawMatte(target, incoming, overMatte, matteMode);
    }
  }

  // 6. Fade to black.
  if (plan.ftbLevel > 0) {
    if (fadeFromCpu(target, std::min(plan.ftbLevel, 1.0))) return;
    target.bind(false, kOpaqueBlack);
    fill(whole, {0, 0, 0, static_cast<float>(std::min(plan.ftbLevel, 1.0))});
  }
}

}  // namespace brv::render
