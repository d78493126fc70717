// The Camera page: the devices of registered capture-hardware providers,
// then the platform's cameras, with the choices that make sense for each.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <map>
#include <memory>

#include "app/registries/camera_device_registry.h"
#include "app/store.h"
#include "state/vocab/frame_rate.h"
#include "state/vocab/picture_tables.h"
#include "ui/inputselect/devices.h"
#include "ui/inputselect/input_select.h"
#include "ui/inputselect/page_parts.h"
#include "ui/inputselect/tables.h"
#include "ui/kit/stored_choice.h"

namespace brv {

namespace {

// A device with the index of its provider in CameraDeviceRegistry::list(). The result function
// uses that index again to call build, so the registry's order must hold while the page lives.
struct Hw {
  int provider = 0;
  CameraDeviceRegistry::Device device;
};

// The hardware entry an item's data names, or null.
const Hw* selectedHw(const std::vector<Hw>& hw, const QString& data) {
  // Hardware items carry "hw:" and their index in the list, such as "hw:1"; platform cameras carry
  // their own id and give null here. An index that does not parse counts as 0, one out of range
  // gives null.
  if (!data.startsWith("hw:")) return nullptr;
  bool ok = false;
  int index = data.mid(3).toInt(&ok);
  if (!ok) index = 0;
  return index >= 0 && index < static_cast<int>(hw.size()) ? &hw[index] : nullptr;
}

// A number with at most six significant digits in its shortest form.
double roundedRate(double fps) { return QString::number(fps, 'g', 6).toDouble(); }

}  // namespace

// One combo box holds both kinds of device, hardware first, and the item's data tells them apart.
// The refresh lambda refills the other boxes for the chosen device, and the function stored in
// results reads them when the input is made. The device lists sit in shared pointers because these
// lambdas outlive this call.
QWidget* InputSelect::cameraPage() {
  PageBody body = pageBody();
  auto hw = std::make_shared<std::vector<Hw>>();
  const auto& providers = CameraDeviceRegistry::list();
  for (int p = 0; p < static_cast<int>(providers.size()); ++p) {
    if (!providers[p].devices) continue;
    // A provider that throws is logged and the loop goes on, so one failing driver does not keep
    // the other devices off the page.
    try {
      for (auto& d : providers[p].devices()) hw->push_back({p, std::move(d)});
    } catch (const std::exception& e) {
      qWarning("Add Input: a capture device provider failed to list its devices: %s", e.what());
    } catch (...) {
      qWarning("Add Input: a capture device provider failed to list its devices");
    }
  }
  auto cameras = std::make_shared<std::vector<CaptureDeviceInfo>>();
  for (auto& cam : PageDevices::cameras() ? PageDevices::cameras()() : std::vector<CaptureDeviceInfo>()) {
    bool hidden = false;
    // Providers can hide a platform camera by name, but only when some hardware device was listed.
    // With none listed, every platform camera stays selectable.
    if (!hw->empty())
      for (const auto& provider : providers)
        if (provider.hidesCamera && provider.hidesCamera(QString::fromStdString(cam.name)))
          hidden = true;
    if (!hidden) cameras->push_back(std::move(cam));
  }

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(2, 1);
  auto* camera = new QComboBox;
  camera->setObjectName("camera");
  camera->setMinimumWidth(360);
  for (int i = 0; i < static_cast<int>(hw->size()); ++i) {
    const auto& d = (*hw)[i].device;
    camera->addItem(d.detail.isEmpty() ? d.name : d.name + "  —  " + d.detail, QString("hw:%1").arg(i));
  }
  // Measured before the platform cameras are added, so only the hardware entries, with their
  // longer detail texts, set the width of the popup list.
  if (!hw->empty())
    camera->view()->setMinimumWidth(camera->view()->sizeHintForColumn(0) + 30);
  std::map<QString, int> seen;
  for (const auto& cam : *cameras) {
    const QString name = QString::fromStdString(cam.name);
    // Cameras of the same name are numbered from the second on: "Cam", then "Cam (2)". The id in
    // the item's data is what identifies them.
    const int n = ++seen[name];
    camera->addItem(n == 1 ? name : QString("%1 (%2)").arg(name).arg(n), QString::fromStdString(cam.id));
  }
  auto* input = new QComboBox;
  auto* resolution = new QComboBox;
  auto* frameRate = new QComboBox;
  auto* videoFormat = new QComboBox;
  auto* keyFrom = new QComboBox;
  keyFrom->setToolTip(
      "Fill + Key as one input: the luma of this connector becomes the picture's alpha, captured "
      "frame by frame together with the fill (instead of two inputs joined by Colour Key ▸ Key "
      "Fill Input)");
  auto* audioEnabled = new QCheckBox("Audio Enabled");
  audioEnabled->setChecked(true);
  auto* audioDevice = new QComboBox;
  audioDevice->addItem("None", "None");
  if (PageDevices::audioInputs())
    for (const auto& d : PageDevices::audioInputs()())
      audioDevice->addItem(QString::fromStdString(d.name), QString::fromStdString(d.name));
  auto* audioInput = new QComboBox;
  auto* keyLabel = new QLabel("Key from:");
  auto* audioDeviceLabel = new QLabel("Audio Device:");
  auto* audioInputLabel = new QLabel("Audio Input:");
  grid->addWidget(new QLabel("Camera:"), 0, 0);
  grid->addWidget(camera, 0, 1);
  grid->addWidget(new QLabel("Input:"), 1, 0);
  grid->addWidget(input, 1, 1);
  grid->addWidget(new QLabel("Resolution:"), 2, 0);
  grid->addWidget(resolution, 2, 1);
  grid->addWidget(new QLabel("Frame Rate:"), 3, 0);
  grid->addWidget(frameRate, 3, 1);
  grid->addWidget(new QLabel("Video Format:"), 4, 0);
  grid->addWidget(videoFormat, 4, 1);
  grid->addWidget(keyLabel, 5, 0);
  grid->addWidget(keyFrom, 5, 1);
  grid->addWidget(audioEnabled, 6, 1);
  grid->addWidget(audioDeviceLabel, 7, 0);
  grid->addWidget(audioDevice, 7, 1);
  grid->addWidget(audioInputLabel, 8, 0);
  grid->addWidget(audioInput, 8, 1);
  auto* hint = new QLabel;
  hint->setObjectName("cameraHint");
  hint->setStyleSheet("color:#555;");
  hint->setWordWrap(true);
  body.layout->addLayout(grid);
  body.layout->addWidget(hint);
  body.layout->addStretch(1);

  // Fills the frame rates that the chosen hardware device offers at the chosen resolution; a
  // resolution without an entry leaves the box empty. For a platform camera it returns before
  // clearing, since those rates do not depend on the resolution.
  const auto rates = [hw, camera, resolution, frameRate] {
    const Hw* sel = selectedHw(*hw, camera->currentData().toString());
    if (!sel) return;
    frameRate->clear();
    for (const auto& [res, list] : sel->device.frameRates)
      if (res == resolution->currentText()) {
        frameRate->addItems(list);
        break;
      }
  };
  // Rebuilds every box that depends on the camera. All are cleared first, so no choice of the
  // previous device is left to be read into the new input.
  const auto refresh = [=] {
    const Hw* sel = selectedHw(*hw, camera->currentData().toString());
    for (QComboBox* box : {input, resolution, frameRate, videoFormat, audioInput, keyFrom}) box->clear();
    if (sel) {
      const auto& d = sel->device;
      input->addItems(d.inputs);
      resolution->addItems(d.resolutions);
      videoFormat->addItems(d.videoFormats);
      audioInput->addItems(d.audioInputs);
      keyFrom->addItem("None", QString());
      for (const auto& k : d.keySources) keyFrom->addItem(k.label, k.id);
      // Has to follow the filling of the resolution box, whose current text it looks up.
      rates();
      hint->setText("The input follows the format of the signal it receives; the mix keeps the "
                    "master frame rate.");
    } else {
      input->addItem("Default");
      resolution->addItems(CAPTURE_SIZES);
      // The list was just filled and stands on its first entry; this moves it to 1920x1080 as the
      // starting choice.
      resolution->setCurrentText("1920x1080");
      for (const std::string& rate : kFrameRates) frameRate->addItem(QString::fromStdString(rate));
      selectStoredValue(frameRate, QString::fromStdString(Store::get().settings.display.frameRate));
      videoFormat->addItems(CAPTURE_PIXEL_FORMATS);
      // Platform cameras come after the hardware items, so with 2 hardware devices row 3 is camera
      // 1. An empty combo box has index -1 and takes the branch without a camera.
      const int at = camera->currentIndex() - static_cast<int>(hw->size());
      if (at >= 0 && at < static_cast<int>(cameras->size())) {
        QStringList formats;
        for (const auto& f : (*cameras)[at].formats) {
          // At most 12 formats are shown, which keeps the hint short for cameras that report long
          // lists.
          if (formats.size() == 12) break;
          formats << QString::fromStdString(f);
        }
        hint->setText("Supported: " + formats.join(", "));
      } else {
        QString text = cameras->empty() && hw->empty()
                           ? "No cameras found. Connect a camera or capture card (and allow "
                             "camera access in System Settings ▸ Privacy)."
                           : QString();
        // With no hardware listed, each provider's status becomes a paragraph of its own. Empty
        // texts and those containing "not installed" are left out, so absent drivers add nothing
        // to the hint.
        if (hw->empty())
          for (const auto& provider : CameraDeviceRegistry::list()) {
            if (!provider.status) continue;
            const QString status = provider.status();
            if (status.isEmpty() || status.contains("not installed")) continue;
            if (!text.isEmpty()) text += "\n\n";
            text += status;
          }
        hint->setText(text);
      }
    }
    // Hardware devices bring their own audio inputs and perhaps key sources, while a platform
    // camera is paired with a separate audio device. The two sets of audio controls are therefore
    // shown in turn.
    input->setEnabled(sel != nullptr);
    const bool keys = sel && !sel->device.keySources.empty();
    keyLabel->setVisible(keys);
    keyFrom->setVisible(keys);
    audioEnabled->setVisible(sel != nullptr);
    audioInputLabel->setVisible(sel != nullptr);
    audioInput->setVisible(sel != nullptr);
    audioInput->setEnabled(audioEnabled->isChecked());
    audioDeviceLabel->setVisible(sel == nullptr);
    audioDevice->setVisible(sel == nullptr);
  };
  // Called once by hand: the first item was selected before the signals below were connected, so
  // nothing has filled the boxes yet.
  refresh();
  connect(camera, &QComboBox::currentIndexChanged, this, refresh);
  // textActivated comes only from a choice by the user, so refilling the resolution box inside
  // refresh does not trigger it; refresh calls rates itself.
  connect(resolution, &QComboBox::textActivated, this, rates);
  connect(audioEnabled, &QCheckBox::toggled, audioInput, &QWidget::setEnabled);

  results["Camera"] = [=](QString& error) {
    if (camera->currentIndex() < 0) {
      error = "Please select a Camera.";
      return std::vector<AddedInput>();
    }
    if (const Hw* sel = selectedHw(*hw, camera->currentData().toString())) {
      CameraDeviceRegistry::Choices choices;
      choices.input = input->currentText();
      choices.resolution = resolution->currentText();
      choices.frameRate = frameRate->currentText();
      choices.videoFormat = videoFormat->currentText();
      choices.audioInput = audioInput->currentText();
      choices.audioEnabled = audioEnabled->isChecked();
      // isHidden reports only the box's own hidden state. isVisible would also be false whenever a
      // parent is not shown, and the key source would be lost.
      choices.keyFrom = keyFrom->isHidden() ? QString() : keyFrom->currentData().toString();
      const NewInput made = CameraDeviceRegistry::list()[sel->provider].build(sel->device, choices);
      return std::vector<AddedInput>{{made.type, made.source, made.title, {}, false}};
    }
    AddedInput choice;
    choice.type = "Camera";
    choice.title = camera->currentText().toStdString();
    const std::string id = camera->currentData().toString().toStdString();
    choice.source.deviceId = id;
    // The label is taken from the device list rather than the item's text, which may carry a
    // number such as "(2)" that is not part of the camera's name.
    for (const auto& cam : *cameras)
      if (cam.id == id) {
        choice.source.deviceLabel = cam.name;
        break;
      }
    if (audioDevice->currentData().toString() != "None")
      choice.source.audioDeviceLabel = audioDevice->currentData().toString().toStdString();
    choice.source.resolution = resolution->currentText().toStdString();
    // Stored with at most six significant digits, so a rate of 59.94005994 becomes "59.9401". The
    // text the user picked is kept beside it as frameRateLabel.
    choice.source.frameRate =
        QString::number(roundedRate(frameRateToFps(frameRate->currentText().toStdString())), 'g', 6)
            .toStdString();
    choice.source.videoFormat = videoFormat->currentText().toStdString();
    choice.source.params = json{{"frameRateLabel", frameRate->currentText().toStdString()}};
    return std::vector<AddedInput>{choice};
  };
  return body.widget;
}

}  // namespace brv
