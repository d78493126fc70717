// The shortcut service: turns key presses, MIDI notes and controllers and
// gamepad buttons into the named function calls bound to them in the
// settings list `shortcuts`, and sends activator feedback to the MIDI
// outputs. It reads the settings at each event and never writes them.
//
// Keys arrive through `trigger`, from the key filter that the shortcut
// windows' module puts on the application (it decides which windows take
// shortcuts and when a text field, a modal dialog or a popup keeps them).
// MIDI input arrives on the back end's thread and is posted to the GUI
// thread; gamepads are polled every 30 ms. MIDI and gamepad bindings act
// only while the option `controlSurface` is on.
//
// Windows that learn a control set `keyCapture` (the next named key press,
// and every gamepad press or direction while it stays set) or, under
// `captureMutex`, `midiCapture` (the next MIDI event); a captured control
// runs no binding.
//
// GUI thread only, but for `midiCapture` and the back end's receiver.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control/shortcuts/gamepads.h"
#include "control/shortcuts/midi_backend.h"
#include "control/shortcuts/midi_messages.h"
#include "state/settings_controls.h"

class QTimer;

namespace brv {

class Engine;
class Store;

class Shortcuts : public QObject {
  Q_OBJECT

 public:
  using KeyCapture =
      std::function<void(const std::string& keyName, const std::vector<std::string>& modifiers)>;
  using MidiCapture = std::function<void(const MidiEventInfo&)>;

  // What the service talks to; `init` makes the real ones for empty slots.
  struct Devices {
    std::unique_ptr<MidiBackend> midi;
    std::unique_ptr<gamepad::Source> gamepads;
    bool timers = true;  // the 3 s MIDI port check and the 30 ms gamepad poll
  };

  Shortcuts();
  ~Shortcuts() override;

  // The process-wide service; lives until the process ends.
  static Shortcuts& get();

  // Follows the engine's activator changes, opens the MIDI ports and starts
  // the timers.
  void init(Engine& engine, Store& store, Devices devices);
  void init(Engine& engine, Store& store);
  // Closes the MIDI ports and stops following.
  void shutdown();

  // Runs the key bindings of a key name and modifier list (in any order),
  // and their extraKeys chains up to five levels; true when one matched.
  bool trigger(const std::string& keyName, const std::vector<std::string>& modifiers);
  // Runs one binding; a failure is logged and shown in a toast, at most one
  // toast per 1.5 s.
  void run(const Shortcut& shortcut, const std::string& valueOverride);

  // ---- MIDI ---------------------------------------------------------------
  // Closes every port and opens every port offered now, then tells
  // `devicesChanged` and sends the activators again.
  void rescanMidi();
  QStringList midiInputs() const { return inputNames_; }
  QStringList midiOutputs() const { return outputNames_; }
  // One message to every output: a note for "Note", else a controller.
  void sendMidi(const std::string& type, int channel, int note, int value);
  // A received event: to the capture when one waits, else the bindings.
  void onMidi(const MidiEventInfo& info);
  // With `controllerPnP` on, rescans once when the offered ports differ
  // from the open ones.
  void checkMidiPorts();
  // The back end's receiver: reads a message and posts it to the GUI thread.
  void receiveMidi(const std::uint8_t* bytes, std::size_t size);

  // ---- gamepads -----------------------------------------------------------
  void pollGamepads();
  void gamepadButton(int button, bool pressed);
  void gamepadPad(int direction);

  // ---- activator feedback -------------------------------------------------
  // Sends the feedback of the activators of an event and input number.
  void activator(const std::string& event, int inputNumber, const std::string& valueText);
  // Sends the current value of every activator again.
  void refreshActivators();

  // The clock of the failure toast's gap (ms), and where failure toasts go
  // (the shortcut windows' module shows them; without one a failure is
  // only logged).
  void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
  void setToast(std::function<void(const QString&, int)> toast) { toast_ = std::move(toast); }
  // Whether a modal dialog has the application: MIDI and gamepad bindings
  // then wait. The shortcut windows' module answers it; without one nothing
  // is modal.
  void setModalCheck(std::function<bool()> check) { modalCheck_ = std::move(check); }

  KeyCapture keyCapture;
  MidiCapture midiCapture;  // under captureMutex
  std::mutex captureMutex;

 Q_SIGNALS:
  void devicesChanged();
  // A received note (type 0) or controller (type 1), on the GUI thread.
  void midiEvent(int type, int channel, int note, int value);

 private:
  void showFailure(const QString& message);
  bool controlSurface() const;
  bool modalActive() const { return modalCheck_ && modalCheck_(); }

  Engine* engine_ = nullptr;
  Store* store_ = nullptr;
  bool started_ = false;
  int triggerDepth_ = 0;
  std::vector<int> buttonStates_;
  std::vector<int> padStates_;
  std::unique_ptr<MidiBackend> midi_;
  std::unique_ptr<gamepad::Source> gamepads_;
  std::mutex outputMutex_;
  QStringList inputNames_;
  QStringList outputNames_;
  QTimer* portTimer_ = nullptr;
  QTimer* padTimer_ = nullptr;
  QMetaObject::Connection actsConnection_;
  std::function<qint64()> clock_;
  std::function<void(const QString&, int)> toast_;
  std::function<bool()> modalCheck_;
  qint64 lastToast_ = 0;
  bool toastShown_ = false;
};

}  // namespace brv
