// The small widgets of the automation windows: a horizontal level bar (a
// level or a gain reduction in dB), a lamp, the big on/off button, and the
// input pickers.
#pragma once

#include <QColor>
#include <QWidget>
#include <cmath>
#include <functional>
#include <string>

class QComboBox;

namespace brv {
class Btn;
}

namespace brv::automation {

class LevelBar : public QWidget {
 public:
  explicit LevelBar(QWidget* parent = nullptr);

  bool reduction = false;  // grows from the right: a gain reduction
  bool showMarker = true;
  double value = -120.0;
  double marker = -40.0;
  double floor = -60.0;  // left end of the scale (largest reduction shown)
  bool highlight = false;

  // Repaints only when the level moved by more than 0.05 dB.
  void setValue(double db) {
    if (std::abs(db - value) <= 0.05) return;
    value = db;
    update();
  }
  void setMarker(double db) {
    if (db == marker) return;
    marker = db;
    update();
  }
  void setHighlight(bool on) {
    if (on == highlight) return;
    highlight = on;
    update();
  }
  void setReduction(double floorDb) {
    reduction = true;
    floor = floorDb;
    update();
  }

  QSize sizeHint() const override { return {160, 14}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class Led : public QWidget {
 public:
  explicit Led(QWidget* parent = nullptr);

  QColor color{0x3A, 0x42, 0x4C};

  void setColor(const QColor& c) {
    if (c == color) return;
    color = c;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The large on/off button of each automation window: "<TITLE>  ON|OFF",
// refreshed after a click and every 200 ms.
Btn* bigToggle(const QString& title, std::function<bool()> isOn, std::function<void()> toggle,
               QWidget* parent, const QString& objectName);

// Refills an input picker (optionally with a none item first) and selects
// `key`; a key no input has is added as selectStoredInput shows it. Emits
// nothing.
void fillInputCombo(QComboBox* combo, const std::string& key, const QString& noneText);
// The input key of the current item; empty when it has none.
std::string comboKey(const QComboBox* combo);

}  // namespace brv::automation
