// The audio visualiser input: the sound of an audio tap (the program mix, a
// bus or one input) analysed once per engine tick into smoothed bands,
// meters and a spectrogram, and drawn as bars, a line spectrum, an
// oscilloscope, a circular spectrum, VU meters or a scrolling spectrogram.
#pragma once

#include <QImage>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sources/generators/gen_schema.h"
#include "sources/generators/gen_source.h"

class QPainter;

namespace brv {
class AudioEngine;
struct AudioTap;
}  // namespace brv

namespace brv::gen {

extern const QStringList vizStyles;
extern const QStringList vizChannels;
const std::vector<Field>& vizSchema();

// The analysis state of one visualiser (one thread at a time).
struct VizAnalysis {
  static constexpr int kRing = 16384;
  static constexpr int kFft = 4096;
  VizAnalysis();
  void push(float left, float right);

  std::vector<float> ringL, ringR;
  int writeIndex = 0;
  std::vector<float> window;
  double windowSum = 0;
  std::vector<float> spectrum;
  std::vector<float> bandTargets, bandLevels, bandPeaks;
  std::vector<double> bandPeakTimes;
  double clock = 0;
  float peakAbs[2] = {0, 0};
  double sumSquares[2] = {0, 0};
  long long frames = 0;
  double level[2] = {0, 0};
  double peakLevel[2] = {0, 0};
  double holdLevel[2] = {0, 0};
  double holdTime[2] = {0, 0};
  QImage spectrogram;
  int column = 0;
};

void analyseAudio(VizAnalysis& a, const Params& params, double dt);
// `imageFolders`: a remote caller's input, whose centre image is read
// judged in them.
void drawVisualizer(const VizAnalysis& a, QPainter& painter, int width, int height,
                    const Params& params,
                    const std::optional<QStringList>& imageFolders = std::nullopt);
// The bytes the centre image cache holds (decoded images and their keys).
qint64 centreImageCacheBytes();
// "busb", "B", "Bus B" -> "BusB"; "" or "master" -> "Master"; anything else
// empty (an input reference, resolved by the caller).
std::string busOrMaster(const std::string& value);

class VisualizerSource : public GenSource {
 public:
  VisualizerSource(const InputState& input, AudioEngine* audio);
  ~VisualizerSource() override;
  // Holds the tap of this name (nothing when it already does).
  void retap(const std::string& name);
  std::string tapName() const;

 protected:
  bool needsFrame(const json& params, std::int64_t frame, bool changed, double t) override;
  bool render(QImage& image, const json& params, std::int64_t frame, bool changed,
              double t) override;
  void paramsChanged(const json& oldParams, const json& newParams) override;

 private:
  AudioEngine* audio_;
  mutable std::mutex mutex;
  std::shared_ptr<AudioTap> tap;
  VizAnalysis analysis;
  double lastTime = -1;
  bool silentSkip = false;
};

}  // namespace brv::gen
