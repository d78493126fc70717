// The input's Bus Mixer tab: its send level to the Master and to each bus,
// with the routing button of each.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/store.h"
#include "engine/engine.h"
#include "state/production_records.h"
#include "ui/kit/button.h"
#include "ui/kit/meters.h"
#include "ui/mixer/mixer_prefs.h"
#include "ui/mixer/settings/settings_pages.h"
#include "ui/mixer/settings/target.h"

namespace brv {

// Builds one column per destination, then fills them through refresh, which also runs on later
// store changes. The handlers hold the engine's functions by reference, so the engine must outlive
// the page; the widget as connection context drops them with the page.
QWidget* busMixerTab(Engine& engine, const Target& target) {
  FunctionEngine& functions = engine.functions();
  QVBoxLayout* page = nullptr;
  QWidget* widget = settingsPage(&page);
  const std::string key = target.key;
  auto* row = new QHBoxLayout;
  std::vector<std::pair<VFader*, Btn*>> columns;
  // Column i belongs to letters[i] throughout: M is the Master, the rest are bus letters. refresh
  // relies on both lists keeping this order.
  const std::string letters = "M" + std::string(kBusLetters);
  for (char letter : letters) {
    // Read once while the page is built; refresh leaves the enabled state alone.
    const bool enabled = letter == 'M' || busHasDevice(letter);
    auto* column = new QVBoxLayout;
    auto* fader = new VFader;
    fader->setObjectName(QString("send") + letter);
    fader->setFixedHeight(220);
    fader->setEnabled(enabled);
    column->addWidget(fader, 0, Qt::AlignHCenter);
    const std::string value(1, letter);
    auto* button = new Btn(QString::fromStdString(value));
    button->setFixedSize(30, 24);
    button->setEnabled(enabled);
    column->addWidget(button, 0, Qt::AlignHCenter);
    auto* name = new QLabel(letter == 'M' ? QString("Master") : QString("Bus %1").arg(QChar(letter)));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    row->addLayout(column);
    columns.emplace_back(fader, button);
    // The level travels as text after the letter: moving the fader of bus B sends "B," and the
    // value formatted by fixedNumber.
    QObject::connect(fader, &VFader::valueChanged, widget, [&functions, key, value](double v) {
      runMixerFunction(functions, "SetVolumeBusMixer", key, value + "," + fixedNumber(v, 1));
    });
    QObject::connect(button, &QPushButton::clicked, widget, [&functions, key, value] {
      runMixerFunction(functions, "AudioBus", key, value);
    });
  }
  row->addStretch();
  page->addLayout(row);
  auto* hint = new QLabel(
      "Send level of this input to each bus, and the routing buttons for every bus (disabled "
      "buses are enabled in Settings ▸ Audio Outputs).");
  hint->setWordWrap(true);
  page->addWidget(hint);
  page->addStretch();
  const auto refresh = [key, columns, letters] {
    const InputState* in = std::as_const(Store::get()).input(key);
    // If the input is gone while the page is open, the controls keep what they last showed.
    if (!in) return;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string letter(1, letters[i]);
      const auto it = in->audio.busVolume.find(letter);
      // A bus without a stored level stands at 100.
      columns[i].first->setValue(it == in->audio.busVolume.end() ? 100 : it->second);
      columns[i].second->setOn(routedTo(in->audio.buses, letters[i]));
    }
  };
  refresh();
  QObject::connect(&Store::get(), &Store::changed, widget, [refresh](const StoreChange& change) {
    // Changes flagged as run-time only do not reset the faders and buttons.
    if (!change.runTimeOnly()) refresh();
  });
  return widget;
}

}  // namespace brv
