#include "control/shortcuts/shortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "control/shortcuts/key_names.h"
#include "engine/engine.h"
#include "state/function_call.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"
#include "ui/main_window.h"

namespace brv {

namespace {

constexpr int kMaxTriggerDepth = 5;
constexpr qint64 kToastGapMs = 1500;
constexpr int kToastMs = 4000;
constexpr int kPortCheckMs = 3000;
constexpr int kGamepadPollMs = 30;

bool isModifierKey(int key) {
  return (key >= Qt::Key_Shift && key <= Qt::Key_Alt) || key == Qt::Key_AltGr ||
         key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

bool isTextEntry(QWidget* widget) {
  if (!widget) return false;
  if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
      qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
    return true;
  auto* combo = qobject_cast<QComboBox*>(widget);
  return combo && combo->isEditable();
}

// Texts of digits only are gamepad button numbers, not key names.
bool isKeyName(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return true;
  return false;
}

qint64 monotonicMs() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

}  // namespace

Shortcuts::Shortcuts()
    : clock_(&monotonicMs), toast_([](const QString& text, int ms) { showToast(text, ms); }) {}

Shortcuts::~Shortcuts() { shutdown(); }

Shortcuts& Shortcuts::get() {
  static Shortcuts* service = new Shortcuts;
  return *service;
}

void Shortcuts::init(Engine& engine, Store& store) { init(engine, store, Devices{}); }

void Shortcuts::init(Engine& engine, Store& store, Devices devices) {
  engine_ = &engine;
  store_ = &store;
  started_ = true;
  midi_ = devices.midi ? std::move(devices.midi) : makeMidiBackend();
  gamepads_ = devices.gamepads ? std::move(devices.gamepads) : gamepad::makeSdlSource();
  qApp->installEventFilter(this);
  actsConnection_ = connect(&engine, &Engine::activatorChanged, this,
                            [this](const QString& event, int input, const QString& value) {
                              activator(event.toStdString(), input, value.toStdString());
                            });
  connect(this, &Shortcuts::midiEvent, this, [this](int type, int channel, int note, int value) {
    onMidi(brv::midiEvent(MidiInput{type, channel, note, value}));
  });
  rescanMidi();
  if (devices.timers) {
    portTimer_ = new QTimer(this);
    connect(portTimer_, &QTimer::timeout, this, &Shortcuts::checkMidiPorts);
    portTimer_->start(kPortCheckMs);
    padTimer_ = new QTimer(this);
    connect(padTimer_, &QTimer::timeout, this, &Shortcuts::pollGamepads);
    padTimer_->start(kGamepadPollMs);
  }
}

void Shortcuts::shutdown() {
  if (!started_) return;
  started_ = false;
  if (qApp) qApp->removeEventFilter(this);
  disconnect(actsConnection_);
  disconnect(this, &Shortcuts::midiEvent, this, nullptr);
  delete portTimer_;
  delete padTimer_;
  portTimer_ = padTimer_ = nullptr;
  if (midi_) {
    midi_->closeInputs();
    std::lock_guard lock(outputMutex_);
    midi_->closeOutputs();
  }
  gamepads_.reset();
}

bool Shortcuts::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (keyCapture) {
    if (isModifierKey(key->key())) return false;
    const std::string name = shortcutKeyName(key);
    if (name.empty()) return false;
    KeyCapture capture = std::move(keyCapture);
    keyCapture = nullptr;
    capture(name, shortcutModifiers(key->modifiers()));
    return true;
  }
  if (watched->isWidgetType()) {
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (window != MainWindow::instance() && !window->property("brvShortcuts").toBool())
      return false;
    return handleKey(key, true);
  }
  // Plain windows (the fullscreen outputs) opt in with the property; the
  // windows that carry widgets pass the press on to their widgets.
  if (watched->isWindowType() && watched->property("brvShortcuts").toBool())
    return handleKey(key, true);
  return false;
}

bool Shortcuts::modalActive() { return QApplication::activeModalWidget() != nullptr; }

bool Shortcuts::handleKey(QKeyEvent* event, bool down) {
  if (!down || event->isAutoRepeat() || modalActive() || QApplication::activePopupWidget() ||
      isTextEntry(QApplication::focusWidget()))
    return false;
  const std::string name = shortcutKeyName(event);
  if (name.empty()) return false;
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (trigger(name, shortcutModifiers(modifiers))) return true;
  if (event->key() == Qt::Key_Comma && modifiers == Qt::ControlModifier) {
    QTimer::singleShot(0, qApp, [] { openSettings(QString()); });
    return true;
  }
  return false;
}

bool Shortcuts::trigger(const std::string& keyName, const std::vector<std::string>& modifiers) {
  if (!store_) return false;
  const std::vector<std::string> wanted = matchModifiers(modifiers);
  std::vector<Shortcut> matches;
  for (const Shortcut& s : store_->settings.shortcuts) {
    if (s.key == keyName && !s.midi && !s.disabled && matchModifiers(s.modifiers) == wanted)
      matches.push_back(s);
  }
  if (triggerDepth_ < kMaxTriggerDepth) {
    ++triggerDepth_;
    for (const Shortcut& s : matches) {
      run(s, "");
      for (const std::string& extra : s.extraKeys)
        if (!extra.empty() && isKeyName(extra)) trigger(extra, {});
    }
    --triggerDepth_;
  }
  return !matches.empty();
}

void Shortcuts::run(const Shortcut& shortcut, const std::string& valueOverride) {
  if (shortcut.disabled || !engine_) return;
  FunctionCall call =
      makeCall(shortcut.fn, shortcut.input, valueOverride.empty() ? shortcut.value : valueOverride);
  if (shortcut.duration != 0 && std::isfinite(shortcut.duration)) {
    const double whole = std::clamp(std::trunc(shortcut.duration), -1e15, 1e15);
    call.set("Duration", std::to_string(static_cast<long long>(whole)));
  }
  if (shortcut.mix >= 2) call.set("Mix", std::to_string(shortcut.mix - 1));
  std::string error;
  // One a remote caller imported runs as that caller's call would.
  if (engine_->functions().tryExecute(call, &error,
                                      shortcut.remoteImport ? CallOrigin::Remote : CallOrigin::Local))
    return;
  qWarning() << "Shortcut failed:" << QString::fromStdString(shortcut.fn)
             << QString::fromStdString(error);
  const QString message = QStringLiteral("Shortcut %1: %2 \u2014 %3")
                              .arg(shortcut.key.empty() ? QStringLiteral("MIDI")
                                                        : QString::fromStdString(shortcut.key),
                                   QString::fromStdString(shortcut.fn),
                                   QString::fromStdString(error));
  QMetaObject::invokeMethod(this, [this, message] { showFailure(message); }, Qt::QueuedConnection);
}

void Shortcuts::showFailure(const QString& message) {
  const qint64 now = clock_();
  if (toastShown_ && now - lastToast_ < kToastGapMs) return;
  toastShown_ = true;
  lastToast_ = now;
  toast_(message, kToastMs);
}

bool Shortcuts::controlSurface() const {
  return store_ && store_->settings.options.controlSurface;
}

}  // namespace brv
