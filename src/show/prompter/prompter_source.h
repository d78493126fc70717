// The source of a "Teleprompter" input: a generator that draws the script at
// the runtime's position for each frame. Text rows are drawn once into bands
// of about 512 pixels and afterwards only moved, so scrolling re-composes
// cached bands; a paused prompter draws only when something visible changed.
#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/sources/source.h"
#include "show/prompter/prompter_layout.h"
#include "show/prompter/prompter_params.h"
#include "sources/generators/gen_source.h"
#include "state/input_state.h"

namespace brv::prompter {

struct PromptRt;

class PrompterSource : public gen::GenSource {
 public:
  explicit PrompterSource(const InputState& input);
  ~PrompterSource() override;

  bool live() const override { return false; }
  void update(double nowMs, const InputState& input) override;
  // Frames drawn so far (render thread writes, any thread reads).
  std::int64_t drawn() const { return drawn_.load(); }
  // Bands drawn from text so far (not moved from the cache).
  std::int64_t bandsDrawn() const { return bandsDrawn_.load(); }

 protected:
  bool needsFrame(const json& params, std::int64_t frame, bool changed, double t) override;
  bool render(QImage& image, const json& params, std::int64_t frame, bool changed,
              double t) override;
  bool animated(const json& params) override;
  void paramsChanged(const json& oldParams, const json& newParams) override;

 private:
  std::shared_ptr<PromptRt> runtime;
  // Render thread only.
  json lastParams;
  bool parsed = false;
  PrompterParams params;
  double framePos = 0;
  double frameCountdownMs = 0;
  double drawnPos = -1.0;
  double drawnCountdownMs = 0.0;
  std::map<int, QImage> bands;
  std::string bandSignature;
  int bandLines = 4;
  QImage textLayer;
  // The layout of `params` at the last picture size: reused while neither
  // changes, so a long script is not hashed again for every frame.
  std::shared_ptr<const PLayout> layout_;
  std::atomic<std::int64_t> drawn_{0};
  std::atomic<std::int64_t> bandsDrawn_{0};

 public:
  // The frame decision and drawing as the render thread runs them, for a
  // caller that drives a source without its thread (benchmarks, tests):
  // the frame time is `t` seconds on the loop's clock.
  bool decide(const json& p, bool changed, double t) { return needsFrame(p, 0, changed, t); }
  void draw(QImage& image, const json& p) { render(image, p, 0, false, 0); }
  double lastFramePos() const { return framePos; }
};

std::unique_ptr<Source> makePrompterSource(const InputState& input);

}  // namespace brv::prompter
