// The Colour page (a colour, colour bars or transparent) and the Audio
// Input page (the sound of an audio capture device).
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "state/input_state.h"
#include "ui/inputselect/devices.h"
#include "ui/inputselect/input_select.h"
#include "ui/inputselect/page_parts.h"
#include "ui/kit/modal.h"

namespace brv {

// The channel choices of a device with `channels` channels.
QStringList audioChannelChoices(int channels) {
  // Counts below 1 are treated as 1. Five channels give "1 + 2", "3 + 4", then 1 to 5, then "All";
  // the odd last channel is in no pair.
  const int n = std::max(channels, 1);
  QStringList items;
  if (n >= 2)
    for (int i = 1; i < n; i += 2) items << QString("%1 + %2").arg(i).arg(i + 1);
  for (int i = 1; i <= n; ++i) items << QString::number(i);
  // Offered from three channels on, since with two "1 + 2" already covers both.
  if (n >= 3) items << "All";
  return items;
}

QWidget* InputSelect::colourPage() {
  PageBody body = pageBody();
  // Shared by the swatch's style, the colour dialog and the result function, which all outlive
  // this call.
  auto colour = std::make_shared<QColor>(Qt::black);
  auto* solid = new QRadioButton("Colour");
  auto* bars = new QRadioButton("Colour Bars");
  auto* transparent = new QRadioButton("Transparent");
  auto* group = new QButtonGroup(body.widget);
  group->addButton(solid);
  group->addButton(bars);
  group->addButton(transparent);
  solid->setChecked(true);
  auto* swatch = new QPushButton;
  swatch->setObjectName("colourSwatch");
  swatch->setFixedSize(60, 28);
  const auto style = [swatch, colour] {
    swatch->setStyleSheet(QString("background:%1;border:1px solid #555;").arg(colour->name()));
  };
  style();
  auto* first = new QHBoxLayout;
  first->addWidget(solid);
  first->addWidget(swatch);
  first->addStretch(1);
  body.layout->addLayout(first);
  body.layout->addWidget(bars);
  body.layout->addWidget(transparent);
  body.layout->addStretch(1);
  connect(swatch, &QPushButton::clicked, this, [this, colour, style, solid] {
    const QColor chosen = chooseColour(this, *colour, "Color");
    // An invalid colour means that the dialog was cancelled, so the colour and the selected button
    // stay as they are.
    if (!chosen.isValid()) return;
    *colour = chosen;
    style();
    // Picking a colour also selects the Colour button, so the pick takes effect even when bars or
    // transparent was chosen before.
    solid->setChecked(true);
  });
  results["Colour"] = [colour, solid, bars](QString&) {
    AddedInput choice;
    if (bars->isChecked()) {
      choice.type = "ColourBars";
      choice.source.colourMode = "ColourBars";
    } else {
      choice.type = "Colour";
      // Stored for Transparent too, where it is the last picked colour or the initial black;
      // colourMode tells the two apart.
      choice.source.colour = colour->name().toUpper().toStdString();
      choice.source.colourMode = solid->isChecked() ? "Colour" : "Transparent";
    }
    return std::vector<AddedInput>{choice};
  };
  return body.widget;
}

QWidget* InputSelect::audioInputPage() {
  PageBody body = pageBody();
  // The device list is read once, when the page is built, and the lambdas below share it. An unset
  // device source counts as an empty list.
  const auto devices = std::make_shared<std::vector<AudioDeviceChoice>>(
      PageDevices::audioInputs() ? PageDevices::audioInputs()() : std::vector<AudioDeviceChoice>());
  auto* grid = new QGridLayout;
  grid->setColumnStretch(2, 1);
  auto* device = new QComboBox;
  // The empty data marks this entry as no device, and the result function answers it with an
  // error.
  device->addItem("None", QString());
  for (const auto& d : *devices)
    device->addItem(QString::fromStdString(d.name), QString::fromStdString(d.name));
  // Index 0 is "None", so 1 is the first real device.
  if (!devices->empty()) device->setCurrentIndex(1);
  auto* channels = new QComboBox;
  auto* format = new QLineEdit("48000 Hz 32 Bit Float 2 Channels");
  format->setEnabled(false);
  auto* mute = new QCheckBox("Mute in Headphones");
  grid->addWidget(new QLabel("Audio Device"), 0, 0);
  grid->addWidget(device, 0, 1);
  grid->addWidget(new QLabel("Audio Channels"), 1, 0);
  grid->addWidget(channels, 1, 1);
  grid->addWidget(new QLabel("Audio Format"), 2, 0);
  grid->addWidget(format, 2, 1);
  grid->addWidget(mute, 3, 1);
  body.layout->addLayout(grid);
  body.layout->addStretch(1);
  // Offers the channels of the chosen device. With "None" no name matches and the count stays 2,
  // giving "1 + 2", 1 and 2; a device that reports 0 or 1 channels gets the single choice 1.
  const auto refill = [devices, device, channels] {
    channels->clear();
    int n = 2;
    for (const auto& d : *devices)
      if (QString::fromStdString(d.name) == device->currentData().toString())
        n = d.channels < 2 ? 1 : d.channels;
    channels->addItems(audioChannelChoices(n));
    channels->setCurrentIndex(0);
  };
  // Run by hand because the device was selected before the signal is connected.
  refill();
  connect(device, &QComboBox::currentIndexChanged, this, refill);
  results["Audio Input"] = [device, channels, mute](QString& error) {
    const QString name = device->currentData().toString();
    if (name.isEmpty()) {
      error = "Please select an Audio Device.";
      return std::vector<AddedInput>();
    }
    AddedInput choice;
    choice.type = "AudioInput";
    choice.title = device->currentText().toStdString();
    choice.source.audioDeviceLabel = name.toStdString();
    choice.source.audioChannels = channels->currentText().toStdString();
    // The mute is recorded in the source and, through init, also clears the headphones flag of the
    // InputState passed to it.
    if (mute->isChecked()) {
      choice.source.muteInHeadphones = true;
      choice.init = [](InputState& in) { in.audio.headphones = false; };
    }
    return std::vector<AddedInput>{choice};
  };
  return body.widget;
}

}  // namespace brv
