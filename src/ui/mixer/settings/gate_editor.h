// The noise gate of one strip: an enable switch, a lamp that shows whether
// the gate is open, and five knobs. Reads the settings once and writes the
// whole record on every change.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "state/audio_strip.h"

class QCheckBox;
class QTimer;

namespace brv {

class ParamKnob;
struct StripMeters;

class GateEditor : public QWidget {
  Q_OBJECT
 public:
  using Getter = std::function<GateSettings()>;
  using Setter = std::function<void(const GateSettings&)>;

  GateEditor(Getter getter, Setter setter, std::shared_ptr<StripMeters> meters,
             QWidget* parent = nullptr);
  void refresh();
  // One tick of the lamp: its colour from the gate's gain, while visible.
  void updateLight();

  Getter getter;
  Setter setter;
  std::shared_ptr<StripMeters> meters;
  QCheckBox* enableBox;
  ParamKnob* thresholdKnob;
  ParamKnob* rangeKnob;
  ParamKnob* attackKnob;
  ParamKnob* holdKnob;
  ParamKnob* releaseKnob;
  QWidget* light;
  bool updating = false;

 private:
  void apply(const std::function<void(GateSettings&)>& change);
  QTimer* timer_;
};

}  // namespace brv
