// The control panel of a Custom input: one widget per control, grouped,
// writing the operator's changes through setValue / trigger and showing
// stored values as they change; a status line of the running script.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sources/custom/control_model.h"

class QLabel;

namespace brv::custom {

struct Status;

// Opens the input's panel, or brings the open one forward.
void openControlPanel(const std::string& key);
// The status line for a status record.
QString statusText(const Status& status);
// setValue that logs its failure as a warning "Custom: ..." instead.
void applyValue(const std::string& key, const std::string& name, const nlohmann::json& value);
// Decimals of a knob's or slider's value label.
int valueDecimals(const ControlDef& control);

// A dial: drag up or down (160 pixels the whole range, 800 with Shift),
// wheel, double-click for the default.
class KnobW : public QWidget {
  Q_OBJECT
 public:
  explicit KnobW(QWidget* parent = nullptr);
  double defaultPosition = 0, position = 0, pressPosition = 0, pressY = 0;
  bool dragging = false;
 Q_SIGNALS:
  void moved(double position);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

class XYPad : public QWidget {
  Q_OBJECT
 public:
  explicit XYPad(QWidget* parent = nullptr);
  double x = 0.5, y = 0.5;
  bool pressed = false;
 Q_SIGNALS:
  void moved(double x, double y);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

class ControlPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ControlPanel(const std::string& key, QWidget* parent = nullptr);
  void refresh();
  void rebuild(const std::vector<ControlDef>& controls);

  std::function<void()> onRebuilt;
  const std::string key;

 private:
  QWidget* content_ = nullptr;
  nlohmann::json shownDefs_;
  std::map<std::string, std::function<void(const nlohmann::json&)>> updaters_;
};

}  // namespace brv::custom
