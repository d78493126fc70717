// The Colour Chart Match window of one input: a still of the input's
// source, the chart found or placed on it, the fit of a colour transform to
// the chart's reference or to another input, and the ways to apply it.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "state/picture.h"
#include "ui/kit/window.h"
#include "workspace/colourmatch/solve.h"
#include "workspace/colourmatch/ui/chart_view.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace brv {

class Engine;

class Btn;

class ColourMatchWindow : public Window {
  Q_OBJECT
 public:
  // Reads `engine`'s pictures of the input.
  ColourMatchWindow(Engine& engine, const std::string& inputKey, QWidget* parent);
  ~ColourMatchWindow() override;

  // Mode 0 "Apply", 1 "Apply as LUT Effect", 2 "Use as Reference Only";
  // true when the change was handed to the store.
  bool applyMatch(int mode);
  // Writes the fit's .cube file; false when there is no fit or the file
  // could not be written whole.
  bool writeCube(const QString& path);
  void saveCube();

  void startFreeze();
  void grabFrame();
  // Takes a still now, reading the frames itself (the command interface).
  void freezeNow();

  const cm::Chart* currentChart() const;
  QString currentKey(QComboBox* box) const;
  void fillTargets();
  void resetHandles();
  void showResult();
  void showPicture();
  void updateTitle();
  void analyse();
  bool findAndAnalyse();
  void setShowCorrected(bool on);

  Engine& engine;
  const std::string inputKey;
  ChartView* view = nullptr;
  PatchGrid* grid = nullptr;
  QComboBox* chartBox = nullptr;
  QComboBox* targetBox = nullptr;
  QCheckBox* exposureBox = nullptr;
  QCheckBox* snapBox = nullptr;
  Btn* showCorrectedButton = nullptr;
  QLabel* resultLabel = nullptr;
  QLabel* detailLabel = nullptr;
  Btn* applyButton = nullptr;
  Btn* lutButton = nullptr;
  Btn* saveButton = nullptr;
  cm::Image frozen;
  QImage frozenImage;
  std::vector<float> sums;
  int sumsWidth = 0;
  int sumsHeight = 0;
  int framesTaken = 0;
  int framesWanted = 6;
  bool lastFindFound = false;
  bool autoFindTried = false;
  bool chartNotFound = false;
  double lastFindScore = 0.0;
  bool freezing = false;
  bool synchronousFreeze = false;
  bool frozeOnce = false;
  bool showCorrected = false;
  bool cornersPlaced = false;
  bool orientationKnown = false;
  bool fillingTargets = false;
  std::string storedTarget;
  std::vector<cm::Patch> samples;
  cm::SolveResult fit;

 private:
  void handleReleased();
};

// The target colours of another input's kept patches: each passed through
// that input's colour correction. Empty unless it keeps 72 numbers.
std::vector<cm::Rgb> inputTargetPatches(const std::string& key);
// One video colour through an input's colour correction (lift, gamma,
// gain, hue, saturation and its stored match).
cm::Rgb correctColour(const ColourCorrection& cc, const cm::Rgb& rgb);
// The LUT file name for an input title at a local time stamp
// ("yyyyMMdd-HHmmss"): characters other than ASCII letters, digits, space,
// "_" and "-" become "_".
QString chartMatchLutName(const QString& title, const QString& stamp);

}  // namespace brv
