// The output section of the Master's and buses' Audio Settings: the
// playback device of the output (and of the headphones for the Master), a
// test signal instead of the mix, and the colour of the strip's title.
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "app/store.h"
#include "audio/engine/test_tone.h"
#include "engine/audio_engine.h"
#include "engine/engine.h"
#include "state/vocab/interface_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/mixer/mixer_prefs.h"
#include "ui/mixer/settings/settings_pages.h"
#include "ui/mixer/settings/target.h"

namespace brv {

namespace {

// The stored device of an output letter: "M" the Master, "H" the
// headphones, "A".."G" a bus.
AudioOut& outputOf(AudioOutputsSettings& outputs, char letter) {
  // Returns a reference into the settings passed in, so the same lookup serves for reading and for
  // writing. 'A' has no case of its own: it and any letter not listed end at bus A.
  switch (letter) {
    case 'M':
      return outputs.master;
    case 'H':
      return outputs.headphones;
    case 'B':
      return outputs.buses.B;
    case 'C':
      return outputs.buses.C;
    case 'D':
      return outputs.buses.D;
    case 'E':
      return outputs.buses.E;
    case 'F':
      return outputs.buses.F;
    case 'G':
      return outputs.buses.G;
    default:
      return outputs.buses.A;
  }
}

// Builds a box whose entries carry the stored device word as data, apart from the text shown. The
// device names are a copy taken when the section is built, so a settings change refreshes the
// selection but not the list of devices.
QComboBox* deviceBox(char letter, const QStringList& devices, QWidget* owner, const char* name) {
  auto* box = new QComboBox;
  box->setObjectName(name);
  box->setFixedWidth(210);
  const auto fill = [box, devices, letter] {
    // The rebuild passes through an empty list, and the block keeps those passing index changes
    // from being signalled.
    const QSignalBlocker block(box);
    box->clear();
    box->addItem("Default Playback Device", "default");
    box->addItem("None", "None");
    box->addItem("Enabled (no device)", "Enabled");
    for (const QString& d : devices) box->addItem(d, d);
    const QString stored =
        QString::fromStdString(outputOf(Store::get().settings.audioOutputs, letter).device);
    int at = box->findData(stored);
    // A stored device that is not in the list gets an entry of its own, so the box does not show
    // another device in its place. A stored "USB" appears as "USB (not connected)" with the data
    // "USB", and picking it stores the plain name again.
    if (at < 0) {
      box->addItem(stored + " (not connected)", stored);
      at = box->count() - 1;
    }
    box->setCurrentIndex(at);
  };
  fill();
  QObject::connect(&Store::get(), &Store::settingsChanged, owner, fill);
  // activated comes only from the user's choice, not from setCurrentIndex, so fill cannot write
  // back to the settings.
  QObject::connect(box, &QComboBox::activated, owner, [box, letter](int index) {
    const std::string device = box->itemData(index).toString().toStdString();
    Store::get().updateSettings(
        [letter, device](AppSettings& s) { outputOf(s.audioOutputs, letter).device = device; });
  });
  return box;
}

// The headphones' signal sits on the mixer itself and the others on their bus. A bus that does not
// exist counts as 0, Off.
int testSignalOf(char letter) {
  const MixerState& mixer = Store::get().production.audio;
  if (letter == 'H') return mixer.headphonesTestTone;
  if (letter == 'M') return mixer.master.testTone;
  const BusState* bus = mixer.bus(letter);
  return bus ? bus->testTone : 0;
}

QComboBox* testBox(FunctionEngine& functions, char letter, QWidget* owner, const char* name) {
  auto* box = new QComboBox;
  box->setObjectName(name);
  box->setFixedWidth(150);
  box->setToolTip("A test signal at -18 dBFS instead of the mix, whatever the fader: check where "
                  "this output goes. Turn it off before going on air.");
  box->addItem("Test signal: Off");
  // The index of an entry is the number of its signal, with 0 for Off; refresh and the handler
  // below both rely on this order.
  for (int i = 1; i <= 4; ++i) box->addItem(QString::fromStdString(testToneName(i)));
  const auto refresh = [box, letter] {
    // Keeps a stored number outside 0 to 4 from selecting an entry that does not exist.
    const int signal = std::clamp(testSignalOf(letter), 0, 4);
    const QSignalBlocker block(box);
    box->setCurrentIndex(signal);
    const QString style = signal ? "QComboBox{background:#8B6D00;color:#fff;}" : "";
    // Setting a style sheet makes Qt restyle the widget even when the text is the same, so it is
    // set only when it differs.
    if (box->styleSheet() != style) box->setStyleSheet(style);
  };
  refresh();
  QObject::connect(&Store::get(), &Store::changed, owner, [refresh](const StoreChange& change) {
    if (!change.runTimeOnly()) refresh();
  });
  // The choice goes out as a mixer function and is not written to the store here. Index 3 on bus B
  // sends "B,Pink", so the words must stay in the order of the entries. The function engine is
  // captured by reference and must outlive the section.
  QObject::connect(box, &QComboBox::activated, owner, [&functions, letter](int index) {
    static const char* const words[] = {"Off", "Tone", "LeftRight", "Pink", "Beep"};
    runMixerFunction(functions, "AudioTestTone", {},
                     std::string(1, letter) + "," + words[std::clamp(index, 0, 4)]);
  });
  return box;
}

void storeColour(const Target& t, const std::string& colour) {
  t.editBus([colour](BusState& b) { b.colour = colour; });
}

// Offers the default, up to six category colours and a free choice. The menu lives on the stack,
// so its actions are compared and read before this function returns.
void colourMenu(const Target& t, Btn* button) {
  QMenu menu;
  QAction* standard = menu.addAction("Default (green)");
  const std::vector<std::string>& colours = vocab::categoryColours();
  const std::vector<std::string>& names = Store::get().production.categoryNames;
  // Entry 0 is left out. Names and colours share their index; where the name is missing or empty,
  // the colour's own text is the label.
  for (std::size_t i = 1; i < colours.size() && i <= 6; ++i) {
    QPixmap square(14, 14);
    square.fill(QColor(QString::fromStdString(colours[i])));
    const std::string label = i < names.size() && !names[i].empty() ? names[i] : colours[i];
    // The colour travels as data because the label may be a category name that says nothing about
    // it.
    menu.addAction(QIcon(square), QString::fromStdString(label))
        ->setData(QString::fromStdString(colours[i]));
  }
  QAction* other = menu.addAction("Other…");
  QAction* chosen = runMenu(menu, button->mapToGlobal(QPoint(0, button->height())));
  // Without a chosen entry the stored colour stays as it is.
  if (!chosen) return;
  if (chosen == standard) {
    storeColour(t, "");
  } else if (chosen == other) {
    const MixerState& mixer = Store::get().production.audio;
    const BusState* bus = t.isMaster() ? &mixer.master : mixer.bus(t.busLetter());
    QColor initial(bus ? QString::fromStdString(bus->colour) : QString());
    // An empty or unreadable stored colour gives an invalid QColor, so the dialog then starts from
    // this green.
    if (!initial.isValid()) initial = QColor("#006400");
    const QColor chosenColour = chooseColour(button, initial, "Strip Colour");
    if (!chosenColour.isValid()) return;
    // HexRgb leaves out the alpha channel, and the upper case gives one spelling: #1a2b3c is
    // stored as #1A2B3C.
    storeColour(t, chosenColour.name(QColor::HexRgb).toUpper().toStdString());
  } else {
    storeColour(t, chosen->data().toString().toStdString());
  }
}

}  // namespace

QWidget* outputSection(Engine& engine, const Target& target) {
  auto* section = new QWidget;
  section->setObjectName("busOutputs");
  section->setStyleSheet("#busOutputs{background:#0A0F14;} QLabel{color:#D8DADD;}");
  auto* grid = new QGridLayout(section);
  grid->setContentsMargins(10, 6, 10, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  QStringList devices;
  // Without an audio engine the boxes still work, with the three fixed entries and the stored
  // device.
  if (AudioEngine* audio = engine.audioEngine())
    for (const AudioEngine::DeviceInfo& d : audio->playbackDevices())
      devices << QString::fromStdString(d.name);
  const Target t = target;
  // This letter picks both the stored device and the test signal. 'H' is not a target of its own:
  // the headphones' row is added only for the Master.
  const char letter = t.isMaster() ? 'M' : t.busLetter();
  grid->addWidget(new QLabel(t.isMaster() ? "Master output" : "Output"), 0, 0);
  grid->addWidget(deviceBox(letter, devices, section, t.isMaster() ? "masterDevice" : "busDevice"),
                  0, 1);
  grid->addWidget(testBox(engine.functions(), letter, section, "testTone"), 0, 2);
  auto* colour = new Btn("Colour", "Colour of this strip's title in the Audio Mixer");
  colour->setObjectName("busColour");
  QObject::connect(colour, &QPushButton::clicked, section, [t, colour] { colourMenu(t, colour); });
  grid->addWidget(colour, 0, 3);
  if (t.isMaster()) {
    grid->addWidget(new QLabel("Headphones"), 1, 0);
    grid->addWidget(deviceBox('H', devices, section, "headphonesDevice"), 1, 1);
    grid->addWidget(testBox(engine.functions(), 'H', section, "headphonesTone"), 1, 2);
  }
  // Column 4 holds no widget and takes the spare width, which keeps the controls together on the
  // left.
  grid->setColumnStretch(4, 1);
  return section;
}

}  // namespace brv
