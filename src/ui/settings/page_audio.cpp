// The Audio and Audio Outputs pages: mixer behaviour and the defaults of new
// inputs; the playback devices of Master, Headphones and buses A to G, and
// the install of the Brivane Audio devices.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "ui/settings/page_helpers.h"
#include "ui/settings/page_rows.h"
#include "app/registries/ui_catalog.h"
#include "ui/settings/settings_window.h"

namespace brv {

namespace {

// The argument is pasted after "s.audio.", so a nested path such as voice.enabled works too. The
// auto& return type takes on the field's own type and hands out the field itself, not a copy;
// without the & the controls would edit a temporary.
#define BRV_AUDIO(member) [](AppSettings& s) -> auto& { return s.audio.member; }
// The same for fields of s.audioOutputs. Both macros are undefined at the end, so the names don't
// reach beyond this code.
#define BRV_AOUT(member) [](AppSettings& s) -> auto& { return s.audioOutputs.member; }

}  // namespace

// Rows are added in the order they appear. A field given directly to chk fills a line, while spin
// boxes and lists go into a labelled row that ends in a stretch to keep them left.
QWidget* SettingsWindow::buildAudio() {
  auto [widget, page] = settingsPage();
  settingsSection(page, "Mixer");
  page->addWidget(chk("Auto Mix new inputs", BRV_AUDIO(autoMix)));
  page->addWidget(chk("Show Master Meter", BRV_AUDIO(showMasterMeter)));
  page->addWidget(chk("Show Meter next to Inputs", BRV_AUDIO(showMeterNextToInputs)));
  page->addWidget(chk("Hide Mixers by Category", BRV_AUDIO(hideMixersByCategory)));
  page->addWidget(chk("Disable Mouse Wheel on Faders", BRV_AUDIO(disableScroll)));
  page->addWidget(chk("Fade To Black includes Audio", BRV_AUDIO(ftbIncludesAudio)));
  page->addWidget(chk("Notification Sounds", BRV_AUDIO(notificationSounds)));
  page->addWidget(chk("Solo is PFL", BRV_AUDIO(soloPfl)));
  page->addWidget(chk("Meters Pre Fader", BRV_AUDIO(metersPreFader)));
  QHBoxLayout* delay = formRow(page, "Default Delay");
  // The default delay runs from 0 to 10000 milliseconds, so it can't be negative.
  delay->addWidget(dspin(0, 10000, 10, 0, BRV_AUDIO(defaultDelay), 80));
  delay->addWidget(settingsHint("milliseconds, for new inputs"));
  delay->addStretch();
  // formRow hands back the row's holder widget through this pointer. Hiding the holder takes the
  // label away together with the list; hiding the list alone would leave the label standing.
  QWidget* gapHolder = nullptr;
  QHBoxLayout* gaps = formRow(page, "Gap Handling", &gapHolder);
  gaps->addWidget(cmb({"Drop", "Resample"}, BRV_AUDIO(gapHandling), 140));
  gaps->addStretch();
  showIf(gapHolder, kAdvancedShown);
  QHBoxLayout* bits = formRow(page, "Recording Bit Depth");
  bits->addWidget(cmb({"16 Bit PCM", "32 Bit Float"}, BRV_AUDIO(bitRate), 140));
  bits->addStretch();

  settingsSection(page, "Kept Values");
  // Adds one row whose control is marked storedOnly and whose holder is shown by the
  // kAdvancedShown condition. The control comes in as a plain QWidget, so check boxes, lists,
  // lines and spin boxes all fit.
  auto kept = [this, page](const QString& label, QWidget* control) {
    QWidget* holder = nullptr;
    QHBoxLayout* row = formRow(page, label, &holder);
    row->addWidget(control);
    row->addStretch();
    storedOnly(control);
    showIf(holder, kAdvancedShown);
  };
  // cmbInt is used because the rate is a number, here 44100 or 48000, not a text.
  kept("Sample Rate", cmbInt({44100, 48000}, BRV_AUDIO(sampleRate), 100));
  kept("Recording Audio", line(BRV_AUDIO(recordingAudio), 200));
  kept("Format", line(BRV_AUDIO(format), 240));
  kept("Voice Shortcuts", chk("Enabled", BRV_AUDIO(voice.enabled)));
  kept("Voice Source", line(BRV_AUDIO(voice.source), 200));
  kept("Voice Confidence", dspin(0, 100, 1, 0, BRV_AUDIO(voice.confidence), 70));
  page->addWidget(settingsHint("The mixer runs at 48 kHz; these values are kept for exchanged "
                               "settings files."));
  page->addStretch(1);
  return widget;
}

// Brivane Audio's install for this user: its status, install or update,
// and removal; the outcome's note (an error, a line to add by hand) stays
// below until the next click.
void SettingsWindow::addVirtualAudioRow(QVBoxLayout* page) {
  const auto& stateOf = UiCatalog::virtualAudioState();
  // Both hooks are needed, one to read the state and one to change it. If either is unset the page
  // gets no row at all.
  if (!stateOf || !UiCatalog::installVirtualAudio()) return;
  QHBoxLayout* row = formRow(page, "Brivane Audio");
  auto* status = new QLabel;
  status->setObjectName("virtualAudioStatus");
  auto* install = new QPushButton;
  auto* remove = new QPushButton("Remove");
  row->addWidget(status);
  row->addWidget(install);
  row->addWidget(remove);
  row->addStretch();
  QLabel* note = settingsHint(QString());
  note->setObjectName("virtualAudioNote");
  // Selectable by mouse, so a line the user has to add by hand can be copied from the note.
  note->setTextInteractionFlags(Qt::TextSelectableByMouse);
  note->setWordWrap(true);
  page->addWidget(note);
  // The one place that turns a state into widgets, used for the first display and after each
  // click. The install button's text comes from the state, and an empty note hides its label so it
  // leaves no gap.
  auto show = [status, install, remove, note](const VirtualAudioState& s) {
    status->setText(s.status);
    install->setText(s.action);
    remove->setEnabled(s.installed);
    note->setText(s.note);
    note->setVisible(!s.note.isEmpty());
  };
  show(stateOf());
  // The hook is looked up again at each click and does nothing if it has been unset. It returns
  // the new state, which is shown at once; true installs or updates, false removes.
  auto run = [show](bool on) {
    if (const auto& slot = UiCatalog::installVirtualAudio()) show(slot(on));
  };
  connect(install, &QPushButton::clicked, this, [run] { run(true); });
  connect(remove, &QPushButton::clicked, this, [run] { run(false); });
}

QWidget* SettingsWindow::buildAudioOutputs() {
  auto [widget, page] = settingsPage();
  // Passed on as a function instead of a finished list. Without a playbackDevices hook only "None"
  // and "Default device" are offered.
  auto devices = [] {
    Choices choices = {{"None", "None"}, {"default", "Default device"}};
    if (const auto& list = SettingsEnvironment::get().playbackDevices)
      for (auto& d : list()) choices.push_back(d);
    return choices;
  };
  QList<QString> pairs;
  // Stereo pairs in steps of two, from "1 + 2" up to "63 + 64", 32 in all.
  for (int first = 1; first < 64; first += 2) pairs << QString("%1 + %2").arg(first).arg(first + 1);
  using OutField = std::function<AudioOut&(AppSettings&)>;
  // Builds the two rows of one output. The out function finds the AudioOut inside the given
  // settings, and the control functions below copy it, because they are called after this function
  // has returned.
  auto output = [this, page, devices, pairs](const QString& label, OutField out, bool bus) {
    QHBoxLayout* row = formRow(page, label);
    // A bus can be on without a device, so "Enabled" is inserted at position 1: None, Enabled,
    // Default device, then the real devices. Master and Headphones don't get it.
    const auto busDevices = [devices, bus] {
      Choices choices = devices();
      if (bus) choices.insert(choices.begin() + 1, {"Enabled", "Enabled (no device)"});
      return choices;
    };
    row->addWidget(cmbData(busDevices, [out](AppSettings& s) -> std::string& {
      return out(s).device;
    }, 240, {}, " (not connected)"));
    row->addWidget(cmb(pairs, [out](AppSettings& s) -> std::string& { return out(s).channels; },
                       90));
    row->addWidget(chk("Virtual Microphone", [out](AppSettings& s) -> bool& {
      return out(s).virtualDevice;
    }));
    row->addStretch();
    // The cable name has a row of its own so that it can be hidden without touching the device
    // row.
    QWidget* holder = nullptr;
    QHBoxLayout* cable = formRow(page, "    Virtual Cable", &holder);
    cable->addWidget(line([out](AppSettings& s) -> std::string& { return out(s).virtualCable; },
                          240));
    cable->addStretch();
    showIf(holder, kAdvancedShown);
  };
  settingsSection(page, "Outputs");
  output("Master", [](AppSettings& s) -> AudioOut& { return s.audioOutputs.master; }, false);
  output("Headphones", [](AppSettings& s) -> AudioOut& { return s.audioOutputs.headphones; },
         false);
  settingsSection(page, "Buses");
  // Pointers to members let one loop cover all seven buses, although they are separate fields and
  // not an array.
  const std::vector<std::pair<QString, AudioOut AudioBusOutputs::*>> buses = {
      {"Bus A", &AudioBusOutputs::A}, {"Bus B", &AudioBusOutputs::B},
      {"Bus C", &AudioBusOutputs::C}, {"Bus D", &AudioBusOutputs::D},
      {"Bus E", &AudioBusOutputs::E}, {"Bus F", &AudioBusOutputs::F},
      {"Bus G", &AudioBusOutputs::G}};
  // The init capture copies the member pointer into the function; a reference to the loop's
  // variable would dangle once the loop moves on.
  for (const auto& [label, member] : buses)
    output(label,
           [member = member](AppSettings& s) -> AudioOut& { return s.audioOutputs.buses.*member; },
           true);
  settingsSection(page, QString());
  QHBoxLayout* defaultBus = formRow(page, "Default Bus");
  defaultBus->addWidget(
      cmb({"Master", "A", "B", "C", "D", "E", "F", "G"}, BRV_AOUT(defaultBus), 100));
  defaultBus->addStretch();
  page->addWidget(chk("Show All Bus Buttons", BRV_AOUT(showAllBusButtons)));
  page->addWidget(
      chk("Offer \"Brivane Audio In 1-8\" to other applications", BRV_AOUT(virtualInputs)));
  // Adds nothing when the install hooks are missing, so the page then ends with the check boxes
  // above.
  addVirtualAudioRow(page);
  page->addStretch(1);
  return widget;
}

#undef BRV_AUDIO
#undef BRV_AOUT

}  // namespace brv
