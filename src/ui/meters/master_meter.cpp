/*
 * Shows the level of one bus or input: onFrame asks for a repaint after a rendered frame, and
 * paintEvent fetches the values through level() and hands them to meters::paintMeter. level() also
 * feeds the tooltip, so text and bars use the same source. The chosen centre source sits in the
 * settings, not in the widget, so a menu choice takes effect at the next paint.
 */
#include "ui/meters/master_meter.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>
#include <nlohmann/json.hpp>

#include "app/module_ext.h"
#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/menu_section.h"
#include "ui/kit/modal.h"
#include "ui/kit/steady_ms.h"
#include "ui/kit/theme.h"
#include "ui/meters/master_meter_drawing.h"

namespace brv {

namespace {

constexpr const char* kBlob = "monitors";

}  // namespace

MasterMeter::MasterMeter(Engine& engine, QWidget* parent, Kind kind)
    : QWidget(parent),
      peakAt{meters::kNeverPeaked, meters::kNeverPeaked},
      engine_(engine),
      kind_(kind) {
  connect(&engine_, &Engine::frameRendered, this, &MasterMeter::onFrame);
}

void MasterMeter::setLetter(bool on) {
  if (letter_ == on) return;
  letter_ = on;
  update();
}

QString MasterMeter::centreSource() { return meters::centreSourceIn(settingsExt(kBlob)); }

void MasterMeter::setCentreSource(const QString& value) {
  // Reads the whole blob, changes one key and writes it back, so the other monitor settings
  // survive.
  setSettingsExt(kBlob, meters::withCentreSource(settingsExt(kBlob), value));
}

std::array<float, 2> MasterMeter::level(bool* muted, QString* label) const {
  const ProductionState& p = Store::get().production;
  const MeterLevels& m = engine_.frameLoop().runTimeStatus()->meters;
  bool isMuted = false;
  QString name;
  std::array<float, 2> levels{0, 0};
  if (kind_ == Master) {
    levels = m.master;
    isMuted = p.audio.master.muted;
    name = "Master";
  } else if (centreSource() == "Solo") {
    levels = m.headphones;
    isMuted = p.audio.headphonesMuted;
    name = "Solo (headphones)";
  } else if (const InputState* in = p.preview ? Store::get().input(*p.preview) : nullptr) {
    // An input without an entry in the levels reads as silence but keeps its name and mute state,
    // such as "Preview: 3 Camera"; with no preview input the name is just "Preview".
    const auto it = m.inputs.find(in->key);
    if (it != m.inputs.end()) levels = it->second;
    isMuted = in->audio.muted;
    name = QString("Preview: %1 %2").arg(in->number).arg(QString::fromStdString(in->title));
  } else {
    name = "Preview";
  }
  // Either pointer may be null; paintEvent passes no label.
  if (muted) *muted = isMuted;
  if (label) *label = name;
  return levels;
}

QString MasterMeter::levelText() const {
  bool muted = false;
  QString label;
  const auto levels = level(&muted, &label);
  return meters::levelText(label, levels[0], levels[1], muted, kind_ == Centre);
}

bool MasterMeter::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), levelText(), this);
    return true;
  }
  return QWidget::event(event);
}

void MasterMeter::onFrame() {
  if (!isVisible()) return;
  update();
  // isVisible() is true for a tooltip of any widget, so underMouse() limits the refresh to this
  // meter.
  if (QToolTip::isVisible() && underMouse())
    QToolTip::showText(QCursor::pos(), levelText(), this);
}

void MasterMeter::contextMenuEvent(QContextMenuEvent* event) {
  if (kind_ != Centre) {
    QWidget::contextMenuEvent(event);
    return;
  }
  QMenu menu;
  addMenuSection(menu, "Meter between the monitors");
  // centreSource() returns one of the three values whatever is stored, so exactly one entry is
  // checked.
  const QString current = centreSource();
  const std::pair<const char*, const char*> items[] = {
      {"Preview input", "Preview"}, {"Solo (headphones)", "Solo"}, {"Off", "Off"}};
  for (const auto& [text, value] : items) {
    QAction* action = menu.addAction(text);
    action->setCheckable(true);
    action->setChecked(current == value);
    const QString v = value;
    connect(action, &QAction::triggered, &menu, [v] { setCentreSource(v); });
  }
  runMenu(menu, event->globalPos());
}

void MasterMeter::paintEvent(QPaintEvent*) {
  meters::MeterPaint m;
  m.width = width();
  m.height = height();
  m.levels = level(&m.muted, nullptr);
  m.trough = theme::meterTrough;
  if (letter_) m.letter = kind_ == Master ? 'M' : (centreSource() == "Solo" ? 'S' : 'P');
  QPainter painter(this);
  // paintMeter updates peakAt as it paints, so a peak that comes and goes between paints is not
  // held.
  meters::paintMeter(painter, m, peakAt, clock ? clock() : steadyMs());
}

}  // namespace brv
