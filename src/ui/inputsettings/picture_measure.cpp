/*
 * Reads a small RGBA picture of an input and reduces it to correction values. The read goes
 * through one replaceable function, while the analysis functions work on the pixel buffer alone
 * and share no state. hasVideo is a separate test for the caller to make, because an all-black
 * picture still yields white balance numbers.
 */
#include "ui/inputsettings/picture_measure.h"

#include <algorithm>
#include <cmath>

#include <QColor>

#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/view_kind.h"
#include "ui/monitors/output_size.h"

namespace brv {

// Hands out a reference to one static slot, so a caller can both call the reader and assign a new
// one.
std::function<bool(const std::string&, SmallPicture&)>& smallPictureReader() {
  static std::function<bool(const std::string&, SmallPicture&)> reader =
      [](const std::string&, SmallPicture&) { return false; };
  return reader;
}

void installSmallPictureReader(Engine* engine) {
  if (!engine) {
    smallPictureReader() = [](const std::string&, SmallPicture&) { return false; };
    return;
  }
  // The lambda keeps the raw engine pointer, so the reader has to be taken away with a null engine
  // before that engine is destroyed. The compositor is looked up on each read instead.
  smallPictureReader() = [engine](const std::string& key, SmallPicture& picture) {
    Compositor* compositor = monitorCompositor();
    if (!compositor) return false;
    ViewKind view;
    view.kind = ViewKind::kInput;
    view.key = key;
    engine->makeCurrent();
    Compositor::Bytes bytes;
    if (!compositor->readView(view, 160, 90, bytes) || bytes.size() < 160u * 90 * 4) return false;
    picture.width = 160;
    picture.height = 90;
    picture.rgba = std::move(bytes);
    return true;
  };
}

bool hasVideo(const SmallPicture& p) {
  // Negative sizes count as 0; cast straight to size_t they would become huge.
  const std::size_t n = std::size_t(std::max(p.width, 0)) * std::max(p.height, 0);
  if (n == 0 || p.rgba.size() < n * 4) return false;
  double colour = 0, alpha = 0;
  for (std::size_t i = 0; i < n; ++i) {
    colour += p.rgba[i * 4] + p.rgba[i * 4 + 1] + p.rgba[i * 4 + 2];
    alpha += p.rgba[i * 4 + 3];
  }
  return colour / (3.0 * n) >= 4 && alpha / n >= 4;
}

// Needs rgba to hold width * height * 4 bytes, the size hasVideo tests for.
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
  // An adjustment a acts as the factor a + 1. With averages 100, 120, 140 and current values of 0,
  // grey is 120 and the results are 0.2, 0 and about -0.143. The floor of 1 avoids dividing by
  // zero for an absent channel.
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
  // For 14400 pixels these are the sorted entries 72 and 14328.
  const double low = lumas[lumas.size() / 200], high = lumas[199 * lumas.size() / 200];
  if (high - low < 8) return std::nullopt;
  // With a = 16 and b = 235, lumas 51 and 204 become 60 and 191.
  return std::pair{std::round(a + low * (b - a) / 255), std::round(a + (b - a) * high / 255)};
}

double round3(double x) { return std::round(x * 1000.0) / 1000.0; }

std::optional<std::string> dominantKeyColour(const SmallPicture& p) {
  struct Bin {
    long count = 0;
    long sum[3] = {0, 0, 0};
  };
  Bin bins[36];
  const std::size_t n = std::size_t(std::max(p.width, 0)) * std::max(p.height, 0);
  for (std::size_t i = 0; i < n && i * 4 + 3 < p.rgba.size(); ++i) {
    const std::uint8_t* px = p.rgba.data() + i * 4;
    float h = 0, s = 0, v = 0;
    QColor(px[0], px[1], px[2]).getHsvF(&h, &s, &v);
    // Qt reports a hue of -1 for greys, which would give a negative bin index.
    if (s < 0.3f || v < 0.15f || h < 0) continue;
    // The modulo folds a hue of exactly 1.0 back onto bin 0.
    Bin& b = bins[int(h * 36) % 36];
    ++b.count;
    for (int c = 0; c < 3; ++c) b.sum[c] += px[c];
  }
  int best = -1;
  long bestScore = 0;
  for (int b = 0; b < 36; ++b) {
    // Hue is a circle, so bins 0 and 35 are neighbours; adding 35 steps back one without going
    // negative. Counts of 10, 30, 10 score 80 for the middle bin.
    const long score = bins[(b + 35) % 36].count + 2 * bins[b].count + bins[(b + 1) % 36].count;
    if (score > bestScore) {
      best = b;
      bestScore = score;
    }
  }
  // The winner's own count is tested, not its score, which also keeps the divisions below away
  // from zero.
  if (best < 0 || bins[best].count < 21) return std::nullopt;
  const Bin& b = bins[best];
  const QColor colour(int(b.sum[0] / b.count), int(b.sum[1] / b.count), int(b.sum[2] / b.count));
  return colour.name().toUpper().toStdString();
}

std::optional<LevelsCorrection> autoLevels(const SmallPicture& p, const std::array<double, 3>& lift,
                                           double liftY, const std::array<double, 3>& gain,
                                           double gainY) {
  std::vector<double> samples[3];
  for (int y = 0; y < p.height; y += 2)
    for (int x = 0; x < p.width; x += 2) {
      const std::size_t at = (std::size_t(y) * p.width + x) * 4;
      if (at + 2 >= p.rgba.size()) continue;
      for (int c = 0; c < 3; ++c) samples[c].push_back(p.rgba[at + c] / 255.0);
    }
  if (samples[0].empty()) return std::nullopt;
  LevelsCorrection out;
  for (int c = 0; c < 3; ++c) {
    std::vector<double>& s = samples[c];
    std::sort(s.begin(), s.end());
    const std::size_t last = s.size() - 1;
    const auto at = [&](double f) { return s[std::min(last, std::size_t(std::round(f * last)))]; };
    // The clamps keep the range at 0.35 or more, so a flat picture cannot divide by zero.
    const double lo = std::clamp(at(0.01), 0.0, 0.25), hi = std::clamp(at(0.99), 0.6, 1.0);
    const double range = hi - lo;
    const double black = lift[c] + liftY, white = gain[c] * gainY;
    // Lift 0 and gain 1 with samples 0.1 and 0.9 give a range of 0.8, a new black of -0.125 and a
    // new white of 1.125: the line through them takes 0.1 to 0 and 0.9 to 1.
    const double newBlack = (black - lo) / range;
    const double newWhite = newBlack + (white - black) / range;
    // liftY and gainY stay as they are, so their share is taken out of the channel values.
    out.lift[c] = round3(newBlack - liftY);
    out.gain[c] = round3(newWhite / (gainY == 0 ? 1.0 : gainY));
  }
  return out;
}

}  // namespace brv
