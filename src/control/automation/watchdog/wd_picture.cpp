// The Signal Monitor's look at the program picture: a 160 x 90 capture of
// the Output at most every 240 ms, its average luma and how much it changed
// since the previous one, both in percent of full scale.
#include <cmath>

#include "control/automation/automation_common.h"
#include "control/automation/watchdog/monitor.h"
#include "engine/compositor.h"
#include "engine/view_kind.h"

namespace brv::automation {

namespace {

// Reduces a small capture of the Output to two figures, luma and change, kept in the Monitor
// beside the luma array that the next comparison needs. analyseFrame drives it: it lets the
// capture go when neither the black nor the frozen check is wanted, otherwise limits the rate,
// captures, and runs the three helpers in turn. A figure of -1 means there is nothing to report.
constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;
const char* const kSlot = "automation:watchdog";

}  // namespace

// Reads four bytes a pixel, so `pixels` must hold 4 * count bytes. The weights add up to 1, which
// keeps results within 0 to 255.
std::vector<float> lumaOf(const std::uint8_t* pixels, std::size_t count) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = pixels + 4 * i;
    out[i] = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
  }
  return out;
}

double averagePercent(const std::vector<float>& luma) {
  if (luma.empty()) return -1;
  double sum = 0;
  for (const float y : luma) sum += y;
  return sum / static_cast<double>(luma.size()) / 255.0 * 100.0;
}

double changePercent(const std::vector<float>& luma, const std::vector<float>& previous) {
  // The first capture has no predecessor of equal size and yields -1.
  if (luma.empty() || previous.size() != luma.size()) return -1;
  double sum = 0;
  for (std::size_t i = 0; i < luma.size(); ++i) sum += std::abs(luma[i] - previous[i]);
  return sum / static_cast<double>(luma.size()) / 255.0 * 100.0;
}

void Monitor::analyseFrame() {
  const bool wanted = running() && checks.size() == kWdChecks &&
                      (checks[kWdBlack].enabled || checks[kWdFrozen].enabled);
  Compositor* c = compositor ? compositor() : nullptr;
  if (!wanted) {
    if (capturing) {
      if (c) c->releaseCapture(kSlot);
      capturing = false;
      luma = change = -1;
      // Without this, the first capture after a pause would be compared with a picture from before
      // it.
      prevLuma.clear();
    }
    return;
  }
  const double now = nowMs();
  if (now - lastCaptureMs < 240) return;
  // Stamped before the attempt, so a failed capture also waits out the 240 ms.
  lastCaptureMs = now;
  capturing = true;
  if (!c) return;
  ViewKind view;
  view.kind = ViewKind::kOutput;
  if (!c->capture(kSlot, view, kWidth, kHeight, CaptureFormat::Rgba, captureBuf, nullptr)) return;
  if (captureBuf.size() < kPixels * 4) return;
  std::vector<float> next = lumaOf(captureBuf.data(), kPixels);
  luma = averagePercent(next);
  change = changePercent(next, prevLuma);
  prevLuma = std::move(next);
}

}  // namespace brv::automation
