// The Auto Director window's content: the on/off toggle, the three header
// lines, the microphone → camera rows with their live levels, and the
// timing, wide-shot and switching settings. It edits the engine's settings
// in place and has the engine save after each change; every 50 ms it shows
// the engine's live state, touching only what changed.
#pragma once

#include <QObject>
#include <QStringList>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QSpinBox;
class QWidget;

namespace brv {
class Window;
}

namespace brv::automation {

class LevelBar;
class Led;

// The switch modes the window offers, in order.
const QStringList& switchModes();

struct AdRowWidgets {
  QFrame* frame = nullptr;
  QCheckBox* enabledBox = nullptr;
  QComboBox* micCombo = nullptr;
  QComboBox* cameraCombo = nullptr;
  QDoubleSpinBox* thresholdSpin = nullptr;
  QSpinBox* prioritySpin = nullptr;
  LevelBar* levelBar = nullptr;
  QLabel* levelText = nullptr;
  Led* led = nullptr;
  QLabel* stateLabel = nullptr;
};

class AdWindow : public QObject {
 public:
  explicit AdWindow(Window* host);

  void rebuildRows();
  void loadControls();
  void refreshLive();
  void removeRow(int index);
  void updateDurationEnabled();

  QWidget* rowsWidget = nullptr;
  QGridLayout* rowsGrid = nullptr;
  QLabel* headline = nullptr;
  QLabel* speakerLine = nullptr;
  QLabel* statusLine = nullptr;
  QDoubleSpinBox* minShotSpin = nullptr;
  QDoubleSpinBox* speechSpin = nullptr;
  QDoubleSpinBox* releaseSpin = nullptr;
  QDoubleSpinBox* hysteresisSpin = nullptr;
  QDoubleSpinBox* wideAfterSpin = nullptr;
  QDoubleSpinBox* durationSpin = nullptr;
  QComboBox* wideCombo = nullptr;
  QComboBox* modeCombo = nullptr;
  QCheckBox* wideOnMultipleBox = nullptr;
  QCheckBox* wideAfterBox = nullptr;
  QCheckBox* holdBox = nullptr;
  QCheckBox* overrideBox = nullptr;
  std::vector<AdRowWidgets> rowWidgets;
  std::string inputsSeen;
  int revisionSeen = -1;

 private:
  void buildGroups(QWidget* parent, QHBoxLayout* row);
  void addRow();
};

}  // namespace brv::automation
