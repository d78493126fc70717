// The Production Clocks window: the switch and size of the strip under the
// T-bar, and both clocks' set-up with a live preview and "Create Input".
// Every control writes the settings at once. One window at most.
#pragma once

#include "ui/kit/window.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimeEdit;

namespace brv {
class Btn;
}

namespace brv::show {

class ClockView;

class ProductionClocksWindow : public Window {
 public:
  ProductionClocksWindow();
  // Puts the settings into the controls (signals blocked).
  void syncEditor();

  struct Ed {
    ClockView* preview = nullptr;
    QComboBox* type = nullptr;
    QLineEdit* caption = nullptr;
    QSpinBox* offset = nullptr;
    QCheckBox* ampm = nullptr;
    QTimeEdit* eventStart = nullptr;
    QTimeEdit* eventEnd = nullptr;
    QComboBox* precision = nullptr;
    QCheckBox* inverted = nullptr;
    QLabel* offsetLabel = nullptr;
    QLabel* startLabel = nullptr;
    QLabel* endLabel = nullptr;
    QFormLayout* form = nullptr;
    Btn* create = nullptr;
  };
  Ed eds[2];
  QCheckBox* showBox = nullptr;
  QComboBox* sizeBox = nullptr;

 private:
  QWidget* buildClock(int index);
};

void openProductionClocks();
ProductionClocksWindow* productionClocksWindow();

}  // namespace brv::show
