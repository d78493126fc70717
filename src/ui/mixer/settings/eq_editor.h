// The parametric equaliser of one strip: the graph, an enable switch, the
// output gain, Reset, and a row of controls for the band selected in the
// graph. While the panel is open the graph's copy of the settings is the
// working state: every control edits it and stores the whole record.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "state/audio_strip.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace brv {

class EqGraph;
struct StripMeters;

class EqEditor : public QWidget {
  Q_OBJECT
 public:
  using Getter = std::function<EqSettings()>;
  using Setter = std::function<void(const EqSettings&)>;

  EqEditor(Getter getter, Setter setter, std::shared_ptr<StripMeters> meters,
           QWidget* parent = nullptr);
  void refresh();
  void syncBandControls();

  Getter getter;
  Setter setter;
  EqGraph* graph;
  QCheckBox* enableBox;
  QComboBox* shapeBox;
  QComboBox* slopeBox;
  QDoubleSpinBox* freqSpin;
  QDoubleSpinBox* gainSpin;
  QDoubleSpinBox* qSpin;
  QDoubleSpinBox* outputSpin;
  QCheckBox* onBox;
  QPushButton* deleteButton;
  QPushButton* resetButton;
  QLabel* bandLabel;
  bool updating = false;

 private:
  void store(const EqSettings& r);
  void editBand(const std::function<void(EqBand&)>& change);
  void clearSelection();
};

}  // namespace brv
