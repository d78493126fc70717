// The test signal input: line-up patterns (bars, PLUGE, ramps, zone plate,
// grids, motion, AV sync, solid colour) with ident, timecode and resolution
// overlays, and line-up tones written into the input's audio ring.
#pragma once

#include <QImage>
#include <QStringList>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sources/generators/gen_schema.h"
#include "sources/generators/gen_source.h"

namespace brv::gen {

extern const QStringList TEST_PATTERNS;
extern const QStringList TEST_TONES;

const std::vector<Field>& tsSchema();
bool isMotionPattern(const std::string& pattern);
// A tone is chosen or the pattern is AV Sync.
bool wantsAudio(const json& params);
// The list name a typed value means: exact after folding, an alias, or the
// first name it begins; empty when none.
QString resolveListName(const QStringList& names, const std::string& value,
                        const std::map<std::string, QString>& aliases);
const std::map<std::string, QString>& patternAliases();
const std::map<std::string, QString>& toneAliases();

// Draws one picture of the params at the frame number (seconds and fps as
// the caller counts them) into an image cleared to transparent.
void paintTestSignal(QImage& image, const json& params, std::int64_t frame, double seconds,
                     double fps);
// "HH:MM:SS:FF" of a frame count at n frames per second.
QString runningTimecode(std::int64_t frame, int n);

// Which AV Sync frame a picture shows, chosen from the clock the beep
// follows: the beep starts on every whole second counted from the first
// engine tick (on the render loop's clock), and the first picture of each
// such second (its time within half a frame of it or later) is frame 00,
// the white one, whatever rate the engine manages to draw at, as is every
// other picture within that frame's period. The frame
// counts the seconds and the frames within one at n = round(fps) frames a
// second; `seconds` are counted from the first tick. Render thread only.
class AvSyncClock {
 public:
  std::int64_t frameAt(double seconds, double fps);

 private:
  std::int64_t second_ = -1;
};

// The sound of a test signal: 48 kHz stereo float, made in blocks.
class TestSignalAudio {
 public:
  static constexpr int kRate = 48000;
  static constexpr float kG18 = 0.125892535f;
  static constexpr float kG20 = 0.1f;
  // Writes `count` interleaved frames starting at frame index `first` (on
  // the render loop's clock); the AV Sync beep sounds for the first frame
  // period of every whole second counted from `origin`, and not at all
  // while `origin` is negative (no tick yet).
  void synthesise(float* out, int count, std::int64_t first, const json& params, double fps,
                  double origin = 0);
  // Tops the ring up to one frame and 40 ms ahead of `seconds`.
  void fill(AudioRing& ring, const json& params, double seconds, double fps, double origin = 0);
  std::int64_t generatedFrames = 0;

 private:
  float pink(float* b);
  std::mt19937 noise{12345};
  float pinkL[7] = {0, 0, 0, 0, 0, 0, 0};
  float pinkR[7] = {0, 0, 0, 0, 0, 0, 0};
  double sweepPhase = 0;
  std::vector<float> block;
};

class TestSignalSource : public GenSource {
 public:
  explicit TestSignalSource(const InputState& input);
  ~TestSignalSource() override;
  void selectIndex(int index) override;
  int itemCount() const override { return 14; }

 protected:
  bool needsFrame(const json& params, std::int64_t frame, bool changed, double t) override;
  bool render(QImage& image, const json& params, std::int64_t frame, bool changed,
              double t) override;
  void renderAudio(const json& params, double seconds) override;
  bool animated(const json& params) override;

 private:
  TestSignalAudio audio;
  AvSyncClock avSync;
  double origin_ = -1;  // the first tick's time: where AV Sync's seconds start
};

}  // namespace brv::gen
