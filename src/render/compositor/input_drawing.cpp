// One input drawn at the output size, once per frame: underlay, the source
// picture fitted, placed and processed, its effects, and its layers (other inputs) on top, with the
// recursion guard, the short cuts of inputs that show other pictures, the
// per-input frame delay and the full-frame and source-only variants.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/sources/video_frame.h"
#include "render/compositor/clear_colours.h"
#include "render/compositor/compositor.h"
#include "render/compositor/input_routes.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/process_block.h"
#include "render/compositor/process_draw.h"
#include "render/compositor/processed_rgba.h"

namespace brv::render {

namespace {

constexpr int kMaxDepth = 7;
constexpr double kMaxFrameDelay = 60;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

FrameMark frameMarkOf(const SourceSnap& snap) { return {snap.feedSerial, snap.generation}; }

}  // namespace

const InputState* Compositor::inputOf(const std::string& key) const {
  if (!frameState_) return nullptr;
  const auto at = frameState_->index.find(key);
  if (at == frameState_->index.end() || at->second >= frameState_->inputs.size()) return nullptr;
  return &frameState_->inputs[at->second];
}

RenderTarget& Compositor::targetIn(std::map<std::string, RenderTarget>& map,
                                   const std::string& key) {
  RenderTarget& t = map[key];
  if (!t.tex) t.create(width_, height_, TexFormat::RGBA8);
  return t;
}

const SourceSnap* Compositor::source(const std::string& key) const {
  if (!frameState_) return nullptr;
  if (!refreshedSnaps_.empty())
    if (const auto r = refreshedSnaps_.find(key); r != refreshedSnaps_.end()) return &r->second;
  const auto s = frameState_->sources.find(key);
  return s == frameState_->sources.end() ? nullptr : &s->second;
}

SourceConversion* Compositor::sourceTexture(const std::string& sourceKey, const SourceSnap& snap,
                                            bool premultiplied) {
  Gpu* device = gpu();
  if (!device || !snap.frame || snap.frame->width <= 0 || snap.frame->height <= 0) return nullptr;
  SourceConversion& c = conversions_[sourceKey];
  if (!c.update(*device, snap.frame, frameMarkOf(snap), snap.paused, premultiplied,
                convertYuvRange_))
    return nullptr;
  return &c;
}

bool Compositor::repeatOf(const std::string& sourceKey, const SourceSnap& snap) {
  RepeatMark& mark = repeats_[sourceKey];
  if (mark.picture == frameMarkOf(snap) && mark.firstFrame != 0)
    return mark.firstFrame < frameNumber_;
  mark.picture = frameMarkOf(snap);
  mark.firstFrame = frameNumber_;
  return false;
}

GpuTex* Compositor::renderInput(const std::string& key, int depth) {
  if (key.empty()) return nullptr;
  const InputState* input = inputOf(key);
  if (!input) return nullptr;
  switch (inputRoute(input->type)) {
    case InputRoute::ProgramCopy:
      return programCopy_.renderedFrame == kLeftUndrawn ? nullptr : programCopy_.tex;
    case InputRoute::PreviewCopy:
      return previewCopy_.tex;
    case InputRoute::MixProgram: {
      const std::string& mixKey = input->virtualOf.empty() ? key : input->virtualOf;
      const auto mix = mixPrograms_.find(mixKey);
      if (mix != mixPrograms_.end() && mix->second.tex && plainMixInput(*input))
        return mix->second.tex;
      break;
    }
    case InputRoute::Source:
      break;
  }
  const auto found = inputTargets_.find(key);
  if (found != inputTargets_.end() && found->second.tex && holdsCurrent(found->second)) {
    const auto d = delayed_.find(key);
    return d != delayed_.end() ? d->second : found->second.tex;
  }
  // Inputs inside each other stop here and show what they showed before.
  if (inProgress_.count(key) || depth >= kMaxDepth)
    return found != inputTargets_.end() ? found->second.tex : nullptr;

  inProgress_.insert(key);
  RenderTarget& target = targetIn(inputTargets_, key);
  target.renderedFrame = frameNumber_;
  drawInput(target, *input, key, depth, nullptr, false);
  inProgress_.erase(key);
  if (key == directDrawn_) {
    directRefused_ = key;
    directReadFrame_ = frameNumber_;
  }
  if (key == previewDrawn_) previewRefused_ = key;

  if (input->frameDelay > 0) {
    const int frames = static_cast<int>(std::min(input->frameDelay, kMaxFrameDelay));
    const SourceSnap* own = source(input->virtualOf.empty() ? key : input->virtualOf);
    GpuTex* delayedPicture = frameDelay(key, target, frames, own ? own->feedSerial : 0);
    delayed_[key] = delayedPicture;
    return delayedPicture;
  }
  delayed_.erase(key);
  return target.tex;
}

void Compositor::drawInput(RenderTarget& target, const InputState& input, const std::string& key,
                           int depth, const std::set<std::string>* without, bool skipSource,
                           const std::array<float, 4>& clear) {
  // 1. The picture: a YUV frame's own planes, drawn as they are when only
  // its opacity changes them or read by the processing, else the converted
  // picture.
  GpuTex* picture = nullptr;
  SourcePicture planes;
  bool plainPlanes = false;  // drawn by the Planes program, else processed from them
  int pw = 0, ph = 0;
  bool repeat = false;
  bool opaquePicture = false;  // opaque everywhere, whatever the clear
  const bool outputSized = inputRoute(input.type) == InputRoute::MixProgram;
  if (!skipSource) {
    const std::string& sourceKey = input.virtualOf.empty() ? key : input.virtualOf;
    if (input.type == "VideoDelay") {
      picture = delayTexture(input, depth, &pw, &ph, &opaquePicture);
      if (delayFromCpu(target, input, key, pw, ph, opaquePicture, clear)) {
        drawLayers(target, input, key, depth, without);
        return;
      }
    } else if (outputSized) {
      const auto mix = mixPrograms_.find(sourceKey);
      if (mix != mixPrograms_.end() && mix->second.tex) {
        picture = mix->second.tex;
        pw = width_;
        ph = height_;
      }
    } else if (const SourceSnap* snap = source(key)) {
      const bool keyFill = input.colourKey.keyFillInput && *input.colourKey.keyFillInput != key;
      if (Gpu* device = gpu(); device && snap->frame && !keyFill && !input.flattenLayers) {
        const VideoFrame& f = *snap->frame;
        plainPlanes = plainProcessing(input, f.width, f.height);
        // A frame filling the target pixel for pixel with nothing under it
        // and only colour stages in its processing goes into the target from
        // the CPU: converted, processed and, where it can, blurred there.
        const bool underneath = frameState_ && frameState_->views.count(key);
        const bool clearBlack =
            clear[0] == 0 && clear[1] == 0 && clear[2] == 0 && (clear[3] == 0 || clear[3] == 1);
        if (cpuPictures_ && !underneath && clearBlack && !input.colourKey.keyFillInput &&
            f.width == target.width && f.height == target.height && target.width == width_ &&
            target.height == height_ && input.positionMain == Position{} &&
            planesToRgbaHandles(f)) {
          const ProcessBlock block = sourceBlock(input, f.width, f.height);
          const FitBox fit = fitRect(f.width, f.height, input.aspect);
          if (cpuProcesses(block) && std::abs(fit.width - width_) < 1e-3 &&
              std::abs(fit.height - height_) < 1e-3) {
            // Effects the CPU does not draw follow on the device, over the
            // picture put in over transparent as below.
            const std::optional<CpuEffects> effects =
                cpuEffects(input, target.width, target.height);
            const bool overBlack = clear[3] == 1 && effects;
            const bool unchanged = onlyOpacity(block) && block.alpha == 1;
            // The layers go over the effects: with the CPU's effects they
            // can be drawn there too.
            std::vector<CpuCell> layers;
            const bool layersOnCpu = effects && cpuLayers(input, key, depth, without, target.width,
                                                          target.height, layers);
            if (fillFromCpu(target, f, input, unchanged ? nullptr : &block,
                            effects ? *effects : CpuEffects{}, overBlack, layers)) {
              if (!effects) applyEffects(target, input, clear[3] == 1);
              if (!layersOnCpu) drawLayers(target, input, key, depth, without);
              return;
            }
          }
        }
        // A plain frame over its whole target, drawn by the CPU: a YUV
        // frame shown at another size than its own (a thumbnail, a monitor,
        // a smaller camera on the program) scaled and converted, or of
        // another aspect between bars of the target's clear; a
        // premultiplied RGBA or BGRA picture (a still, a colour, a page, a
        // screen) scaled as a copy of it draws it, over opaque black when
        // the target is cleared so; then its effects. With effects the
        // picture goes in over transparent, as below.
        const FitBox fit = fitRect(f.width, f.height, input.aspect);
        const bool fillsWhole =
            std::abs(fit.width - width_) < 1e-3 && std::abs(fit.height - height_) < 1e-3;
        const bool yuvScaled =
            (target.width < width_ || target.height < height_ || f.width != target.width ||
             f.height != target.height || !fillsWhole) &&
            planesToRgbaHandles(f);
        // A straight RGBA or BGRA one (a clip with alpha, a stinger) too,
        // premultiplied on the way (before it is scaled), unless its input
        // takes it as premultiplied already or it is opaque.
        const bool straightRgba = (f.format == PixFmt::Rgba || f.format == PixFmt::Bgra) &&
                                  !f.opaque && !input.colourAdjust.premultiplied;
        const bool packedRgba = f.format == PixFmt::RgbaPremultiplied ||
                                f.format == PixFmt::BgraPremultiplied || f.format == PixFmt::Rgba ||
                                f.format == PixFmt::Bgra;
        const bool withEffects = std::any_of(input.effects.begin(), input.effects.end(),
                                             [](auto& e) { return e.enabled; });
        std::optional<CpuEffects> effects;
        if (cpuPictures_ && !underneath && clearBlack && plainPlanes &&
            !input.colourKey.keyFillInput && (yuvScaled || packedRgba) &&
            input.positionMain == Position{} &&
            (!withEffects || (effects = cpuEffects(input, target.width, target.height)))) {
          if (!effects) effects.emplace();
          const ProcessBlock block = sourceBlock(input, f.width, f.height);
          const Placement boxed = positionMatrix(Position{}, fit.width, fit.height, true);
          std::vector<CpuCell> layers;
          if (onlyOpacity(block) && block.alpha == 1 &&
              (fillsWhole || (yuvScaled && boxed.uv == std::array<float, 4>{0, 0, 1, 1}))) {
            const bool layersOnCpu =
                cpuLayers(input, key, depth, without, target.width, target.height, layers);
            const bool overBlack = clear[3] == 1 && !withEffects;
            if (yuvScaled
                    ? fillScaledFromCpu(target, f, input, layers, fillsWhole ? nullptr : &boxed,
                                        overBlack, *effects, clear[3] == 1)
                    : rgbaFillFromCpu(target, f, overBlack || f.opaque, layers, straightRgba,
                                      *effects, clear[3] == 1)) {
              if (!layersOnCpu) drawLayers(target, input, key, depth, without);
              return;
            }
          }
        }
        // Such a picture placed by its position (zoomed, panned, cropped,
        // turned or tilted) at its opacity, the rest of the target its
        // clear, by the CPU as well.
        if (cpuPictures_ && !underneath && clearBlack && plainPlanes && !withEffects &&
            !input.colourKey.keyFillInput && !(input.positionMain == Position{})) {
          std::vector<CpuCell> layers;
          const bool layersOnCpu =
              cpuLayers(input, key, depth, without, target.width, target.height, layers);
          if (positionedFromCpu(target, f, input, fit, processAlpha(input, f.width, f.height),
                                clear[3] == 1, layers)) {
            if (!layersOnCpu) drawLayers(target, input, key, depth, without);
            return;
          }
        }
        if (plainPlanes || processesPlanes(input, f.width, f.height))
          planes = conversions_[sourceKey].plane(*device, snap->frame, frameMarkOf(*snap),
                                                 snap->paused, input.colourAdjust.premultiplied,
                                                 convertYuvRange_, true);
      }
      // A plain picture whose one plane a Blit reads as the conversion would
      // make it (premultiplied RGBA, such as a page's) is drawn from that
      // plane: a new picture costs its upload, not a pass at its full size.
      const bool plainPlane =
          plainPlanes && planes.texture && !planes.yuv && (planes.sampling & kStraightAlpha) == 0;
      if (!planes.yuv && !plainPlane) planes = {};
      if (planes.texture) {
        picture = planes.texture;
        pw = snap->frame->width;
        ph = snap->frame->height;
      } else if (SourceConversion* c =
                     sourceTexture(sourceKey, *snap, input.colourAdjust.premultiplied)) {
        picture = c->texture();
        pw = c->converted().width;
        ph = c->converted().height;
      }
      repeat = repeatOf(sourceKey, *snap);
    }
  }
  // 2. Underlay.
  GpuTex* underlay = nullptr;
  if (frameState_)
    if (const auto v = frameState_->views.find(key); v != frameState_->views.end())
      underlay = underlayTexture(v->second, key, depth);
  // 3. Key fill.
  GpuTex* keyTexture = nullptr;
  if (const auto& fillKey = input.colourKey.keyFillInput; fillKey && *fillKey != key)
    if (const InputState* fill = inputOf(*fillKey)) keyTexture = renderInput(fill->key, depth + 1);
  // 4. Flatten.
  const bool flatten =
      input.flattenLayers && std::any_of(input.layers.begin(), input.layers.end(), [&](auto& l) {
        return l.enabled && l.input && *l.input != key;
      });
  // 5. Picture size.
  const FitBox box = outputSized ? FitBox{double(width_), double(height_), 0, 0}
                                 : fitRect(pw, ph, input.aspect);

  if (flatten) {
    RenderTarget* scratch = tmp();
    scratch->bind(true, kTransparent);
    drawUnderlay(underlay);
    if (picture) {
      const Placement whole = positionMatrix(Position{}, box.width, box.height, true);
      BlitOpts options;
      options.uv = whole.uv;
      blit(picture, whole.matrix, options);
    }
    drawLayers(*scratch, input, key, depth, without);
    target.bind(true, kTransparent);
    process(scratch->tex, input, positionMatrix(input.positionMain, width_, height_, true),
            keyTexture, width_, height_, false);
    applyEffects(target, input);
    return;
  }
  // Drawn straight over opaque black with blurs: the picture goes in over
  // transparent, as into its own target, and the blur's last pass puts it
  // over black (the blur of a picture over black is the blurred picture
  // over black), instead of a pass more to copy it there.
  const bool blurOverBlack =
      picture && clear[3] == 1 &&
      std::any_of(input.effects.begin(), input.effects.end(), [](auto& e) { return e.enabled; });
  const std::array<float, 4> pictureClear = blurOverBlack ? kTransparent : clear;
  if (planes.texture && plainPlanes) {
    const Placement placed = positionMatrix(input.positionMain, box.width, box.height, true);
    BlitOpts options;
    options.uv = placed.uv;
    if (planes.topDown) options.uv = {options.uv[0], 1 - options.uv[1], options.uv[2], 1 - options.uv[3]};
    options.tilt = {static_cast<float>(radians(input.positionMain.rotateX)),
                    static_cast<float>(radians(input.positionMain.rotateY))};
    options.opacity = processAlpha(input, pw, ph);
    options.yuv = planes.yuv;
    options.source = planes.sampling;
    options.chroma = planes.chroma;
    options.planes = planes.block;
    // An opaque picture over the whole target hides whatever it held, and
    // one with transparency over a transparent clear gives its own pixels:
    // then neither a clear nor blending.
    const bool opaque = planes.yuv || (planes.sampling & kPaddedAlpha) != 0;
    const bool whole = !underlay && options.opacity == 1 && input.positionMain == Position{} &&
                       (opaque || pictureClear == kTransparent) &&
                       std::abs(box.width - width_) < 1e-3 && std::abs(box.height - height_) < 1e-3;
    options.blend = !whole;
    target.bind(!whole, pictureClear);
    drawUnderlay(underlay);
    blit(picture, placed.matrix, options);
    applyEffects(target, input, blurOverBlack);
  } else {
    // A picture over the whole cleared target, blended, gives what it gives
    // drawn alone, and so does one that stays opaque everywhere over any
    // clear: then neither a clear nor blending.
    const bool staysOpaque = opaquePicture && !keyTexture && plainProcessing(input, pw, ph) &&
                             processAlpha(input, pw, ph) == 1;
    const bool whole = picture && !underlay && (pictureClear == kTransparent || staysOpaque) &&
                       input.positionMain == Position{} && std::abs(box.width - width_) < 1e-3 &&
                       std::abs(box.height - height_) < 1e-3;
    target.bind(!whole, pictureClear);
    drawUnderlay(underlay);
    if (picture) {
      process(picture, input, positionMatrix(input.positionMain, box.width, box.height, true),
              keyTexture, pw, ph, repeat, planes.yuv ? &planes : nullptr, !whole);
      applyEffects(target, input, blurOverBlack);
    }
  }
  drawLayers(target, input, key, depth, without);
}

void Compositor::drawLayers(RenderTarget& target, const InputState& input, const std::string& key,
                            int depth, const std::set<std::string>* without) {
  for (const LayerState& layer : input.layers) {
    if (!layer.enabled || !layer.input || *layer.input == key) continue;
    if (without && without->count(*layer.input)) continue;
    const Placement placed = positionMatrix(layer.position, width_, height_, layer.cropping);
    BlitOpts options;
    options.uv = placed.uv;
    options.pixelWidth = placed.drawnWidth;
    options.pixelHeight = placed.drawnHeight;
    options.borderWidth = static_cast<float>(layer.border.thickness);
    options.borderColour = layer.border.colour;
    options.radius = static_cast<float>(layer.border.radius);
    options.tilt = {static_cast<float>(radians(layer.position.rotateX)),
                    static_cast<float>(radians(layer.position.rotateY))};
    GpuTex* t = plainPicture(*layer.input, depth + 1, options);
    if (!t) t = renderInput(*layer.input, depth + 1);
    if (!t) continue;
    target.bind(false, kTransparent);
    blit(t, placed.matrix, options);
  }
}

const SourceSnap* Compositor::plainSource(const std::string& key, int depth, float* alpha) {
  // Only an input that is its source picture over the whole frame and
  // nothing else: its own target would hold just that picture.
  const InputState* input = inputOf(key);
  if (!input || inputRoute(input->type) != InputRoute::Source || input->type == "VideoDelay")
    return nullptr;
  if (input->frameDelay > 0 || !(input->positionMain == Position{}) || input->flattenLayers ||
      inProgress_.count(key) || depth >= kMaxDepth)
    return nullptr;
  if (input->colourKey.keyFillInput && *input->colourKey.keyFillInput != key) return nullptr;
  if (std::any_of(input->effects.begin(), input->effects.end(), [](auto& e) { return e.enabled; }))
    return nullptr;
  if (std::any_of(input->layers.begin(), input->layers.end(),
                  [&](auto& l) { return l.enabled && l.input && *l.input != key; }))
    return nullptr;
  if (frameState_->views.count(key)) return nullptr;
  const SourceSnap* snap = source(key);
  if (!snap || !snap->frame) return nullptr;
  const int w = snap->frame->width, h = snap->frame->height;
  const FitBox box = fitRect(w, h, input->aspect);
  if (std::abs(box.width - width_) > 1e-3 || std::abs(box.height - height_) > 1e-3) return nullptr;
  ProcessDraw draw;
  draw.width = w;
  draw.height = h;
  draw.deintCamera = &deintCamera_;
  draw.deintVideo = &deintVideo_;
  const ProcessBlock block = processBlock(*input, draw);
  if (!onlyOpacity(block)) return nullptr;
  *alpha = block.alpha;
  return snap;
}

bool Compositor::plainYuvForCpu(const std::string& key, PlanesBlock& block, int depth) {
  float alpha = 0;
  const SourceSnap* snap = plainSource(key, depth, &alpha);
  if (!snap || alpha != 1 || !planesToRgbaHandles(*snap->frame)) return false;
  const VideoFrame& f = *snap->frame;
  if (f.pixelBuffer || f.cudaContext) return false;
  const bool premultiplied = inputOf(key)->colourAdjust.premultiplied;
  const int format = programFormat(f.format, premultiplied, f.opaque);
  if (!planesFormat(format)) return false;
  block = planesBlock(SourceConversion::convertBlock(f, premultiplied, convertYuvRange_), format);
  return true;
}

GpuTex* Compositor::plainPicture(const std::string& key, int depth, BlitOpts& options) {
  float alpha = 0;
  const SourceSnap* snap = plainSource(key, depth, &alpha);
  // A border lies over the picture after its opacity, so it can only share
  // the draw at full opacity.
  if (!snap || (alpha != 1 && options.borderWidth > 0)) return nullptr;
  const InputState* input = inputOf(key);
  const std::string& sourceKey = input->virtualOf.empty() ? key : input->virtualOf;
  // The Planes program draws neither a border nor a rounded edge.
  const bool yuv = !(options.borderWidth > 0) && !(options.radius > 0);
  SourcePicture picture;
  if (Gpu* device = gpu())
    picture =
        conversions_[sourceKey].plane(*device, snap->frame, frameMarkOf(*snap), snap->paused,
                                      input->colourAdjust.premultiplied, convertYuvRange_, yuv);
  if (!picture.texture) {
    SourceConversion* c = sourceTexture(sourceKey, *snap, input->colourAdjust.premultiplied);
    if (!c) return nullptr;
    picture = {c->texture(), 0, false};
  }
  options.opacity *= alpha;
  options.source = picture.sampling;
  options.yuv = picture.yuv;
  options.chroma = picture.chroma;
  options.planes = picture.block;
  // Rows stored top first: the texture rectangle upside down.
  if (picture.topDown)
    options.uv = {options.uv[0], 1 - options.uv[1], options.uv[2], 1 - options.uv[3]};
  return picture.texture;
}

ProcessBlock Compositor::sourceBlock(const InputState& input, int width, int height) const {
  ProcessDraw draw;
  draw.width = width;
  draw.height = height;
  draw.deintCamera = &deintCamera_;
  draw.deintVideo = &deintVideo_;
  return processBlock(input, draw);
}

bool Compositor::plainProcessing(const InputState& input, int width, int height) const {
  return onlyOpacity(sourceBlock(input, width, height));
}

bool Compositor::processesPlanes(const InputState& input, int width, int height) const {
  return !input.colourKey.keyFillInput && colourOnly(sourceBlock(input, width, height));
}

float Compositor::processAlpha(const InputState& input, int width, int height) const {
  return sourceBlock(input, width, height).alpha;
}

void Compositor::drawUnderlay(GpuTex* texture) {
  if (texture) blit(texture, rectMatrix(0, 0, width_, height_), BlitOpts{});
}

GpuTex* Compositor::underlayTexture(const ViewKind& view, const std::string& key, int depth) {
  switch (view.kind) {
    case ViewKind::kPreview:
      return previewCopy_.tex;
    case ViewKind::kOutput:
    case ViewKind::kLayers:
      return programCopy_.renderedFrame == kLeftUndrawn ? nullptr : programCopy_.tex;
    case ViewKind::kInput:
      return view.key == key ? nullptr : renderInput(view.key, depth + 1);
    case ViewKind::kMixPreview:
      return mixPreviewView(view.key);
    default:
      return peekTexture(view);
  }
}

GpuTex* Compositor::drawVariant(std::map<std::string, RenderTarget>& targets,
                                const std::string& key, InputState&& copy) {
  RenderTarget& target = targetIn(targets, key);
  if (holdsCurrent(target)) return target.tex;
  target.renderedFrame = frameNumber_;
  drawInput(target, copy, key, 1, nullptr, false);
  return target.tex;
}

GpuTex* Compositor::renderInputFullFrame(const std::string& key) {
  const InputState* input = inputOf(key);
  if (!input) return nullptr;
  const InputRoute route = inputRoute(input->type);
  if (route == InputRoute::ProgramCopy || route == InputRoute::PreviewCopy)
    return renderInput(key, 0);
  InputState copy = *input;
  Position& p = copy.positionMain;
  p.zoom = p.zoomX = p.zoomY = 1;
  p.panX = p.panY = 0;
  return drawVariant(fullFrameTargets_, key, std::move(copy));
}

GpuTex* Compositor::renderInputSource(const std::string& key) {
  const InputState* input = inputOf(key);
  if (!input) return nullptr;
  const InputRoute route = inputRoute(input->type);
  if (route == InputRoute::ProgramCopy || route == InputRoute::PreviewCopy)
    return renderInput(key, 0);
  InputState copy = *input;
  copy.positionMain = Position{};
  copy.colourCorrection.on = false;
  copy.colourKey = ColourKey{};
  copy.mask = MaskState{};
  copy.effects.clear();
  copy.layers.clear();
  copy.flattenLayers = false;
  copy.colourAdjust.alpha = 255;
  return drawVariant(sourceOnlyTargets_, key, std::move(copy));
}

}  // namespace brv::render
