/*
 * Lays out the compressor's controls and keeps the widgets, the graph's settings and the stored
 * record in step. A user's change goes through apply, which reads the record afresh, lets the
 * handler alter it, updates the graph and writes the whole back. refresh goes the other way, from
 * record to widgets, with updating set so that the signals it causes are not stored again. The
 * constructor makes the controls, connects them and ends with refresh.
 */
#include "ui/mixer/settings/compressor_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/stored_choice.h"
#include "ui/mixer/settings/param_knob.h"

namespace brv {

// The number of decimals is chosen before rounding, so 9.96 reads "10.0:1"; 99.4 still reads
// "99:1".
QString ratioText(double ratio) {
  if (ratio >= 99.5) return QString::fromUtf8("∞:1");
  return QString("%1:1").arg(ratio, 0, 'f', ratio < 10 ? 1 : 0);
}

CompressorEditor::CompressorEditor(Getter get, Setter set, std::shared_ptr<StripMeters> meters,
                                   QWidget* parent)
    : QWidget(parent), getter(std::move(get)), setter(std::move(set)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(6);
  auto* top = new QHBoxLayout;
  enableBox = new QCheckBox("Enable Compressor");
  top->addWidget(enableBox);
  top->addStretch();
  top->addWidget(new QLabel("Style"));
  styleBox = new QComboBox;
  // Filling an empty box selects its first item and emits currentTextChanged. The handler is
  // connected further down, so this does not store "Clean".
  styleBox->addItems({"Clean", "Classic", "Opto", "Vocal", "Bus", "Punch"});
  top->addWidget(styleBox);
  autoGainBox = new QCheckBox("Auto Gain");
  top->addWidget(autoGainBox);
  box->addLayout(top);
  graph = new CompressorGraph;
  graph->meters = std::move(meters);
  box->addWidget(graph, 1);
  // The knobs' panel: its rule names the panel alone, so that what it holds
  // keeps its own look.
  auto* strip = new QWidget;
  strip->setObjectName("compKnobRow");
  strip->setStyleSheet("#compKnobRow{background:#0A0F14;}");
  auto* knobs = new QHBoxLayout(strip);
  knobs->setContentsMargins(8, 4, 8, 4);
  knobs->setSpacing(4);
  struct RowDef {
    ParamKnob** knob;
    const char* label;
    double min, max, def;
    const char* unit;
    int decimals;
    bool log;
    double CompressorSettings::*field;
  };
  const RowDef rowDefs[] = {
      {&thresholdKnob, "Threshold", -60, 0, -10, "dB", 1, false, &CompressorSettings::threshold},
      {&ratioKnob, "Ratio", 1, 100, 4, "", 1, true, &CompressorSettings::ratio},
      {&kneeKnob, "Knee", 0, 24, 6, "dB", 1, false, &CompressorSettings::knee},
      {&attackKnob, "Attack", 0.05, 250, 10, "ms", 2, true, &CompressorSettings::attack},
      {&releaseKnob, "Release", 5, 2500, 100, "ms", 0, true, &CompressorSettings::release},
      {&rangeKnob, "Range", 0, 60, 60, "dB", 1, false, &CompressorSettings::range},
      {&lookaheadKnob, "Lookahead", 0, 20, 0, "ms", 1, false, &CompressorSettings::lookahead},
      {&gainKnob, "Gain", -12, 36, 0, "dB", 1, false, &CompressorSettings::makeup},
      {&mixKnob, "Dry/Wet", 0, 100, 100, "%", 0, false, &CompressorSettings::mix},
  };
  for (const RowDef& rowDef : rowDefs) {
    auto* knob = new ParamKnob(rowDef.label, rowDef.min, rowDef.max, rowDef.def, rowDef.unit, rowDef.decimals,
                               rowDef.log);
    *rowDef.knob = knob;
    knobs->addWidget(knob);
    // Copied out because rowDefs ends with the constructor while the handler lives on.
    const auto field = rowDef.field;
    connect(knob, &ParamKnob::valueChanged, this,
            [this, field](double v) { apply([field, v](CompressorSettings& c) { c.*field = v; }); });
  }
  knobs->addStretch();
  ratioKnob->formatter = ratioText;
  box->addWidget(strip);

  connect(enableBox, &QCheckBox::toggled, this, [this](bool on) {
    // apply has the same test, but returning here matters too: during refresh the lines below
    // would set updating back to false, and the rest of refresh could then write to the record.
    if (updating) return;
    apply([on](CompressorSettings& c) {
      c.enabled = on;
      // A 1:1 ratio compresses nothing, so enabling at 1 stores 4, the knob's default.
      if (on && c.ratio <= 1) c.ratio = 4;
    });
    // Enabling may have stored a ratio of its own: the knob shows it.
    updating = true;
    ratioKnob->setValue(std::max(graph->settings.ratio, 1.0));
    updating = false;
  });
  connect(styleBox, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    const std::string style = text.toStdString();
    apply([style](CompressorSettings& c) { c.style = style; });
  });
  connect(autoGainBox, &QCheckBox::toggled, this, [this](bool on) {
    gainKnob->setEnabled(!on);
    apply([on](CompressorSettings& c) { c.autoMakeup = on; });
  });
  refresh();
}

void CompressorEditor::apply(const std::function<void(CompressorSettings&)>& change) {
  if (updating) return;
  // Starts from the stored record, not the graph's copy, so fields changed elsewhere since are
  // kept.
  CompressorSettings record = getter();
  change(record);
  graph->settings = record;
  graph->update();
  setter(record);
}

void CompressorEditor::refresh() {
  updating = true;
  const CompressorSettings r = getter();
  graph->settings = r;
  graph->update();
  enableBox->setChecked(r.enabled);
  if (styleBox->currentText().toStdString() != r.style)
    selectStoredValue(styleBox, QString::fromStdString(r.style));
  autoGainBox->setChecked(r.autoMakeup);
  // toggled fires only on a change, so a box already in the right state would not set this.
  gainKnob->setEnabled(!r.autoMakeup);
  thresholdKnob->setValue(r.threshold);
  // A stored ratio below 1 is shown as 1, the knob's minimum; the record itself is left alone.
  ratioKnob->setValue(std::max(r.ratio, 1.0));
  kneeKnob->setValue(r.knee);
  attackKnob->setValue(r.attack);
  releaseKnob->setValue(r.release);
  rangeKnob->setValue(r.range);
  lookaheadKnob->setValue(r.lookahead);
  gainKnob->setValue(r.makeup);
  mixKnob->setValue(r.mix);
  updating = false;
}

}  // namespace brv
