/*
 * Runs the functions bound to shortcuts when a key name is triggered, and wires the service to its
 * MIDI ports, gamepads and engine. init takes the devices handed in or builds the system ones,
 * connects the signals and starts the two timers; shutdown undoes this. trigger finds the matching
 * shortcuts in the store, and run turns each into a function call for the engine. A failed call is
 * logged and shown as a toast, with toasts limited in rate.
 */
#include "control/shortcuts/shortcuts.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/edit_authors.h"
#include "app/queued_call.h"
#include "app/store.h"
#include "control/shortcuts/key_names.h"
#include "engine/engine.h"
#include "state/function_call.h"

namespace brv {

namespace {

constexpr int kMaxTriggerDepth = 5;
constexpr qint64 kToastGapMs = 1500;
constexpr int kToastMs = 4000;
constexpr int kPortCheckMs = 3000;
constexpr int kGamepadPollMs = 30;

// Texts of digits only are gamepad button numbers, not key names.
bool isKeyName(const std::string& text) {
  // "12" is a button number and "F1" a key name; empty text is not a key name either.
  for (char c : text)
    if (c < '0' || c > '9') return true;
  return false;
}

qint64 monotonicMs() {
  // The clock starts with the first call, so its values count from about 0.
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

}  // namespace

Shortcuts::Shortcuts() : clock_(&monotonicMs) {}

Shortcuts::~Shortcuts() { shutdown(); }

Shortcuts& Shortcuts::get() {
  // Never deleted, so the destructor does not run at exit and shutdown has to be called
  // explicitly.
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
  actsConnection_ = connect(&engine, &Engine::activatorChanged, this,
                            [this](const QString& event, int input, const QString& value) {
                              activator(event.toStdString(), input, value.toStdString());
                            });
  // The connection has this object as its context, so a signal emitted on the MIDI thread is
  // queued and onMidi runs on this object's thread.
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
  // Makes a second call harmless, such as the destructor's after an explicit shutdown.
  if (!started_) return;
  started_ = false;
  disconnect(actsConnection_);
  // Drops the connection init made; a later init would otherwise add a second one and handle each
  // message twice.
  disconnect(this, &Shortcuts::midiEvent, this, nullptr);
  // The timers go before the devices, so no poll or port check finds them closed. Without timers
  // the pointers are null, which delete accepts.
  delete portTimer_;
  delete padTimer_;
  portTimer_ = padTimer_ = nullptr;
  if (midi_) {
    midi_->closeInputs();
    // Sending happens under this lock, so the outputs cannot close in the middle of a message.
    std::lock_guard lock(outputMutex_);
    midi_->closeOutputs();
  }
  gamepads_.reset();
}

bool Shortcuts::trigger(const std::string& keyName, const std::vector<std::string>& modifiers) {
  if (!store_) return false;
  const std::vector<std::string> wanted = matchModifiers(modifiers);
  // Holds copies, so a function that edits the shortcut list while running cannot invalidate the
  // loop below.
  std::vector<Shortcut> matches;
  for (const Shortcut& s : store_->settings.shortcuts) {
    if (s.key == keyName && !s.midi && !s.disabled && matchModifiers(s.modifiers) == wanted)
      matches.push_back(s);
  }
  // Extra keys trigger further shortcuts, which could go round forever. A shortcut without
  // modifiers that lists its own key once runs five times; the sixth call runs nothing.
  if (triggerDepth_ < kMaxTriggerDepth) {
    ++triggerDepth_;
    for (const Shortcut& s : matches) {
      run(s, "");
      for (const std::string& extra : s.extraKeys)
        if (!extra.empty() && isKeyName(extra)) trigger(extra, {});
    }
    --triggerDepth_;
  }
  // Tells whether a shortcut matched, even if its function failed or the depth limit kept it from
  // running.
  return !matches.empty();
}

void Shortcuts::run(const Shortcut& shortcut, const std::string& valueOverride) {
  if (shortcut.disabled || !engine_) return;
  FunctionCall call =
      makeCall(shortcut.fn, shortcut.input, valueOverride.empty() ? shortcut.value : valueOverride);
  if (shortcut.duration != 0 && std::isfinite(shortcut.duration)) {
    // The fraction is cut off, so 2.7 becomes "2". The clamp keeps the conversion to long long in
    // range for huge values.
    const double whole = std::clamp(std::trunc(shortcut.duration), -1e15, 1e15);
    call.set("Duration", std::to_string(static_cast<long long>(whole)));
  }
  // A mix of 3 is passed as "2"; 0 and 1 leave the argument unset.
  if (shortcut.mix >= 2) call.set("Mix", std::to_string(shortcut.mix - 1));
  std::string error;
  // One a remote caller brought in runs as that caller's call would; one a
  // remote caller set off (the keys it typed) is weighed as its call.
  const StepOnCallersWord onItsWord;
  if (engine_->functions().tryExecute(call, &error, shortcut.origin)) return;
  qWarning() << "Shortcut failed:" << QString::fromStdString(shortcut.fn)
             << QString::fromStdString(error);
  const QString message = QStringLiteral("Shortcut %1: %2 \u2014 %3")
                              .arg(shortcut.key.empty() ? QStringLiteral("MIDI")
                                                        : QString::fromStdString(shortcut.key),
                                   QString::fromStdString(shortcut.fn),
                                   QString::fromStdString(error));
  queueCall(this, [this, message] { showFailure(message); });
}

void Shortcuts::showFailure(const QString& message) {
  const qint64 now = clock_();
  // The gap counts from the last toast shown, not the last failure: of failures at 0, 1000 and
  // 1600 ms, the first and third are shown. The flag lets the first through whatever the clock
  // reads.
  if (toastShown_ && now - lastToast_ < kToastGapMs) return;
  toastShown_ = true;
  lastToast_ = now;
  if (toast_) toast_(message, kToastMs);
}

bool Shortcuts::controlSurface() const {
  // False until init has supplied a store.
  return store_ && store_->settings.options.controlSurface;
}

}  // namespace brv
