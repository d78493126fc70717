/*
 * Builds the gate's controls and keeps them in step with a settings record reached through two
 * callbacks. A user's change goes through apply, which reads the current record, alters one field
 * and hands the whole record to the setter. refresh goes the other way and loads the record into
 * the widgets while the updating flag is set. The lamp runs apart from both, on a timer that reads
 * the shared meters.
 */
#include "ui/mixer/settings/gate_editor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/mix/audio_types.h"
#include "ui/mixer/settings/param_knob.h"

namespace brv {

GateEditor::GateEditor(Getter get, Setter set, std::shared_ptr<StripMeters> m, QWidget* parent)
    : QWidget(parent), getter(std::move(get)), setter(std::move(set)), meters(std::move(m)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(8);
  auto* top = new QHBoxLayout;
  enableBox = new QCheckBox("Enable Noise Gate");
  top->addWidget(enableBox);
  top->addStretch();
  top->addWidget(new QLabel("Gate"));
  light = new QWidget;
  light->setObjectName("gateLight");
  light->setFixedSize(14, 14);
  top->addWidget(light);
  box->addLayout(top);
  auto* knobs = new QHBoxLayout;
  struct RowDef {
    ParamKnob** knob;
    const char* label;
    double min, max, def;
    int decimals;
    bool log;
    double GateSettings::*field;
  };
  // A row with the log flag needs a minimum above 0, because ParamKnob divides by it and takes a
  // logarithm; hence 0.05 and 5 for Attack and Release.
  const RowDef rowDefs[] = {
      {&thresholdKnob, "Threshold", -100, 0, -100, 1, false, &GateSettings::threshold},
      {&rangeKnob, "Range", 0, 100, 80, 0, false, &GateSettings::range},
      {&attackKnob, "Attack", 0.05, 100, 1, 2, true, &GateSettings::attack},
      {&holdKnob, "Hold", 0, 1000, 50, 0, false, &GateSettings::hold},
      {&releaseKnob, "Release", 5, 2500, 150, 0, true, &GateSettings::release},
  };
  for (const RowDef& rowDef : rowDefs) {
    auto* knob = new ParamKnob(rowDef.label, rowDef.min, rowDef.max, rowDef.def,
                               rowDef.field == &GateSettings::threshold ||
                                       rowDef.field == &GateSettings::range
                                   ? "dB"
                                   : "ms",
                               rowDef.decimals, rowDef.log);
    *rowDef.knob = knob;
    knobs->addWidget(knob);
    // The handler outlives this loop and its table, so it takes the member pointer by value.
    const auto field = rowDef.field;
    connect(knob, &ParamKnob::valueChanged, this,
            [this, field](double v) { apply([field, v](GateSettings& g) { g.*field = v; }); });
  }
  knobs->addStretch();
  box->addLayout(knobs);
  box->addStretch();
  connect(enableBox, &QCheckBox::toggled, this,
          [this](bool on) { apply([on](GateSettings& g) { g.enabled = on; }); });
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &GateEditor::updateLight);
  timer_->start(50);
  // Runs last because it touches the check box and all five knobs, which must exist by then.
  refresh();
}

void GateEditor::apply(const std::function<void(GateSettings&)>& change) {
  if (updating) return;
  // Read again for each change, so fields altered elsewhere since the last refresh are not
  // overwritten with old values.
  GateSettings record = getter();
  change(record);
  setter(record);
}

void GateEditor::refresh() {
  // setChecked emits toggled when the state differs, and that would write the record back in the
  // middle of loading. The knobs' setValue emits nothing.
  updating = true;
  const GateSettings r = getter();
  enableBox->setChecked(r.enabled);
  thresholdKnob->setValue(r.threshold);
  rangeKnob->setValue(r.range);
  attackKnob->setValue(r.attack);
  holdKnob->setValue(r.hold);
  releaseKnob->setValue(r.release);
  updating = false;
}

void GateEditor::updateLight() {
  if (!isVisible() || !meters) return;
  const bool enabled = getter().enabled;
  const float gain = meters->gate.load();
  // The gain is a linear factor: 0.5 is about -6 dB, and exactly 0.5 still shows red.
  const char* colour = !enabled ? "#3A4048" : gain > 0.5f ? "#2ECC40" : "#C0392B";
  light->setStyleSheet(QString("background:%1;border-radius:7px;").arg(colour));
}

}  // namespace brv
