/*
 * Builds the tabbed dialog for one strip and keeps a registry of dialogs by key, so that a second
 * request for a key raises the window already there. Opening checks the key first, then fetches
 * one shared meter block and hands it to the effect editors, the meter display and, for inputs,
 * the Channel Mixer page. Effect pages are wired to the target by a getter and a setter. Inputs
 * get three routing pages more, while buses and the Master get an output section instead.
 */
#include "ui/mixer/settings/audio_settings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <map>

#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/engine.h"
#include "ui/kit/fit_window.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/mixer/settings/compressor_editor.h"
#include "ui/mixer/settings/eq_editor.h"
#include "ui/mixer/settings/gate_editor.h"
#include "ui/mixer/settings/settings_pages.h"
#include "ui/mixer/settings/target.h"

namespace brv {

namespace {

// The map owns no window. A QPointer turns null when its window is destroyed, so an entry may
// outlive its dialog and then counts as no dialog.
std::map<std::string, QPointer<TabbedWindow>>& openDialogs() {
  static std::map<std::string, QPointer<TabbedWindow>> dialogs;
  return dialogs;
}

// An effect editor's page: the editor reads and writes one record of the
// target through functions that hold only the key.
template <typename Editor, typename Record>
QWidget* effectPage(const Target& target, Record FxSettings::*field,
                    Record& (*fieldOf)(FxFields&), std::shared_ptr<StripMeters> meters) {
  QVBoxLayout* layout = nullptr;
  QWidget* page = settingsPage(&layout);
  // The closures outlive this call, and the caller's target is a local of openAudioSettings, so
  // they carry a copy.
  const Target t = target;
  auto* editor = new Editor([t, field] { return t.read().*field; },
                            [t, fieldOf](const Record& r) {
                              t.edit([&r, fieldOf](FxFields& f) { fieldOf(f) = r; });
                            },
                            std::move(meters));
  layout->addWidget(editor, 1);
  return page;
}

// Enter in a value box stores that box's value and nothing else: the
// dialog has no default button, and without this the first Reset would
// take the key.
class EnterStaysInTheBox : public QObject {
 public:
  using QObject::QObject;
  // Installed on the window, this sees a key press once the focused child has passed it up, so a
  // value box gets its Enter first and the window then swallows it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// Record is deduced from the FxSettings member and from these functions alike, so pairing, say,
// the EQ member with gateOf does not compile.
EqSettings& eqOf(FxFields& f) { return f.eq; }
CompressorSettings& compressorOf(FxFields& f) { return f.compressor; }
GateSettings& gateOf(FxFields& f) { return f.gate; }

}  // namespace

QString audioSettingsTitle(const Target& target) {
  QString name;
  if (target.isMaster()) {
    name = "Master";
  } else if (const char letter = target.busLetter()) {
    const BusState* bus = Store::get().production.audio.bus(letter);
    name = QString("Bus %1").arg(QChar(letter));
    // A bus without a record or a name keeps the short form, as in "Bus B".
    if (bus && !bus->name.empty()) name += " (" + QString::fromStdString(bus->name) + ")";
  } else if (const InputState* in = std::as_const(Store::get()).input(target.key)) {
    name = QString::fromStdString(in->title);
  }
  return "Audio Settings - " + name;
}

TabbedWindow* audioSettingsWindow(const std::string& key) {
  const auto it = openDialogs().find(key);
  return it == openDialogs().end() ? nullptr : it->second.data();
}

void openAudioSettings(Engine& engine, const std::string& key) {
  if (TabbedWindow* open = audioSettingsWindow(key)) {
    open->raise();
    open->activateWindow();
    return;
  }
  const Target target{key};
  if (target.isInput() && !std::as_const(Store::get()).input(key)) return;
  // A key that names neither an input, the Master nor a bus has no strip to edit.
  if (!target.isInput() && !target.isMaster() && !target.busLetter()) return;
  // Stays null without an audio engine; the dialog still opens and the pages receive the null
  // pointer.
  std::shared_ptr<StripMeters> meters;
  if (AudioEngine* audio = engine.audioEngine()) meters = audio->meters(target.meterKey());

  auto* window = new TabbedWindow(audioSettingsTitle(target), 1000, 560, MainWindow::instance(),
                                  true, false);
  // Overwrites the null pointer that an earlier dialog of this key may have left.
  openDialogs()[key] = window;
  window->installEventFilter(new EnterStaysInTheBox(window));
  window->hideFooter();
  window->addPage("General", generalTab(target, window));
  window->addPage("Plugins", pluginsTab(target, window));
  window->addPage("EQ", effectPage<EqEditor>(target, &FxSettings::eq, &eqOf, meters));
  window->addPage("Compressor", effectPage<CompressorEditor>(target, &FxSettings::compressor,
                                                             &compressorOf, meters));
  window->addPage("Noise Gate", effectPage<GateEditor>(target, &FxSettings::gate, &gateOf, meters));
  if (target.isInput()) {
    window->addPage("Channel Mixer", channelMixerTab(engine, target, meters, window));
    window->addPage("Channel Matrix", channelMatrixTab(engine, target));
    window->addPage("Bus Mixer", busMixerTab(engine, target));
  }
  // The meter display joins the row that is the body layout's first item; if that item is no
  // horizontal layout, the cast gives null and the display is left out.
  if (auto* row = qobject_cast<QHBoxLayout*>(window->bodyLayout->itemAt(0)->layout()))
    row->addWidget(meterBlock(target, meters, window->bodyWidget));
  if (!target.isInput()) window->bodyLayout->addWidget(outputSection(engine, target));
  window->bodyLayout->addWidget(stripBar(engine, target, window));
  window->show();
  // Pages as wide as the widest of them needs (the EQ's band row), as far
  // as the screen allows.
  FitRequest fit;
  for (int i = 0; i < window->pages()->count(); ++i)
    if (auto* area = qobject_cast<QScrollArea*>(window->pages()->widget(i))) fit.pages << area;
  fitWindow(window, fit);
}

}  // namespace brv
