// The MIDI side of the shortcut service: the port set, received events and
// the bindings they run, and sending.
#include <QDebug>
#include <QRegularExpression>
#include <cmath>

#include "app/edit_authors.h"
#include "app/queued_call.h"
#include "app/store.h"
#include "control/shortcuts/shortcuts.h"

namespace brv {

namespace {

// The value a controller position 0..127 gives a binding's function.
std::string controllerValue(const std::string& fn, int value, bool* button) {
  // The match is unanchored and case-sensitive, so the word may stand anywhere in the function's
  // name.
  static const QRegularExpression scaled(QStringLiteral("Volume|Gain|Balance|Alpha|Zoom|Pan"));
  *button = false;
  // Tested first: a name holding both "Fader" and "Volume" gets the 0..255 scale. Position 64
  // gives 64 / 127 * 255 = 128.5, sent as "129".
  if (fn.find("Fader") != std::string::npos)
    return std::to_string(std::lround(value / 127.0 * 255.0));
  // Position 64 gives 50.4 here, sent as "50"; 127 gives "100".
  if (scaled.match(QString::fromStdString(fn)).hasMatch())
    return std::to_string(std::lround(value / 127.0 * 100.0));
  *button = true;
  // No scale fits, so the caller treats the controller as a button and ignores its position.
  return {};
}

}  // namespace

void Shortcuts::rescanMidi() {
  if (!midi_) return;
  midi_->closeInputs();
  inputNames_.clear();
  outputNames_.clear();
  {
    // Sends take the same lock, so none can reach an output while the set is replaced. The block
    // must end before `refreshActivators`, which locks this non-recursive mutex again through
    // `activator`.
    std::lock_guard lock(outputMutex_);
    midi_->closeOutputs();
    std::string error;
    outputNames_ = midi_->openOutputs(&error);
    if (!error.empty()) qWarning() << "MIDI out:" << QString::fromStdString(error);
  }
  std::string error;
  inputNames_ = midi_->openInputs(
      [this](const std::uint8_t* bytes, std::size_t size) { receiveMidi(bytes, size); }, &error);
  if (!error.empty()) qWarning() << "MIDI in:" << QString::fromStdString(error);
  qInfo().noquote() << QStringLiteral("MIDI ports opened: inputs [%1], outputs [%2]")
                           .arg(inputNames_.join(", "), outputNames_.join(", "));
  Q_EMIT devicesChanged();
  refreshActivators();
}

void Shortcuts::checkMidiPorts() {
  if (!midi_ || !store_ || !store_->settings.options.controllerPnP) return;
  // The lists are compared in order, so the same ports in another order also cause a rescan.
  if (midi_->inputNames() != inputNames_ || midi_->outputNames() != outputNames_) rescanMidi();
}

void Shortcuts::receiveMidi(const std::uint8_t* bytes, std::size_t size) {
  const std::optional<MidiInput> input = readMidiInput(bytes, size);
  if (!input) return;
  const MidiInput m = *input;
  queueCall(this, [this, m] {
    // A controller's key or fader is the operator's hand.
    const OperatorEdits operatorsHand;
    Q_EMIT midiEvent(m.kind, m.channel, m.note, m.value);
  });
}

void Shortcuts::sendMidi(const std::string& type, int channel, int note, int value) {
  if (!midi_) return;
  const auto message = midiMessage(type, channel, note, value);
  std::lock_guard lock(outputMutex_);
  midi_->send(message.data(), message.size());
}

void Shortcuts::onMidi(const MidiEventInfo& info) {
  const OperatorEdits operatorsHand;
  MidiCapture capture;
  {
    // The capture is taken out and cleared under the lock but called after it, so a callback may
    // set `midiCapture` again without deadlock.
    std::lock_guard lock(captureMutex);
    capture = std::move(midiCapture);
    midiCapture = nullptr;
  }
  if (capture) {
    capture(info);
    return;
  }
  // Checked after the capture, so a control can be learned while a dialog is open or
  // `controlSurface` is off.
  if (modalActive() || !controlSurface()) return;
  // A copy, so a binding that changes the settings cannot invalidate this loop.
  const std::vector<Shortcut> shortcuts = store_->settings.shortcuts;
  for (const Shortcut& s : shortcuts) {
    if (!s.midi || s.disabled || s.midi->type != info.type || s.midi->note != info.note) continue;
    // Channel 0 in a binding takes the event from every channel.
    if (s.midi->channel != 0 && s.midi->channel != info.channel) continue;
    if (info.type == "Note") {
      // Any key other than "MIDINoteOff" makes the binding run on note-on.
      const bool wanted = s.key == "MIDINoteOff" ? !info.on : info.on;
      if (wanted) run(s, "");
      continue;
    }
    bool button = false;
    const std::string value = controllerValue(s.fn, info.value, &button);
    // A scaled function runs at every position, including 0; a button runs only when the event is
    // on.
    if (!button)
      run(s, value);
    else if (info.on)
      run(s, "");
  }
}

}  // namespace brv
