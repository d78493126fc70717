/*
 * Lays out the equaliser panel and keeps the graph's settings, the widgets and the record behind
 * the getter and setter in step. An edit in a control copies the graph's record, changes the copy,
 * puts it back and stores it; an edit made in the graph arrives through its changed signal and is
 * stored from there. Writing to graph->eq emits nothing, so each handler has to repaint and store
 * for itself. The updating flag is raised while code fills the widgets, so that their signals are
 * not taken for user edits.
 */
#include "ui/mixer/settings/eq_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/stored_choice.h"
#include "ui/mixer/settings/eq_graph.h"

namespace brv {

namespace {

// The box is made without a parent; the layout it is added to gives it one, and with it an owner.
QDoubleSpinBox* spin(double min, double max, int decimals, double step, const QString& suffix) {
  auto* box = new QDoubleSpinBox;
  box->setRange(min, max);
  box->setDecimals(decimals);
  box->setSingleStep(step);
  box->setSuffix(suffix);
  return box;
}

}  // namespace

EqEditor::EqEditor(Getter get, Setter set, std::shared_ptr<StripMeters> meters, QWidget* parent)
    : QWidget(parent), getter(std::move(get)), setter(std::move(set)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(6);
  auto* top = new QHBoxLayout;
  enableBox = new QCheckBox("Enable EQ");
  top->addWidget(enableBox);
  top->addStretch();
  top->addWidget(new QLabel("Output"));
  outputSpin = spin(-24, 24, 2, 0.5, " dB");
  top->addWidget(outputSpin);
  resetButton = new QPushButton("Reset");
  top->addWidget(resetButton);
  box->addLayout(top);
  graph = new EqGraph;
  graph->meters = std::move(meters);
  box->addWidget(graph, 1);

  // The band row's panel: its rule names the panel alone, so that its
  // fields keep the look of every field.
  auto* strip = new QWidget;
  strip->setObjectName("eqBandRow");
  strip->setStyleSheet("#eqBandRow{background:#0A0F14;}");
  auto* grid = new QGridLayout(strip);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  bandLabel = new QLabel("No band selected");
  bandLabel->setMinimumWidth(100);
  grid->addWidget(bandLabel, 0, 0, 2, 1);
  const char* headers[] = {"Shape", "Frequency", "Gain", "Q", "Slope"};
  for (int i = 0; i < 5; ++i) {
    auto* header = new QLabel(headers[i]);
    grid->addWidget(header, 0, i + 1);
  }
  shapeBox = new QComboBox;
  // The visible text is the label; the item's data is the type string that a band stores.
  for (const char* type : {"Bell", "LowShelf", "HighShelf", "LowCut", "HighCut", "Notch",
                           "BandPass", "TiltShelf"})
    shapeBox->addItem(EqGraph::typeLabel(type), QString(type));
  freqSpin = spin(20, 20000, 0, 1, " Hz");
  freqSpin->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
  gainSpin = spin(-30, 30, 1, 0.5, " dB");
  qSpin = spin(0.025, 40, 2, 0.05, "");
  slopeBox = new QComboBox;
  for (int slope : {6, 12, 18, 24, 36, 48}) slopeBox->addItem(QString("%1 dB/oct").arg(slope), slope);
  QWidget* row[] = {shapeBox, freqSpin, gainSpin, qSpin, slopeBox};
  for (int i = 0; i < 5; ++i) {
    row[i]->setMinimumWidth(90);
    grid->addWidget(row[i], 1, i + 1);
  }
  onBox = new QCheckBox("On");
  grid->addWidget(onBox, 1, 6);
  deleteButton = new QPushButton("Delete");
  grid->addWidget(deleteButton, 1, 7);
  grid->setColumnStretch(8, 1);
  box->addWidget(strip);

  // The graph has already changed its own copy when this runs, so the record is only stored and
  // shown. The enable box is set as well because adding a band in the graph switches the equaliser
  // on.
  connect(graph, &EqGraph::changed, this, [this](const EqSettings& s) {
    store(s);
    syncBandControls();
    const bool was = updating;
    updating = true;
    enableBox->setChecked(s.enabled);
    updating = was;
  });
  connect(graph, &EqGraph::selectionChanged, this, [this] { syncBandControls(); });
  connect(enableBox, &QCheckBox::toggled, this, [this](bool on) {
    if (updating) return;
    EqSettings r = graph->eq;
    r.enabled = on;
    graph->eq = r;
    graph->update();
    store(r);
  });
  connect(outputSpin, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (updating) return;
    EqSettings r = graph->eq;
    r.outputGain = v;
    graph->eq = r;
    graph->update();
    store(r);
  });
  connect(resetButton, &QPushButton::clicked, this, [this] {
    EqSettings r;
    r.enabled = graph->eq.enabled;
    graph->eq = r;
    graph->update();
    // Comes after the new record is in place, since the signal makes the band row read graph->eq.
    clearSelection();
    store(r);
  });
  // activated fires only when the user picks an entry, not when code sets the current one.
  connect(shapeBox, &QComboBox::activated, this, [this] {
    const std::string type = shapeBox->currentData().toString().toStdString();
    editBand([type](EqBand& b) {
      b.type = type;
      // A gain does not survive a detour through a type without one: a 6 dB Bell turned into a
      // Notch and back is a Bell at 0 dB.
      if (!EqGraph::isGainType(type)) b.gain = 0;
    });
  });
  connect(freqSpin, &QDoubleSpinBox::valueChanged, this,
          [this](double v) { editBand([v](EqBand& b) { b.freq = v; }); });
  connect(gainSpin, &QDoubleSpinBox::valueChanged, this,
          [this](double v) { editBand([v](EqBand& b) { b.gain = v; }); });
  connect(qSpin, &QDoubleSpinBox::valueChanged, this,
          [this](double v) { editBand([v](EqBand& b) { b.q = v; }); });
  connect(slopeBox, &QComboBox::activated, this, [this] {
    const int slope = slopeBox->currentData().toInt();
    editBand([slope](EqBand& b) { b.slope = slope; });
  });
  connect(onBox, &QCheckBox::toggled, this,
          [this](bool on) { editBand([on](EqBand& b) { b.enabled = on; }); });
  connect(deleteButton, &QPushButton::clicked, this, [this] {
    const int i = graph->selected;
    if (i < 0 || i >= int(graph->eq.bands.size())) return;
    EqSettings r = graph->eq;
    r.bands.erase(r.bands.begin() + i);
    graph->eq = r;
    graph->update();
    // The bands behind the erased one move down, so the old index would name another band: after
    // deleting index 1 of four, the former index 2 sits there.
    clearSelection();
    store(r);
  });
  // Has to run last, when all the widgets exist; the updating flag keeps this first fill from
  // reaching the setter.
  refresh();
}

