// The External Output page: the four External outputs, each a virtual
// camera and/or a renderer device, with size, frame rate, audio, key and
// levels.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <memory>

#include "state/vocab/control_tables.h"
#include "state/vocab/picture_tables.h"
#include "ui/settings/page_helpers.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_window.h"

namespace brv {

// One set of controls serves all four External outputs. The tabs change a shared index, and each
// control finds its field through it at the time of the call, so nothing is bound to one output.
QWidget* SettingsWindow::buildExternal() {
  auto [widget, page] = settingsPage();
  // Kept alive by the functions that copy it, since they run after this function has ended.
  auto selected = std::make_shared<int>(0);
  auto out = [selected](AppSettings& s) -> ExternalOutput& {
    return s.external.outputs[static_cast<std::size_t>(*selected)];
  };
// Gives a function returning a reference to one field of the selected output, with the field's own
// type. It copies out, and with it the shared index.
#define BRV_X(member) [out](AppSettings& s) -> auto& { return out(s).member; }
  page->addWidget(settingsIndexTabs(this, {"External 1", "External 2", "External 3", "External 4"},
                                    selected));
  settingsSection(page, "Virtual Camera");
  // Created without a text because the text depends on the selected tab; the refresher below
  // supplies it.
  QCheckBox* camera = chk(QString(), BRV_X(videoStreaming));
  // The index counts from 0 and the camera names from 1, so the first tab names "Brivane Video 1".
  // The text is set only when it differs, which avoids needless layout work.
  refreshers.push_back([camera, selected] {
    const QString text = QString("Send as the virtual camera \"Brivane Video %1\"").arg(*selected + 1);
    if (camera->text() != text) camera->setText(text);
  });
  page->addWidget(camera);
  page->addWidget(chk("Use the streaming size and frame rate", BRV_X(useStreaming)));

  settingsSection(page, "Renderer");
  page->addWidget(chk("Send to a renderer device", BRV_X(renderer)));
  // The list starts with "None", then the devices of the hook if one is set, then the four Brivane
  // Video names, which are offered either way.
  auto devices = [] {
    Choices choices = {{"None", "None"}};
    if (const auto& list = SettingsEnvironment::get().rendererDevices) {
      for (auto& device : list()) choices.push_back(device);
    }
    for (int i = 1; i <= 4; ++i) {
      const QString name = QString("Brivane Video %1").arg(i);
      // Value and label are the same text here, so the stored device is the name the user sees.
      choices.emplace_back(name, name);
    }
    return choices;
  };
  QHBoxLayout* device = formRow(page, "Device");
  device->addWidget(cmbData(devices, BRV_X(device), 240, {}, " (not connected)"));
  device->addStretch();
  QHBoxLayout* port = formRow(page, "Port");
  port->addWidget(line(BRV_X(port), 240));
  port->addStretch();
  page->addWidget(chk("Use the display's size and frame rate", BRV_X(useDisplay)));
  QHBoxLayout* size = formRow(page, "Size");
  size->addWidget(cmb(toQStringList(kOutputSizes), BRV_X(size), 190));
  size->addStretch();
  QHBoxLayout* rate = formRow(page, "Frame Rate");
  rate->addWidget(cmb(toQStringList(kFrameRates), BRV_X(frameRate), 190));
  rate->addStretch();
  QHBoxLayout* alpha = formRow(page, "Alpha");
  alpha->addWidget(cmb({"None", "Premultiplied", "Straight", "Internal Key"}, BRV_X(alpha), 190));
  alpha->addStretch();
  page->addWidget(chk("Also send MPEG-TS over UDP to this machine", BRV_X(udp)));

  settingsSection(page, "Audio");
  // Unlike the renderer list, this one has no fixed names after the playback devices; without the
  // hook only "None" remains.
  auto audioDevices = [] {
    Choices choices = {{"None", "None"}};
    if (const auto& list = SettingsEnvironment::get().playbackDevices)
      for (auto& d : list()) choices.push_back(d);
    return choices;
  };
  QHBoxLayout* audioDevice = formRow(page, "Audio Device");
  audioDevice->addWidget(cmbData(audioDevices, BRV_X(audioDevice), 240, {}, " (not connected)"));
  audioDevice->addStretch();
  QHBoxLayout* channels = formRow(page, "Audio Channels");
  channels->addWidget(cmb(toQStringList(kOutputAudioChannels), BRV_X(audioChannels), 190));
  channels->addStretch();
  QHBoxLayout* delay = formRow(page, "Audio Delay");
  // The range goes below zero, so the audio can be set earlier as well as later, by up to 10000
  // milliseconds.
  delay->addWidget(dspin(-10000, 10000, 10, 0, BRV_X(audioDelay), 80));
  delay->addWidget(settingsHint("milliseconds"));
  delay->addStretch();

  settingsSection(page, "Levels");
  page->addWidget(levels(
      [selected](AppSettings& s) -> std::array<int*, 2> {
        // Checked before the array is used; an index past the end gives two null pointers instead
        // of levels.
        if (*selected >= static_cast<int>(s.external.outputs.size())) return {nullptr, nullptr};
        ExternalOutput& o = s.external.outputs[static_cast<std::size_t>(*selected)];
        return {&o.blackLevel, &o.whiteLevel};
      },
      "levels.external", 110, "what this External sends (External Renderer, UDP)"));
  QWidget* revHolder = nullptr;
  QHBoxLayout* rev = formRow(page, "Audio Names Revision", &revHolder);
  // Belongs to the external settings as a whole, not to the selected output, so it doesn't use the
  // macro and stays the same on every tab.
  QSpinBox* revision =
      spin(0, 1000, [](AppSettings& s) -> int& { return s.external.audioRev; }, 70);
  storedOnly(revision);
  rev->addWidget(revision);
  rev->addStretch();
  // The condition is put on the holder, so label and number box appear and vanish together with
  // the advanced settings.
  showIf(revHolder, [](const AppSettings& s) { return s.showAdvanced; });
#undef BRV_X
  page->addStretch(1);
  return widget;
}

}  // namespace brv
