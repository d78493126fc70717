// The bar along the bottom of the Audio Settings dialog: for an input its
// headphones button and level and the options "Visible in Mixer" and "Solo
// PFL"; for every target the Close button.
#include <QCheckBox>
#include <QHBoxLayout>
#include <cmath>

#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/meters.h"
#include "ui/kit/window.h"
#include "ui/mixer/mixer_prefs.h"
#include "ui/mixer/settings/settings_pages.h"
#include "ui/mixer/settings/target.h"

namespace brv {

// Controls write through the target or a named function, and the store's change signal brings the
// result back into them through refresh. The handlers keep a reference to the engine's functions,
// so the engine must outlive the bar, while the target is copied and may go away after the call.
QWidget* stripBar(Engine& engine, const Target& target, TabbedWindow* window) {
  FunctionEngine& functions = engine.functions();
  auto* bar = new QWidget;
  bar->setObjectName("stripBar");
  bar->setStyleSheet("background:#0A0F14;");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(10, 6, 10, 6);
  const Target t = target;
  if (t.isInput()) {
    auto* phones = new Btn(QString(), "Headphones (click to mute / unmute, drag the knob for level)");
    phones->setIcon(icon("headphones", QColor("#D8DADD"), 16));
    phones->setFixedSize(26, 22);
    auto* knob = new Knob;
    knob->setObjectName("headphonesLevel");
    auto* visible = new QCheckBox("Visible in Mixer");
    auto* pfl = new QCheckBox("Solo PFL");
    row->addWidget(phones);
    row->addWidget(knob);
    row->addSpacing(12);
    row->addWidget(visible);
    row->addWidget(pfl);
    // The captured widgets become children of the bar through its layout, and the connections use
    // the bar as context, so no handler runs after they are destroyed. If the input is gone, the
    // controls keep their last values.
    const auto refresh = [t, phones, knob, visible, pfl] {
      const InputState* in = std::as_const(Store::get()).input(t.key);
      if (!in) return;
      const StripSettings& a = in->audio;
      phones->setOn(a.headphones);
      if (std::abs(knob->value - a.headphonesVolume) > 1e-9) {
        knob->value = a.headphonesVolume;
        knob->update();
      }
      // setChecked emits toggled when the state changes; without the blockers a refresh would
      // write back to the store or run the PFL function again.
      const QSignalBlocker b1(visible), b2(pfl);
      visible->setChecked(a.visibleInMixer);
      pfl->setChecked(a.soloPfl);
    };
    refresh();
    QObject::connect(&Store::get(), &Store::changed, bar, [refresh](const StoreChange& change) {
      if (!change.runTimeOnly()) refresh();
    });
    QObject::connect(phones, &QPushButton::clicked, bar, [t] {
      // The new state is the opposite of the stored one, not of what the button shows.
      t.editInput([](InputState& in) { in.audio.headphones = !in.audio.headphones; });
    });
    QObject::connect(knob, &Knob::valueChanged, bar, [t](double v) {
      t.editInput([v](InputState& in) { in.audio.headphonesVolume = v; });
    });
    QObject::connect(visible, &QCheckBox::toggled, bar, [t](bool on) {
      t.editInput([on](InputState& in) { in.audio.visibleInMixer = on; });
    });
    // PFL goes through a named mixer function with the input's key, where the other controls edit
    // the input's record directly.
    QObject::connect(pfl, &QCheckBox::toggled, bar, [&functions, t](bool on) {
      runMixerFunction(functions, on ? "SoloPFLOn" : "SoloPFLOff", t.key);
    });
  }
  row->addStretch();
  auto* close = new Btn("Close");
  close->setMinimumWidth(80);
  QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
  row->addWidget(close);
  return bar;
}

}  // namespace brv
