// An input's effects as the CPU does them on a picture it made: its blurs,
// colour tables and masks in their list order, the
// tables and masks read as the device reads them and kept in the form the
// CPU's rows read.
#include <algorithm>
#include <cmath>

#include "render/compositor/compositor.h"
#include "render/compositor/cube_file.h"
#include "render/compositor/effects_rgba.h"
#include "render/compositor/program_blocks.h"

namespace brv::render {

std::optional<CpuEffects> Compositor::cpuEffects(const InputState& input, int width, int height) {
  CpuEffects effects;
  for (const EffectState& effect : input.effects) {
    if (!effect.enabled) continue;
    // Confined to a crop, the effect is made over the whole picture and
    // kept in the crop's rectangle of the output's pixels, rows counted from
    // the bottom as memory holds them. Such an input is made at the
    // output's size and its smaller views scaled from that picture (only
    // blurs over the whole frame are drawn at a view's own size).
    std::optional<EffectArea> area;
    if (confines(effect.crop)) {
      if (width != width_ || height != height_) return std::nullopt;
      const EffectCrop& c = effect.crop;
      const int left = static_cast<int>(std::lround(c.x1 * width));
      const int first = static_cast<int>(std::lround((1 - c.y2) * height));
      area = EffectArea{left, left + static_cast<int>(std::lround((c.x2 - c.x1) * width)), first,
                        first + static_cast<int>(std::lround((c.y2 - c.y1) * height))};
    }
    if (effect.type == "GaussianBlur") {
      // As `blur` draws it: at the output's size over the picture or a
      // reduced copy of it, and in a view drawn at its own smaller size at
      // that size, each direction's radius scaled with it.
      const double radius = std::max(effect.strength * 64, 0.5);
      // A view taller or wider than the output may reach further than the
      // CPU's sums take: then the device draws it.
      bool reaches = true;
      const auto taps = [&reaches](double r, int reach) {
        const std::vector<double> weights = blurTapWeights(r, reach);
        reaches = reaches && weights.size() <= std::size_t(kMostBlurTaps) + 1;
        return blurTaps(weights);
      };
      CpuBlur blur;
      blur.area = area;
      if (width != width_ || height != height_) {
        blur.across = taps(radius * width / width_, 16);
        blur.down = taps(radius * height / height_, 16);
      } else {
        const BlurPlan plan = blurPlan(radius, width, height);
        blur.divisor = plan.divisor;
        blur.across = blur.down = taps(plan.radius, plan.reach);
      }
      if (!reaches) return std::nullopt;
      effects.blurs.push_back(blur);
      effects.points.emplace_back();
      continue;
    }
    // Any other is a colour table or a mask; one without a usable file is
    // left off, as the device leaves it.
    if (!effect.file || effect.file->empty()) continue;
    PixelEffect step;
    step.area = area;
    if (effect.type == "LUT") {
      step.lut = cpuLutTable(*effect.file);
      step.strength = static_cast<float>(effect.strength);
    } else {
      step.mask = cpuMaskFactors(*effect.file, width, height);
    }
    if (step.lut || step.mask) effects.points.back().push_back(std::move(step));
  }
  return effects;
}

std::shared_ptr<const LutTable> Compositor::cpuLutTable(const std::string& path) {
  const std::int64_t stamp = modificationStamp(path);
  if (const auto cached = cpuLuts_.find(path); cached != cpuLuts_.end()) {
    if (cached->second.stamp == stamp) return cached->second.table;
    cpuLuts_.erase(cached);
  }
  // Entered first: a failure is not read again until the file changes.
  CpuLutEntry& entry = cpuLuts_[path];
  entry.stamp = stamp;
  Gpu* device = gpu();
  if (!device) return nullptr;
  // Bounded as the device's texture of it is: a table it cannot hold is off.
  const CubeTable table = readCubeFile(QString::fromStdString(path), device->maxTextureSize());
  if (table.badSize || table.size == 0) return nullptr;
  entry.table = lutTableOf(table);
  return entry.table;
}

std::shared_ptr<const std::vector<std::uint16_t>> Compositor::cpuMaskFactors(
    const std::string& path, int width, int height) {
  auto found = cpuMasks_.find(path);
  // Read once per path, failures included.
  if (found == cpuMasks_.end())
    found = cpuMasks_.emplace(path, CpuMaskEntry{readMaskImage(path), {}}).first;
  CpuMaskEntry& entry = found->second;
  if (entry.image.isNull() || width <= 0 || height <= 0) return nullptr;
  auto& factors = entry.factors[{width, height}];
  if (!factors) {
    // A mask is stretched over a few sizes (the output, a view at its own);
    // a view resized through many leaves no trail of them.
    if (entry.factors.size() > 4) {
      for (auto at = entry.factors.begin(); at != entry.factors.end();)
        at = at->first == std::pair{width, height} ? std::next(at) : entry.factors.erase(at);
    }
    factors =
        std::make_shared<const std::vector<std::uint16_t>>(maskFactors(entry.image, width, height));
  }
  return factors;
}

}  // namespace brv::render
