/*
 * Turns key, gamepad and MIDI input into a FoundControl and returns the one on display when the
 * dialog is accepted. findControl builds the dialog, arms the capture hooks, runs modally and
 * disarms; foundKey and foundMidi do the naming and touch no dialog. The hooks and the dialog
 * share a Capture through a shared_ptr, so a late call still finds valid memory and sees a null
 * dialog pointer. Both hooks lead to show, which overwrites the previous result.
 */
#include "control/editors/ui/find_control.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <mutex>

#include "app/queued_call.h"
#include "control/editors/key_display.h"
#include "control/editors/ui/editor_parent.h"
#include "control/shortcuts/key_names.h"
#include "control/shortcuts/shortcuts.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"

namespace brv {

namespace {

constexpr const char* kWaitingStyle =
    "background:#fff;color:#888;border:1px solid #7A7A7A;padding:4px 6px;font-size:12px;";
constexpr const char* kCapturedStyle =
    "background:#fff;color:#000;border:1px solid #7A7A7A;padding:4px 6px;font-size:12px;";

// What the hooks of one showing share; the widgets go with the dialog.
struct Capture {
  // Cleared by Qt when the dialog is destroyed; both hooks test it before they touch the display
  // or the OK button.
  QPointer<QDialog> dialog;
  QPointer<QLabel> display;
  QPointer<QPushButton> ok;
  // Empty until the first capture, then the latest one, which is also what the display shows.
  std::optional<FoundControl> result;
};

void show(Capture& capture, FoundControl found) {
  capture.display->setText(found.label);
  capture.display->setStyleSheet(kCapturedStyle);
  capture.ok->setEnabled(true);
  capture.result = std::move(found);
}

void armKeys(const std::shared_ptr<Capture>& capture) {
  Shortcuts::get().keyCapture = [capture](const std::string& name,
                                          const std::vector<std::string>& modifiers) {
    if (!capture->dialog) return;
    show(*capture, foundKey(name, modifiers));
    // Deferred by one event loop turn so that the assignment does not replace the std::function
    // whose body is still running. With the dialog as context, the timer does nothing once the
    // dialog is gone.
    QTimer::singleShot(0, capture->dialog, [capture] { armKeys(capture); });
  };
}

// Sets midiCapture under captureMutex, unlike keyCapture, which is assigned without a lock. The
// hook itself touches no widget: it queues the work to qApp, whose thread owns the widgets.
void armMidi(const std::shared_ptr<Capture>& capture) {
  Shortcuts& service = Shortcuts::get();
  std::lock_guard lock(service.captureMutex);
  service.midiCapture = [capture](const MidiEventInfo& event) {
    // Handled on a later turn, after the messages already queued: of a
    // moving fader the display shows a sample.
    queueCall(qApp, [capture, event] {
      if (!capture->dialog) return;
      show(*capture, foundMidi(event));
      armMidi(capture);
    });
  };
}

void disarm() {
  Shortcuts& service = Shortcuts::get();
  service.keyCapture = nullptr;
  std::lock_guard lock(service.captureMutex);
  service.midiCapture = nullptr;
}

}  // namespace

FoundControl foundKey(const std::string& name, const std::vector<std::string>& modifiers) {
  FoundControl found;
  found.key = name;
  found.modifiers = modifiers;
  found.label = shortcutLabel(modifiers, keyDisplayName(name), "+");
  static const std::string kButton = "JoystickButtonDown:";
  // "JoystickButtonDown:4" gives the key "JoystickButtonDown", button 4 and the label "Joystick
  // Button 4". A suffix that is no number, or a negative one, leaves `button` unset and the label
  // without a number.
  if (name.rfind(kButton, 0) == 0) {
    found.key = "JoystickButtonDown";
    bool ok = false;
    const QString digits = QString::fromStdString(name.substr(kButton.size()));
    const int number = digits.toInt(&ok);
    if (ok && number >= 0) {
      found.button = number;
      found.label = QString("Joystick Button %1").arg(number);
    } else {
      found.label = "Joystick Button";
    }
  }
  return found;
}

FoundControl foundMidi(const MidiEventInfo& event) {
  FoundControl found;
  // Any type other than "Note" is treated as a controller: controller 7 on channel 1 at value 100
  // reads "MIDI ControlChange 7 (Channel 1, value 100)", while note 60 on channel 2 reads "MIDI
  // Note 60 (Channel 2)".
  const bool note = event.type == "Note";
  found.key = note ? "MIDINoteOn" : "MIDIControlChange";
  found.midi = ShortcutMidi{event.channel, event.note, note ? "Note" : "ControlChange"};
  found.event = event;
  found.fromMidi = true;
  found.label = QString("MIDI %1 %2 (Channel %3%4)")
                    .arg(note ? "Note" : "ControlChange")
                    .arg(event.note)
                    .arg(event.channel)
                    .arg(note ? QString() : QString(", value %1").arg(event.value));
  return found;
}

std::optional<FoundControl> findControl(QWidget* parent, bool midiOnly) {
  Window dialog("Find Control", 440, 0, parent, false);
  auto* prompt = new QLabel(midiOnly ? "Press a button or move a control on the MIDI controller"
                                     : "Press a button on the keyboard or controller");
  prompt->setStyleSheet("font-size:13px;");
  auto* display = new QLabel("Waiting...");
  display->setObjectName("captureDisplay");
  display->setFixedHeight(26);
  display->setStyleSheet(kWaitingStyle);
  auto* note = new QPushButton(
      "Note: If you would like to use a MIDI controller, click here to enable it first");
  note->setStyleSheet(
      "QPushButton{background:#FFF2A8;color:#000;border:1px solid #E0C84A;padding:6px 8px;"
      "text-align:left;}");
  dialog.bodyLayout->addWidget(prompt);
  dialog.bodyLayout->addWidget(display);
  dialog.bodyLayout->addWidget(note);
  Btn* ok = dialog.addFooterButton("OK", true);
  ok->setEnabled(false);
  Btn* cancel = dialog.addFooterButton("Cancel");
  // The window is created with height 0, so the real height is taken from the size hint once the
  // content and the footer are in place.
  dialog.resize(440, dialog.sizeHint().height());

  auto capture = std::make_shared<Capture>();
  capture->dialog = &dialog;
  capture->display = display;
  capture->ok = ok;
  if (!midiOnly) armKeys(capture);
  armMidi(capture);
  QObject::connect(note, &QPushButton::clicked, &dialog, [&dialog] { openMidiDevices(&dialog); });
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  const int outcome = runModal(dialog);
  disarm();
  if (outcome != QDialog::Accepted || !capture->result) return std::nullopt;
  return capture->result;
}

void openFindControl(bool midiOnly, const FoundControlCallback& callback) {
  const std::optional<FoundControl> found = findControl(editorParent(), midiOnly);
  if (!found || !callback) return;
  if (found->fromMidi)
    callback(found->key, {}, &found->event);
  else
    callback(found->key, found->modifiers, nullptr);
}

}  // namespace brv
