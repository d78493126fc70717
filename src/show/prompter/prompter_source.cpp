/*
 * Draws the teleprompter picture frame by frame from the shared runtime and the input's params.
 * needsFrame parses changed params and fixes the frame's position and countdown under the
 * runtime's mutex; render then draws from those stored values, so it has to follow needsFrame. In
 * return render stores the layout's last line in the runtime, which limits the position of later
 * frames. Param changes reach the runtime through syncPrompt.
 */
#include "show/prompter/prompter_source.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "show/prompter/prompter_layout.h"
#include "show/prompter/prompter_paint.h"
#include "show/prompter/prompter_runtime.h"
#include "show/scoreboard/score_time.h"

namespace brv::prompter {

namespace {

constexpr std::size_t kMaxBands = 11;

bool isPosition(const std::string& key) { return key == "pos" || key == "posRev"; }

// Equal params apart from the stored position: that is the runtime's
// business, and a pause or a seek that writes it changes nothing visible by
// itself. Compared in place (a long script is not copied).
bool sameButPosition(const json& a, const json& b) {
  if (!a.is_object() || !b.is_object()) return a == b;
  // Counts the keys of `a` up and those of `b` down, so a key found just in `b` shows as well: two
  // shared keys and one extra in `b` give 2 - 3 = -1, not equal.
  std::size_t counted = 0;
  for (auto it = a.begin(); it != a.end(); ++it) {
    if (isPosition(it.key())) continue;
    const auto other = b.find(it.key());
    if (other == b.end() || *other != it.value()) return false;
    ++counted;
  }
  for (auto it = b.begin(); it != b.end(); ++it)
    if (!isPosition(it.key())) --counted;
  return counted == 0;
}

}  // namespace

PrompterSource::PrompterSource(const InputState& input)
    : GenSource(input), runtime(promptRt(input.key)) {
  syncPrompt(input.key, prompterParams(input));
}

PrompterSource::~PrompterSource() {
  // Comes first because the render thread uses the members released below.
  stopLoop();
  textLayer = QImage();
  bandSignature.clear();
  bands.clear();
  layout_.reset();
  lastParams = nullptr;
  runtime.reset();
}

void PrompterSource::update(double nowMs, const InputState& input) {
  GenSource::update(nowMs, input);
  prompterTick(key);
}

bool PrompterSource::needsFrame(const json& p, std::int64_t, bool changed, double t) {
  // `lastParams` is not refreshed when just the stored position differs, so `params` may hold an
  // old one; the drawn position comes from the runtime.
  if (!parsed || !sameButPosition(p, lastParams)) {
    lastParams = p;
    params = PrompterParams{};
    from_json(p, params);
    layout_.reset();
    parsed = true;
    changed = true;
  }
  // A late frame is never drawn more than 0.2 s ahead of the present.
  const double now = scoreboard::steadyMs() + 1000 * std::clamp(t - loopNow(), -0.2, 0.2);
  std::lock_guard lock(runtime->mutex);
  // While paused the countdown is zero, so the last test asks for one more frame if the previous
  // picture still showed a countdown.
  if (!runtime->playing) {
    framePos = runtime->basePos;
    frameCountdownMs = 0;
    return changed || std::fabs(framePos - drawnPos) > 1e-6 ||
           ((drawnCountdownMs > 0) != (frameCountdownMs > 0));
  }
  // Motion starts when the countdown ends: with the anchor at 1000 ms, the countdown end at 4000
  // and 60 lines per minute, the position at 6000 is 2 lines past the base. The inner max keeps
  // the clamp's bounds in order.
  const double start = std::max(runtime->anchorMs, runtime->countdownEndMs);
  framePos = now > start ? std::clamp(runtime->basePos + runtime->speed / 60000 * (now - start),
                                      0.0, std::max(runtime->maxPos, 0.0))
                         : runtime->basePos;
  frameCountdownMs = runtime->countdownEndMs > now ? runtime->countdownEndMs - now : 0;
  return true;
}

bool PrompterSource::render(QImage& image, const json&, std::int64_t, bool, double) {
  if (!layout_ || layout_->size != image.size()) layout_ = prompterLayout(params, image.size());
  const std::shared_ptr<const PLayout> layout = layout_;
  {
    std::lock_guard lock(runtime->mutex);
    runtime->maxPos = layout->lastLine;
  }
  // Holds what the painted bands depend on; a change of marker position or mirroring keeps them.
  const std::string signature =
      layout->key + params.textColour + params.headingColour + params.markerColour + params.align;
  if (signature != bandSignature) {
    bands.clear();
    bandSignature = signature;
  }
  // A line height of 90 gives 6 lines, a band of 540 pixels. The max covers lines so tall that the
  // quotient rounds to 0.
  bandLines = std::max(static_cast<int>(std::round(512 / layout->lineHeight)), 1);
  if (textLayer.size() != image.size())
    textLayer = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
  textLayer.fill(Qt::transparent);
  {
    QPainter painter(&textLayer);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    const double lh = layout->lineHeight;
    const double h = layout->size.height();
    const double y0 =
        std::round(std::clamp(params.markerPos, 5.0, 95.0) * h / 100 - 0.5 * lh - framePos * lh);
    const double H = lh * bandLines;
    const int lastBand = (static_cast<int>(layout->lines.size()) - 1) / bandLines;
    const int lastVisible = static_cast<int>(std::floor((image.height() - y0) / H));
    const int firstBand = std::max(static_cast<int>(std::floor(-y0 / H)), 0);
    for (int i = firstBand; i <= std::min(lastBand, lastVisible); ++i) {
      auto it = bands.find(i);
      if (it == bands.end()) {
        if (bands.size() >= kMaxBands) {
          // Drop the band farthest from the one needed (the lower on a tie).
          auto far = bands.begin();
          for (auto b = bands.begin(); b != bands.end(); ++b)
            if (std::abs(b->first - i) > std::abs(far->first - i)) far = b;
          bands.erase(far);
        }
        // Bands are placed at most ceil(H) rows apart, so the extra row makes neighbours overlap
        // instead of leaving a gap after rounding.
        QImage band(image.width(), static_cast<int>(std::ceil(lh * bandLines)) + 1,
                    QImage::Format_ARGB32_Premultiplied);
        band.fill(Qt::transparent);
        {
          QPainter bp(&band);
          bp.setRenderHint(QPainter::Antialiasing);
          bp.setRenderHint(QPainter::TextAntialiasing);
          paintLines(bp, params, *layout, i * bandLines, (i + 1) * bandLines, 0);
        }
        ++bandsDrawn_;
        it = bands.emplace(i, std::move(band)).first;
      }
      painter.drawImage(QPointF(0, std::round(i * H + y0)), it->second);
    }
  }
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintBackground(painter, params, *layout);
    painter.drawImage(0, 0, textLayer);
    paintOverlay(painter, params, *layout, frameCountdownMs);
  }
  // Mirrored last, so background, text and overlay flip together.
  if (params.mirrorH || params.mirrorV)
    image.mirror(params.mirrorH, params.mirrorV);
  // Recorded after drawing, so needsFrame compares with what the picture really shows.
  drawnPos = framePos;
  drawnCountdownMs = frameCountdownMs;
  ++drawn_;
  return true;
}

bool PrompterSource::animated(const json&) { return true; }

void PrompterSource::paramsChanged(const json&, const json& newParams) {
  // Parsed into a local because the member `params` belongs to the render thread.
  PrompterParams p;
  from_json(newParams, p);
  syncPrompt(key, p);
}

std::unique_ptr<Source> makePrompterSource(const InputState& input) {
  return std::make_unique<PrompterSource>(input);
}

}  // namespace brv::prompter
