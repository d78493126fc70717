// Names of the kept textures, for logs that follow a frame's passes.
#include "render/compositor/capture_slot.h"
#include "render/compositor/compositor.h"

namespace brv::render {

// Builds a fresh map from texture to name, skipping null textures. emplace keeps the first name a
// texture gets, so the order of the passes below decides which one wins if a texture turns up
// twice.
std::map<const GpuTex*, std::string> Compositor::targetNames() const {
  std::map<const GpuTex*, std::string> names;
  auto name = [&](const GpuTex* t, const std::string& what) {
    if (t) names.emplace(t, what);
  };
  name(program_.tex, "program");
  name(preview_.tex, "preview");
  name(multiview_[0].tex, "multiview1");
  name(multiview_[1].tex, "multiview2");
  name(empty_.tex, "empty");
  name(programCopy_.tex, "programCopy");
  name(previewCopy_.tex, "previewCopy");
  // These maps share one type, so a single loop names them all by prefix and key.
  const std::pair<const std::map<std::string, RenderTarget>*, const char*> maps[] = {
      {&inputTargets_, "input:"},       {&fullFrameTargets_, "fullFrame:"},
      {&sourceOnlyTargets_, "source:"}, {&mixPrograms_, "mixProgram:"},
      {&mixPreviews_, "mixPreview:"},   {&levelsViews_, "levels:"},
      {&cellTargets_, "cell:"}};
  for (const auto& [map, prefix] : maps)
    for (const auto& [key, t] : *map) name(t.tex, prefix + key);
  for (const auto& [mask, t] : layerViews_) name(t.tex, "layers:" + std::to_string(mask));
  for (std::size_t i = 0; i < scratch_.size(); ++i)
    name(scratch_[i].tex, "tmp" + std::to_string(i));
  // Blur targets are named by divisor and index, such as "blur/4/0", and the scratch ones below by
  // size, such as "blur/960x540", so the two sets stay apart.
  for (const auto& [divisor, targets] : blurTargets_)
    for (std::size_t i = 0; i < targets.size(); ++i)
      name(targets[i].tex, "blur/" + std::to_string(divisor) + "/" + std::to_string(i));
  for (const auto& [size, t] : blurScratch_)
    name(t.tex, "blur/" + std::to_string(size.first) + "x" + std::to_string(size.second));
  for (const auto& [key, ring] : delayRings_)
    for (std::size_t i = 0; i < ring.targets.size(); ++i)
      name(ring.targets[i].tex, "delay:" + key + "/" + std::to_string(i));
  for (const auto& [key, ring] : videoDelays_)
    for (std::size_t i = 0; i < ring.targets.size(); ++i)
      name(ring.targets[i].tex, "videodelay:" + key + "/" + std::to_string(i));
  for (const auto& [key, ring] : videoDelays_)
    name(ring.showTarget.tex, "videodelay:" + key + "/shown");
  {
    // The lock covers this block alone and is released before captureMutex_ is taken, so the two
    // are never held together here. All textures of one copy's ring get the same name.
    std::lock_guard lock(copiesMutex_);
    for (const auto& [key, copy] : copies_)
      for (const RenderTarget& t : copy->ring) name(t.tex, "copy:" + key);
  }
  {
    std::lock_guard lock(captureMutex_);
    for (const auto& [id, slot] : captures_) name(slot->shown.tex, "capture:" + id);
  }
  // A source can give two entries: its converted target may still exist while its own plane is the
  // one shown.
  for (const auto& [key, c] : conversions_) {
    name(c.texture(), "converted:" + key);
    name(c.shownPlane(), "frame:" + key);
  }
  return names;
}

}  // namespace brv::render
