// The source of a "Title" input: renders the input's title state through its
// template on the GUI thread, during the engine's frame step, into pooled
// transparent pictures at the output size, and publishes a frame only when
// something visible changed (a scrolling ticker also on a timer). It starts
// the in-animation when the input goes on program or the state asks for it,
// and plays it backwards while an overlay takes the input out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/sources/source.h"
#include "state/input_records.h"

namespace brv {

struct InputState;
struct ProductionState;
struct TitleState;

namespace titles {

// What a title source asks of the engine each frame.
struct TitleSourceEnv {
  std::function<bool(const std::string&)> onProgram;
  std::function<bool(const std::string&)> onPreview;
};

class TitleSource : public Source {
 public:
  TitleSource(const InputState& input, TitleSourceEnv env);
  ~TitleSource() override;

  void play() override;
  void restart() override;
  void start() override;
  void update(double nowMs, const InputState& input) override;
  void apply(const InputState& input) override;

  // For tests and the benchmark: the last published progress and the ticker
  // time handed to painters.
  double lastProgress() const { return lastProgress_; }
  double tickerSeconds() const { return tickerSeconds_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  struct Pool;
  void restartIn(double t);
  void render(const TitleState& state, double timeMs, double progress);
  void reportSize();
  std::string signature(const TitleState& state, std::uint64_t revision, double now);

  TitleSourceEnv env_;
  std::unique_ptr<TitleState> state_;  // the state when made; used by start
  int width_ = 1920;
  int height_ = 1080;
  std::unique_ptr<Pool> pool_;
  std::string lastKey_;
  double inStart_ = 0;
  double lastProgress_ = -1;
  double lastUpdate_ = 0;
  double lastRender_ = 0;
  double tickerSeconds_ = 0;
  bool dirty_ = true;
  bool initialised_ = false;
  bool wasAnimating_ = false;
  bool wasOnProgram_ = false;
  // The fields the signature last wrote and their compact JSON, so that an
  // unchanged title is not written out again every frame.
  std::vector<TitleField> signedFields_;
  std::vector<std::string> fieldJson_;
};

std::unique_ptr<Source> makeTitleSource(const InputState& input, TitleSourceEnv env);

// The picture size of the "outputSize" display setting: both numbers above
// 15, else 1920 x 1080.
std::pair<int, int> titleOutputSize();

}  // namespace titles
}  // namespace brv
