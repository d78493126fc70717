// The MIDI Devices window: the MIDI ports the shortcut service opened, kept
// up to date while the window exists, and a rescan.
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "control/editors/ui/editor_parent.h"
#include "control/editors/ui/find_control.h"
#include "control/shortcuts/shortcuts.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"

namespace brv {

namespace {

// Returns a list whose object name comes from the heading, "Inputs" giving "inputsList". The
// widgets have no parent yet; they get one when the caller adds `columns` to the window's layout.
QListWidget* portColumn(QHBoxLayout* columns, const QString& heading) {
  auto* column = new QVBoxLayout;
  auto* label = new QLabel(heading);
  label->setStyleSheet("font-weight:700;");
  auto* list = new QListWidget;
  list->setObjectName(heading.toLower() + "List");
  list->setFixedHeight(110);
  column->addWidget(label);
  column->addWidget(list);
  columns->addLayout(column);
  return list;
}

}  // namespace

void openMidiDevices() { openMidiDevices(editorParent()); }

void openMidiDevices(QWidget* parent) {
  Window window("MIDI Devices", 460, 0, parent, false);
  window.bodyLayout->addWidget(
      new QLabel("MIDI devices are enabled automatically when connected. Connected devices:"));
  auto* columns = new QHBoxLayout;
  QListWidget* inputs = portColumn(columns, "Inputs");
  QListWidget* outputs = portColumn(columns, "Outputs");
  window.bodyLayout->addLayout(columns);
  auto* empty = new QLabel("No MIDI devices detected.");
  empty->setStyleSheet("color:#AEB4BA;");
  window.bodyLayout->addWidget(empty);
  Btn* rescan = window.addFooterButton("Rescan", false, true);
  Btn* close = window.addFooterButton("Close", true);
  // Sized before the first refresh, while the "No MIDI devices detected." label still counts, so
  // there is room for it if the last device goes away.
  window.resize(460, window.sizeHint().height());

  Shortcuts& service = Shortcuts::get();
  auto refresh = [&service, inputs, outputs, empty] {
    inputs->clear();
    inputs->addItems(service.midiInputs());
    outputs->clear();
    outputs->addItems(service.midiOutputs());
    empty->setVisible(inputs->count() == 0 && outputs->count() == 0);
  };
  // The signal reports later changes, so the ports that are already open need this first fill.
  refresh();
  // The lambda holds raw pointers to the window's widgets; with the window as context, the
  // connection ends when the window does.
  QObject::connect(&service, &Shortcuts::devicesChanged, &window, refresh);
  // The rescan does not fill the lists itself; they follow when devicesChanged arrives.
  QObject::connect(rescan, &QPushButton::clicked, &window, [&service] { service.rescanMidi(); });
  QObject::connect(close, &QPushButton::clicked, &window, &QDialog::accept);
  runModal(window);
}

}  // namespace brv
