// The Tally Lights page (the input's serial tally port and number) and the
// Advanced page (frame delay, filters kept from an imported preset).
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QVBoxLayout>

#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/serial_ports.h"
#include "ui/inputsettings/sync_widgets.h"
#include "ui/kit/toast.h"

namespace brv {

// Returns a reference to a function-local static, so a caller can assign another source of port
// names, and it stays in force for every later call in the process. The first call creates the
// default, which asks Qt for the ports present at that moment.
std::function<QStringList()>& serialPortNames() {
  static std::function<QStringList()> names = [] {
    QStringList list;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) list << port.portName();
    return list;
  };
  return names;
}

QWidget* InputSettingsWindow::buildTally() {
  QWidget* page = standardPage();
  // The cast is not checked at run time: standardPage() must give the page a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  auto* arduino = new QGroupBox("Arduino Tally Lights");
  auto* grid = new QGridLayout(arduino);
  auto* port = new QComboBox;
  port->setObjectName("comPort");
  // A stored port that is not connected joins the list later, with its mark;
  // the combo grows to show it whole.
  port->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  port->addItem("None");
  // The first pair of parentheses fetches the stored function, the second calls it. The list is
  // read once, while the page is built; afterwards the refresh step adds only a stored port that
  // is not in it.
  port->addItems(serialPortNames()());
  auto* number = new QComboBox;
  for (int i = 1; i <= 16; ++i) number->addItem(QString::number(i));
  auto* status = new QLabel("Disabled");
  status->setStyleSheet("color:#5A9BFF;font-weight:700;");
  grid->addWidget(new QLabel("COM Port"), 0, 0);
  grid->addWidget(port, 0, 1);
  grid->addWidget(new QLabel("Tally Number"), 1, 0);
  grid->addWidget(number, 1, 1);
  grid->addWidget(new QLabel("Status"), 2, 0);
  grid->addWidget(status, 2, 1);
  grid->setColumnStretch(2, 1);
  layout->addWidget(arduino);
  auto* other = new QGroupBox("Other Tally Lights");
  auto* otherLayout = new QVBoxLayout(other);
  otherLayout->addWidget(new QLabel(
      "For information on other Tally Light options, see the Tally Lights tab in Settings."));
  layout->addWidget(other);
  layout->addStretch(1);

  // activated fires on a choice by the user, not when code sets the index, so the refresh step
  // below cannot write its own selection back through this handler.
  connect(port, &QComboBox::activated, this, [this, port](int i) {
    const QString text = port->itemText(i);
    // A port that is not connected now is shown with a mark; it keeps its name.
    const QString stored = port->itemData(i).toString();
    // A connected port has no item data, so its text is the name. An item shown as "COM7 (not
    // connected)" carries "COM7" as data, and that is what gets stored, without the mark.
    const std::string value = (stored.isEmpty() ? text : stored).toStdString();
    edit([value](InputState& s) {
      // "None" is stored as no port at all, which the refresh step turns back into the "None"
      // item.
      if (value == "None")
        s.comPort.reset();
      else
        s.comPort = value;
    });
  });
  connect(number, &QComboBox::activated, this, [this, number](int i) {
    bool ok = false;
    int v = number->itemText(i).toInt(&ok);
    // Text that is not a number is stored as 0.
    if (!ok) v = 0;
    edit([v](InputState& s) { s.tallyNumber = v; });
  });
  addRefreshStep([port, number, status](const InputState& s) {
    if (s.comPort) {
      const QString name = QString::fromStdString(*s.comPort);
      // The text search finds a connected port, the data search an item already added with the
      // mark. Without the second one, each refresh would append another marked item for the same
      // port. The item has to exist before syncCombo runs, which then finds it by data and not by
      // its marked text.
      if (port->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0 &&
          port->findData(name, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        port->addItem(name + " (not connected)", name);
      syncCombo(port, name);
    } else {
      syncCombo(port, "None");
    }
    // An input without a tally number shows "1", but nothing is stored until the operator picks an
    // item. A stored number outside 1 to 16 is added to the list by syncCombo.
    syncCombo(number, s.tallyNumber ? QString::number(*s.tallyNumber) : QString("1"));
    const QString text = s.comPort ? "Enabled" : "Disabled";
    if (status->text() != text) status->setText(text);
  });
  return page;
}

QWidget* InputSettingsWindow::buildAdvanced() {
  QWidget* page = standardPage();
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  auto* r = new QHBoxLayout;
  r->setSpacing(6);
  auto* label = new QLabel("Delay");
  label->setFixedWidth(60);
  auto* delay = new QSpinBox;
  delay->setRange(0, 60);
  auto* apply = new QPushButton("Apply");
  r->addWidget(label);
  r->addWidget(delay);
  r->addWidget(new QLabel("frames"));
  r->addWidget(apply);
  r->addStretch(1);
  layout->addLayout(r);
  layout->addWidget(new QLabel("Filters"));
  auto* filters = new QListWidget;
  filters->setMaximumHeight(160);
  filters->setToolTip(
      "DirectShow filters of the input in zAro (kept from an imported zAro preset). Brivane "
      "decodes with FFmpeg and does not use them.");
  layout->addWidget(filters);
  auto* r2 = new QHBoxLayout;
  r2->setSpacing(6);
  auto* properties = new QPushButton("Properties");
  properties->setEnabled(false);
  properties->setToolTip("DirectShow property pages are not available: Brivane decodes with FFmpeg");
  r2->addWidget(properties);
  r2->addStretch(1);
  layout->addLayout(r2);
  layout->addStretch(1);
  // The spin box writes nothing by itself; the delay reaches the input only through this button.
  connect(apply, &QPushButton::clicked, this, [this, delay] {
    const double v = delay->value();
    edit([v](InputState& s) { s.frameDelay = v; });
  });
  connect(properties, &QPushButton::clicked, this,
          [] { showToast("No property pages are available for this filter.", 2500); });
  addRefreshStep([delay, filters](const InputState& s) {
    // A refresh while the operator is typing would replace the unfinished number, so the field is
    // left alone as long as it has the focus. Once the focus is elsewhere, a number that was not
    // applied gives way to the stored one.
    if (!delay->hasFocus()) {
      // The stored delay is a double and the cast drops its fraction: 2.5 shows as 2. The stored
      // value stays 2.5 until Apply is pressed.
      const int v = static_cast<int>(s.frameDelay);
      if (delay->value() != v) delay->setValue(v);
    }
    // An input with no filter list counts as having 0 filters.
    const int n = s.filters ? static_cast<int>(s.filters->size()) : 0;
    if (filters->count() == n) return;
    filters->clear();
    if (s.filters)
      for (const auto& f : *s.filters) filters->addItem(QString::fromStdString(f));
  });
  return page;
}

}  // namespace brv
