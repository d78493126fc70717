#include "ui/inputsettings/picture_measure.h"

#include <algorithm>
#include <cmath>

#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/view_kind.h"
#include "ui/monitors/output_size.h"

namespace brv {

std::function<bool(const std::string&, SmallPicture&)>& smallPictureReader() {
  static std::function<bool(const std::string&, SmallPicture&)> reader =
      [](const std::string& key, SmallPicture& picture) {
        Compositor* compositor = monitorCompositor();
        if (!compositor) return false;
        ViewKind view;
        view.kind = ViewKind::kInput;
        view.key = key;
        Engine::get().makeCurrent();
        Compositor::Bytes bytes;
        if (!compositor->readView(view, 160, 90, bytes) || bytes.size() < 160u * 90 * 4)
          return false;
        picture.width = 160;
        picture.height = 90;
        picture.rgba = std::move(bytes);
        return true;
      };
  return reader;
}

bool hasVideo(const SmallPicture& p) {
  const std::size_t n = std::size_t(std::max(p.width, 0)) * std::max(p.height, 0);
  if (n == 0 || p.rgba.size() < n * 4) return false;
  double colour = 0, alpha = 0;
  for (std::size_t i = 0; i < n; ++i) {
    colour += p.rgba[i * 4] + p.rgba[i * 4 + 1] + p.rgba[i * 4 + 2];
    alpha += p.rgba[i * 4 + 3];
  }
  return colour / (3.0 * n) >= 4 && alpha / n >= 4;
}

std::optional<std::array<double, 3>> autoWhiteBalance(const SmallPicture& p,
                                                       const std::array<double, 3>& current) {
  double sum[3] = {0, 0, 0};
  long count = 0;
  for (int y = 0; y < p.height; y += 2)
    for (int x = 0; x < p.width; x += 2) {
      const std::uint8_t* px = p.rgba.data() + (std::size_t(y) * p.width + x) * 4;
      for (int c = 0; c < 3; ++c) sum[c] += px[c];
      ++count;
    }
  if (count == 0) return std::nullopt;
  const double avg[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
  const double grey = (avg[0] + avg[1] + avg[2]) / 3;
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c)
    out[c] = std::clamp((current[c] + 1) * grey / std::max(avg[c], 1.0) - 1, -1.0, 1.0);
  return out;
}

std::optional<std::pair<double, double>> autoStretch(const SmallPicture& p, double a, double b) {
  std::vector<double> lumas;
  const std::size_t n = std::size_t(std::max(p.width, 0)) * std::max(p.height, 0);
  lumas.reserve(n);
  for (std::size_t i = 0; i < n && i * 4 + 2 < p.rgba.size(); ++i)
    lumas.push_back(0.2126 * p.rgba[i * 4] + 0.7152 * p.rgba[i * 4 + 1] +
                    0.0722 * p.rgba[i * 4 + 2]);
  if (lumas.empty()) return std::nullopt;
  std::sort(lumas.begin(), lumas.end());
  const double low = lumas[lumas.size() / 200], high = lumas[199 * lumas.size() / 200];
  if (high - low < 8) return std::nullopt;
  return std::pair{std::round(a + low * (b - a) / 255), std::round(a + (b - a) * high / 255)};
}

}  // namespace brv