void EqEditor::store(const EqSettings& r) {
  if (!updating) setter(r);
}

// Emits the graph's own signal, so the band row is updated by the same path as after a click in
// the graph.
void EqEditor::clearSelection() {
  graph->selected = -1;
  graph->update();
  Q_EMIT graph->selectionChanged(-1);
}

// Applies one change to the selected band; without a valid selection, or while code fills the
// widgets, it does nothing. The final sync is needed because a change can affect other controls:
// choosing LowCut zeroes the gain, disables its field and enables the slope list.
void EqEditor::editBand(const std::function<void(EqBand&)>& change) {
  if (updating) return;
  const int i = graph->selected;
  if (i < 0 || i >= int(graph->eq.bands.size())) return;
  EqSettings r = graph->eq;
  change(r.bands[std::size_t(i)]);
  graph->eq = r;
  graph->update();
  store(r);
  syncBandControls();
}

// Loads the settings without storing them back. The selection is kept as a bare index, so if the
// new record has too few bands, syncBandControls finds it out of range and shows no band.
void EqEditor::refresh() {
  updating = true;
  const EqSettings r = getter();
  graph->eq = r;
  graph->update();
  enableBox->setChecked(r.enabled);
  outputSpin->setValue(r.outputGain);
  updating = false;
  syncBandControls();
}

// The flag also protects precision: a band at 1000.4 Hz shows as 1000 in the whole-number field,
// and without the flag that rounded value would be written to the band. It is false on return
// whatever it was before, so a caller that goes on filling widgets must raise it again.
void EqEditor::syncBandControls() {
  updating = true;
  const int i = graph->selected;
  const bool valid = i >= 0 && i < int(graph->eq.bands.size());
  for (QWidget* w : std::initializer_list<QWidget*>{shapeBox, freqSpin, gainSpin, qSpin, slopeBox,
                                                    onBox, deleteButton})
    w->setEnabled(valid);
  if (valid) {
    const EqBand& band = graph->eq.bands[std::size_t(i)];
    bandLabel->setText(QString("<span style='color:%1'>●</span> Band %2")
                           .arg(EqGraph::bandColour(i).name())
                           .arg(i + 1));
    selectStoredValue(shapeBox, QString::fromStdString(band.type));
    freqSpin->setValue(band.freq);
    gainSpin->setValue(band.gain);
    qSpin->setValue(band.q);
    selectStoredValue(slopeBox, band.slope, QString("%1 dB/oct").arg(band.slope));
    onBox->setChecked(band.enabled);
    // Narrows what the loop above enabled: a Bell has a gain but no slope, a LowCut the reverse, a
    // Notch neither.
    gainSpin->setEnabled(EqGraph::isGainType(band.type));
    slopeBox->setEnabled(EqGraph::isCutType(band.type));
  } else {
    bandLabel->setText("No band selected");
  }
  updating = false;
}

}  // namespace brv
