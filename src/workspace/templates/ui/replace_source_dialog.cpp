/*
 * Builds a dialog that turns one of five kinds of source into a type, an InputSource and a title,
 * and hands them to InputList::replace under the same key. Cameras of the registered providers and
 * of the platform share one combo box and are told apart by their item data: "hw:" and an index
 * into a shared vector, or else the platform's camera id. OK checks only the fields of the chosen
 * kind, and an empty one shows an error and keeps the dialog open. The input is looked up at
 * opening and again at OK, as it may be gone by then.
 */
#include "workspace/templates/ui/replace_source_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "app/registries/camera_device_registry.h"
#include "app/registries/menu_sources.h"
#include "app/store.h"
#include "engine/engine.h"
#include "state/input_state.h"
#include "state/masked_address.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::workspace {
namespace {

// One row of the camera box that comes from a provider: the provider's position in
// CameraDeviceRegistry::list(), a copy of the device, and one of its inputs, empty when it names
// none. The position is used again at OK, so the list must keep its order while a dialog is open.
struct Hw {
  int registry = 0;
  CameraDeviceRegistry::Device device;
  QString choice;
};

// Goes by the last suffix alone, in either case: "Logo.PNG" is an image. A file with another
// suffix, or with none, becomes a Video input.
bool isImageFile(const QString& path) {
  static const QStringList suffixes{"png",  "jpg", "jpeg", "bmp", "gif",
                                    "webp", "tif", "tiff", "tga"};
  return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// The values follow the order of the items in the kind box, whose index is compared with them; a
// new kind needs the same place in both.
enum Kind { kCamera = 0, kFile, kNdi, kWeb, kColour };

}  // namespace

// Returns a reference so that the module can assign the function and clear it again. It is empty
// until then, so callers test it before the call.
std::function<std::vector<PlatformCamera>()>& platformCameras() {
  static std::function<std::vector<PlatformCamera>()> list;
  return list;
}

Window* openReplaceDialog(InputList& inputs, const std::string& key) {
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input) return nullptr;
  auto* w = new Window("Replace Source: " + QString::fromStdString(input->title), 520, 0,
                       MainWindow::instance(), true);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);

  auto* kind = new QComboBox(w);
  kind->addItems({"Camera", "Video / Image File", "NDI Source", "Web Browser", "Colour"});
  kind->setCurrentIndex(0);

  // Held by a shared pointer because the OK handler looks entries up long after this function has
  // returned.
  auto hw = std::make_shared<std::vector<Hw>>();
  const auto& providers = CameraDeviceRegistry::list();
  for (std::size_t r = 0; r < providers.size(); ++r) {
    if (!providers[r].devices) continue;
    for (const CameraDeviceRegistry::Device& d : providers[r].devices()) {
      // A device with two inputs gives two rows, one for each; a device that lists none still
      // gives one row, with an empty choice.
      if (d.inputs.isEmpty())
        hw->push_back({static_cast<int>(r), d, QString()});
      else
        for (const QString& choice : d.inputs) hw->push_back({static_cast<int>(r), d, choice});
    }
  }
  auto* camera = new QComboBox(w);
  for (std::size_t i = 0; i < hw->size(); ++i) {
    const Hw& h = (*hw)[i];
    // The input is named only where there are several to tell apart.
    const QString text = h.device.inputs.size() < 2
                             ? h.device.name
                             : h.device.name + QString::fromUtf8(" — ") + h.choice;
    camera->addItem(text, QString("hw:%1").arg(i));
  }
  if (platformCameras()) {
    for (const PlatformCamera& c : platformCameras()()) {
      bool claimed = false;
      // A provider can claim a platform camera so that the same device isn't offered twice. Claims
      // count only if some provider listed a device; otherwise the platform's entry stays, so the
      // camera can still be chosen.
      if (!hw->empty())
        for (const auto& p : providers)
          if (p.hidesCamera && p.hidesCamera(c.name)) claimed = true;
      if (!claimed) camera->addItem(c.name, c.id);
    }
  }
  auto* file = new QLineEdit(w);
  auto* browse = new QPushButton("Browse…", w);
  auto* ndi = new QComboBox(w);
  if (const auto& lister = MenuSources::ndiSources())
    for (const std::string& name : lister()) ndi->addItem(QString::fromStdString(name));
  // Editable, so the name of a source that is not in the list can be typed in.
  ndi->setEditable(true);
  auto* url = new QLineEdit(w);
  url->setPlaceholderText("https://");
  auto* keepName = new QCheckBox("Keep the input name", w);
  keepName->setChecked(true);

  grid->addWidget(new QLabel("Replace with"), 0, 0);
  grid->addWidget(kind, 0, 1, 1, 2);
  grid->addWidget(new QLabel("Camera"), 1, 0);
  grid->addWidget(camera, 1, 1, 1, 2);
  grid->addWidget(new QLabel("File"), 2, 0);
  grid->addWidget(file, 2, 1);
  grid->addWidget(browse, 2, 2);
  grid->addWidget(new QLabel("NDI Source"), 3, 0);
  grid->addWidget(ndi, 3, 1, 1, 2);
  grid->addWidget(new QLabel("URL"), 4, 0);
  grid->addWidget(url, 4, 1, 1, 2);
  grid->addWidget(keepName, 5, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  w->bodyLayout->addLayout(grid);
  auto* note = new QLabel(QString::fromUtf8(
      "The input keeps its number, layers, overlays and shortcuts — every layout that shows it now "
      "shows the new source."));
  note->setWordWrap(true);
  note->setStyleSheet("color:#AEB4BA;");
  w->bodyLayout->addWidget(note);

  // Colour has no field of its own: its index switches all of them off, and the colour is asked
  // for at OK.
  const auto enableFields = [=](int index) {
    camera->setEnabled(index == kCamera);
    file->setEnabled(index == kFile);
    browse->setEnabled(index == kFile);
    ndi->setEnabled(index == kNdi);
    url->setEnabled(index == kWeb);
  };
  // The index was set before the signal is connected, so the first state is applied by hand.
  enableFields(0);
  QObject::connect(kind, &QComboBox::currentIndexChanged, w, enableFields);
  QObject::connect(browse, &QPushButton::clicked, w, [w, file] {
    const QString path = chooseOpenFile(w, "Open", QString(), QString());
    if (!path.isEmpty()) file->setText(path);
  });

  Btn* ok = w->addFooterButton("OK", true);
  Btn* cancel = w->addFooterButton("Cancel");
  QObject::connect(cancel, &QPushButton::clicked, w, &QDialog::close);
  // The widget pointers, key and shared vector are copied, but `inputs` is held by reference and
  // must outlive the dialog.
  QObject::connect(ok, &QPushButton::clicked, w, [=, &inputs] {
    std::string type;
    InputSource source;
    QString title;
    switch (kind->currentIndex()) {
      case kCamera: {
        if (camera->count() == 0) {
          showError("No camera found.", "Brivane");
          return;
        }
        const QString data = camera->currentData().toString();
        // For "hw:2" the text from position 3 is "2", the third entry. Text that is no number
        // falls back to entry 0, and an index out of range ends without a replacement.
        if (data.startsWith("hw:")) {
          bool valid = false;
          int n = data.mid(3).toInt(&valid);
          if (!valid) n = 0;
          if (n < 0 || n >= static_cast<int>(hw->size())) return;
          const Hw& h = (*hw)[n];
          CameraDeviceRegistry::Choices choices;
          choices.input = h.choice;
          // value(0) takes the first entry, or a default value when the list is empty, so a device
          // that reports no modes still gets through.
          choices.resolution = h.device.resolutions.value(0);
          // Only the rates of the chosen resolution count; without a matching mode the frame rate
          // keeps its default.
          for (const auto& [mode, rates] : h.device.frameRates)
            if (mode == choices.resolution) choices.frameRate = rates.value(0);
          choices.videoFormat = h.device.videoFormats.value(0);
          choices.audioInput = h.device.audioInputs.value(0);
          choices.audioEnabled = true;
          const NewInput made = CameraDeviceRegistry::list()[h.registry].build(h.device, choices);
          type = made.type;
          source = made.source;
          title = QString::fromStdString(made.title);
        } else {
          type = "Camera";
          source.deviceId = data.toStdString();
          source.deviceLabel = camera->currentText().toStdString();
          title = camera->currentText();
        }
        break;
      }
      case kFile: {
        const QString path = file->text().trimmed();
        if (path.isEmpty()) {
          showError("Choose a file.", "Brivane");
          return;
        }
        type = isImageFile(path) ? "Image" : "Video";
        source.path = path.toStdString();
        title = QFileInfo(path).fileName();
        break;
      }
      case kNdi: {
        const QString name = ndi->currentText();
        if (name.isEmpty()) {
          showError("Choose an NDI source.", "Brivane");
          return;
        }
        type = "NDI";
        source.deviceLabel = name.toStdString();
        title = name;
        break;
      }
      case kWeb: {
        QString address = url->text().trimmed();
        if (address.isEmpty()) {
          showError("Enter a URL.", "Brivane");
          return;
        }
        // An address typed without a scheme gets https; one that contains "://" is left as typed.
        if (!address.contains("://")) address = "https://" + address;
        type = "Browser";
        source.url = address.toStdString();
        source.browser = BrowserInputSettings{};
        // A login in the address is shown masked, as in every title.
        title = QString::fromStdString(maskedAddress(address.toStdString()));
        break;
      }
      default: {
        const QColor chosen = chooseColour(w, QColor(0, 0, 0), "Colour");
        // A cancelled colour picker returns an invalid colour; the dialog then stays open and
        // nothing is replaced.
        if (!chosen.isValid()) return;
        const QString name = chosen.name().toUpper();
        type = "Colour";
        source.colour = name.toStdString();
        source.colourMode = "Colour";
        title = "Colour " + name;
      }
    }
    // An input removed in the meantime is skipped and the dialog just closes. The kept name is
    // read here rather than at opening, so a rename made meanwhile survives.
    if (const InputState* now = std::as_const(Store::get()).input(key)) {
      const std::string handed = keepName->isChecked() ? now->title : title.toStdString();
      inputs.replace(key, type, source, handed, {}, true);
    }
    w->close();
  });
  w->show();
  return w;
}

}  // namespace brv::workspace
