// The Merge transition: items of the outgoing and the incoming input that
// show the same input move from their place in one to their place in the
// other; the others fade. Inputs that share nothing fade as a whole.
#include <set>

#include "render/compositor/clear_colours.h"
#include "render/compositor/compositor.h"
#include "render/compositor/input_routes.h"

namespace brv::render {

namespace {

// Draws one frame of the transition in two phases: it builds a list of steps, each holding a
// picture, a matrix and blit options, and then blits the list in order onto the target. mergeItems
// splits each input into itself plus its layers, and the pairing helpers match the two lists by
// key. renderInputWithout supplies an input's own picture with its layers left out, since those
// are drawn as separate items. lerp blends the placement and border numbers of a pair.
template <typename T>
T lerp(T a, T b, double e) {
  return static_cast<T>(a + (b - a) * e);
}

}  // namespace

std::vector<MergeItem> Compositor::mergeItems(const std::string& key) {
  std::vector<MergeItem> items;
  const InputState* input = inputOf(key);
  if (!input) return items;
  MergeItem self;
  self.key = key;
  self.matrix = rectMatrix(0, 0, width_, height_);
  self.pixelSize = {static_cast<float>(width_), static_cast<float>(height_)};
  self.main = true;
  items.push_back(std::move(self));
  // A flattened input stays a single item; merge() then leaves no layers out of its picture, so
  // they travel inside it.
  if (input->flattenLayers) return items;
  for (const LayerState& layer : input->layers) {
    // A layer showing the input itself is skipped, as the full-frame item at the front already
    // stands for that key.
    if (!layer.enabled || !layer.input || *layer.input == key) continue;
    const Placement placement = positionMatrix(layer.position, width_, height_, layer.cropping);
    MergeItem item;
    item.key = *layer.input;
    item.matrix = placement.matrix;
    item.uv = placement.uv;
    item.pixelSize = {placement.drawnWidth, placement.drawnHeight};
    item.borderThickness = static_cast<float>(layer.border.thickness);
    item.borderRadius = static_cast<float>(layer.border.radius);
    item.borderColour = layer.border.colour;
    items.push_back(std::move(item));
  }
  return items;
}

GpuTex* Compositor::renderInputWithout(const std::string& key,
                                       const std::set<std::string>& without, bool skipSource) {
  const InputState* input = frameState_ ? inputOf(key) : nullptr;
  if (!input) return empty_.tex;
  if (skipSource || !without.empty()) {
    const InputRoute route = inputRoute(input->type);
    // `without` has no effect on these two routes: the copy is returned as renderInput gives it.
    if (route == InputRoute::ProgramCopy || route == InputRoute::PreviewCopy) {
      if (skipSource) return empty_.tex;
      GpuTex* t = renderInput(key, 0);
      return t ? t : empty_.tex;
    }
    RenderTarget* scratch = tmp();
    // When the key is reached again during its own drawing, for instance through a loop of layers,
    // a transparent picture ends the recursion.
    if (inProgress_.count(key)) {
      scratch->bind(true, kTransparent);
      return scratch->tex;
    }
    // The key has to come out again after the draw, or later calls for it would get only the
    // transparent picture.
    inProgress_.insert(key);
    drawInput(*scratch, *input, key, 0, &without, skipSource);
    inProgress_.erase(key);
    return scratch->tex;
  }
  GpuTex* t = renderInput(key, 0);
  return t ? t : empty_.tex;
}

void Compositor::merge(RenderTarget& target, const std::string& from, const std::string& to,
                       double position, bool mergeOnTop) {
  const std::vector<MergeItem> a = mergeItems(from);
  const std::vector<MergeItem> b = mergeItems(to);
  const auto partners = mergePartners(a, b);
  const bool anyPair =
      std::any_of(partners.begin(), partners.end(), [](const auto& p) { return p.has_value(); });
  if (!anyPair) {
    transition(target, renderInput(from, 0), renderInput(to, 0), effectIndex("Fade"), position);
    return;
  }
  // Pairs move by the eased value, while unpaired items fade by the plain position. At position
  // 0.25, e is 0.0625, so a pair has covered a sixteenth of its way while an unpaired incoming
  // item has opacity 0.25 and an outgoing one 0.75.
  const double e = transitionEase(position);
  // The pictures first: each draws in its own passes.
  struct Step {
    GpuTex* picture = nullptr;
    Mat3 matrix;
    BlitOpts options;
  };
  std::vector<Step> steps;
  for (const MergePair& pair : mergeDrawOrder(a, b, mergeOnTop)) {
    // A pair shows its incoming item, so the picture and the `main` flag come from B even where
    // the A partner is a layer.
    const MergeItem& shown = pair.to ? b[*pair.to] : a[*pair.from];
    Step step;
    step.matrix = shown.matrix;
    BlitOpts& o = step.options;
    o.uv = shown.uv;
    o.pixelWidth = shown.pixelSize[0];
    o.pixelHeight = shown.pixelSize[1];
    o.borderWidth = shown.borderThickness;
    o.radius = shown.borderRadius;
    o.borderColour = shown.borderColour;
    if (pair.from && pair.to) {
      const MergeItem& out = a[*pair.from];
      const MergeItem& in = b[*pair.to];
      for (std::size_t k = 0; k < 9; ++k) step.matrix.m[k] = lerp(out.matrix.m[k], in.matrix.m[k], e);
      for (std::size_t k = 0; k < 4; ++k) o.uv[k] = lerp(out.uv[k], in.uv[k], e);
      o.pixelWidth = lerp(out.pixelSize[0], in.pixelSize[0], e);
      o.pixelHeight = lerp(out.pixelSize[1], in.pixelSize[1], e);
      o.borderWidth = lerp(out.borderThickness, in.borderThickness, e);
      o.radius = lerp(out.borderRadius, in.borderRadius, e);
      // Colours are strings and are not blended; the border switches halfway.
      o.borderColour = e < 0.5 ? out.borderColour : in.borderColour;
    } else {
      o.opacity = static_cast<float>(pair.to ? position : 1 - position);
    }
    if (shown.main) {
      std::set<std::string> layers;
      if (const InputState* input = inputOf(shown.key); input && !input->flattenLayers)
        for (const LayerState& layer : input->layers)
          if (layer.input) layers.insert(*layer.input);
      step.picture = renderInputWithout(shown.key, layers, false);
    } else {
      step.picture = plainPicture(shown.key, 1, o);
      if (!step.picture) step.picture = renderInput(shown.key, 0);
    }
    if (!step.picture) continue;
    steps.push_back(std::move(step));
  }
  target.bind(true, kOpaqueBlack);
  for (const Step& step : steps) blit(step.picture, step.matrix, step.options);
}

}  // namespace brv::render
