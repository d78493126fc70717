/*
 * Builds the settings page for fly-throughs: worker controls, a table of presets and a table of
 * cameras with their calibration. Edits in the tables stay in the widgets until the caller runs
 * the function handed back through `apply`, which reads the rows into the settings. Calibration is
 * the exception, as an accepted dialog writes its record into the settings at once. The settings
 * must outlive the page, and `apply` may run only while the page's tables exist.
 */
#include "show/replay/ui/fly_page.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "show/replay/fly_worker.h"
#include "show/replay/replay_engine.h"
#include "show/replay/ui/fly_calibration.h"
#include "show/replay/ui/replay_ui_kit.h"
#include "show/replay/ui/replay_windows.h"
#include "state/replay_source.h"

namespace brv {

namespace replayui {

// Twice the angle whose tangent is half the width over the focal length, both in pixels: a width
// of 1920 with K[0] = 960 gives 2 * atan(1) = 90 degrees. Returns 0 when the record has no usable
// model.
double horizontalFov(const FlyCamera& record) {
  if (record.width <= 0 || record.K.size() != 9 || record.K[0] == 0) return 0;
  return 2 * std::atan(record.width / 2.0 / record.K[0]) * 180 / M_PI;
}

QString calibrationSummary(const FlyCamera* record) {
  // A record can exist without a model, for example when only its mode was set, so a non-null
  // pointer is not enough.
  if (!record || record->K.size() != 9) return "Not calibrated";
  return QString::fromUtf8("%1 px · %2° wide")
      .arg(record->error, 0, 'f', 1)
      .arg(horizontalFov(*record), 0, 'f', 0);
}

// Anything but a digit separates, so "1-2-3-5" and "1, 2, 3, 5" read the same. Order and repeats
// are kept because they describe the flight. Numbers outside 1 to 16, or too big for an int, are
// dropped: "1-20-2" gives 1 and 2.
std::vector<int> parseFlyCameras(const QString& text) {
  std::vector<int> out;
  for (const QString& part : text.split(QRegularExpression("[^0-9]+"), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int n = part.toInt(&ok);
    if (ok && n >= 1 && n <= 16) out.push_back(n);
  }
  return out;
}

}  // namespace replayui

namespace {

using namespace replayui;

// The pointer leads into settings.cameras, and a push_back there can invalidate it. Callers
// therefore look the record up again instead of keeping it. If a camera has two records, the first
// one counts.
FlyCamera* firstRecord(FlySettings& settings, int camera) {
  for (FlyCamera& c : settings.cameras)
    if (c.camera == camera) return &c;
  return nullptr;
}

QDoubleSpinBox* secondsBox(double max, double value) {
  auto* box = new QDoubleSpinBox;
  box->setRange(0, max);
  box->setDecimals(1);
  box->setSingleStep(0.5);
  // The box clamps to its range and rounds to one decimal, so a stored Before of 75 appears as 60,
  // and apply then saves 60.
  box->setValue(value);
  return box;
}

// The column order and the widget type in each column are a contract with apply, which casts the
// cell widgets without checking. Change both together.
void addPresetRow(QTableWidget* table, const FlyPreset& preset) {
  const int row = table->rowCount();
  table->insertRow(row);
  table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(preset.name)));
  QStringList cams;
  for (int n : preset.cameras) cams << QString::number(n);
  table->setItem(row, 1, new QTableWidgetItem(cams.join("-")));
  table->setCellWidget(row, 2, secondsBox(20, preset.flySeconds));
  table->setCellWidget(row, 3, secondsBox(60, preset.before));
  table->setCellWidget(row, 4, secondsBox(60, preset.after));
  auto* engineBox = new QComboBox;
  engineBox->addItem("3D", "3D");
  engineBox->addItem("AI", "AI");
  // Any engine value other than "AI" shows as 3D and is saved as such.
  engineBox->setCurrentIndex(preset.engine == "AI" ? 1 : 0);
  engineBox->setToolTip(
      "3D: calibrated cameras + court geometry, in seconds on this computer. AI: a video model "
      "makes each leg from its first and last frame");
  table->setCellWidget(row, 5, engineBox);
  auto* provider = new QComboBox;
  provider->addItem("Dummy");
  provider->setEditable(false);
  provider->setToolTip(
      "Dummy: leaves the start / end frames of each leg in its own folder and fills the leg with "
      "a dissolve (for testing)");
  table->setCellWidget(row, 6, provider);
}

}  // namespace

QWidget* buildFlyPage(FlySettings* settings, QWidget* parent, std::function<void()>* apply) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(14, 12, 14, 12);
  v->setSpacing(6);

  auto* workerRow = new QHBoxLayout;
  workerRow->setSpacing(6);
  workerRow->addWidget(new QLabel("Worker"));
  auto* status = new QLabel(FlyWorker::get().status());
  status->setObjectName("flyWorkerStatus");
  status->setWordWrap(true);
  workerRow->addWidget(status, 1);
  auto* start = new QPushButton("Start");
  workerRow->addWidget(start);
  auto* install = new QPushButton("Install Python Packages...");
  install->setToolTip("Installs " + FlyWorker::packages().join(", ") +
                      " into Brivane's Python environment (about 1 GB)");
  workerRow->addWidget(install);
  v->addLayout(workerRow);
  // The label is the context object, so the connection ends with it and the worker's later signals
  // do not reach a deleted label.
  QObject::connect(&FlyWorker::get(), &FlyWorker::stateChanged, status,
                   [status] { status->setText(FlyWorker::get().status()); });
  // Stopping first lets the same button restart a worker that is already running.
  QObject::connect(start, &QPushButton::clicked, page, [] {
    FlyWorker::get().stop();
    FlyWorker::get().start();
  });
  // Becomes null if the parent is destroyed; the button handlers below keep their own copies of
  // it.
  QPointer<QWidget> host(parent);
  QObject::connect(install, &QPushButton::clicked, page, [host] {
    // The worker is stopped before the setup window opens, so that it is not running while its
    // packages change.
    FlyWorker::get().stop();
    openFlyPythonSetup(host);
  });

  auto* heading = new QLabel("Fly-throughs");
  heading->setStyleSheet("font-weight:600;");
  v->addWidget(heading);
  auto* presets = new QTableWidget(0, 7);
  presets->setObjectName("flyPresets");
  presets->setHorizontalHeaderLabels(
      {"Name", "Cameras", "Flight s", "Before s", "After s", "Engine", "AI Provider"});
  presets->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  const int widths[] = {120, 70, 70, 70, 70, 100};
  for (int i = 0; i < 6; ++i) presets->setColumnWidth(i + 1, widths[i]);
  presets->verticalHeader()->hide();
  presets->setFixedHeight(170);
  for (const FlyPreset& p : settings->presets) addPresetRow(presets, p);
  v->addWidget(presets);
  auto* presetButtons = new QHBoxLayout;
  presetButtons->setSpacing(6);
  auto* add = new QPushButton("Add");
  auto* remove = new QPushButton("Remove");
  presetButtons->addWidget(add);
  presetButtons->addWidget(remove);
  presetButtons->addStretch();
  v->addLayout(presetButtons);
  // A new row gets a name and two cameras to start from, then the name opens for editing. With two
  // rows present it is called "Fly 3".
  QObject::connect(add, &QPushButton::clicked, page, [presets] {
    FlyPreset preset;
    preset.name = "Fly " + std::to_string(presets->rowCount() + 1);
    preset.cameras = {1, 2};
    addPresetRow(presets, preset);
    presets->setCurrentCell(presets->rowCount() - 1, 0);
    presets->editItem(presets->item(presets->rowCount() - 1, 0));
  });
  QObject::connect(remove, &QPushButton::clicked, page, [presets] {
    // The current row is -1 when nothing is selected.
    if (presets->currentRow() >= 0) presets->removeRow(presets->currentRow());
  });
  auto* note = new QLabel(
      "Cameras: replay camera numbers in flight order, e.g. 1-2-3-5. The event plays the first "
      "camera, freezes, flies through the cameras and plays the rest on the last one. Shortcut "
      "ReplayMarkFly with Value = the name freezes the moment it is pressed (Before / After = "
      "replay on the first camera before it and on the last one after it); "
      "ReplaySetSelectedEventFly / ...FlyPoint / ...FlySeconds change an event afterwards.");
  note->setWordWrap(true);
  note->setStyleSheet("color:#666;");
  v->addWidget(note);

  auto* camHeading = new QLabel("Cameras");
  camHeading->setStyleSheet("font-weight:600;");
  v->addWidget(camHeading);
  auto* cameras = new QTableWidget(0, 4);
  cameras->setObjectName("flyCameras");
  cameras->setHorizontalHeaderLabels({"Camera", "Moves", "Calibration", ""});
  cameras->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  cameras->setColumnWidth(1, 150);
  cameras->setColumnWidth(2, 170);
  cameras->setColumnWidth(3, 110);
  cameras->verticalHeader()->hide();
  // Maps a table row to its camera number. Empty slots get no row, so the two differ: with only
  // slots 1 and 3 filled it holds 1 and 3, and row 1 is camera 3. It is shared because apply still
  // needs it after this function has returned.
  auto numbers = std::make_shared<std::vector<int>>();
  ReplayEngine* replay = engine();
  const ReplaySource* cfg = replay ? replay->cfg() : nullptr;
  const auto readOnly = [](const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Enabled without the editable flag, so the text shows normally but cannot be changed.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
  };
  if (cfg)
    for (int s = 0; s < 16 && s < static_cast<int>(cfg->cameras.size()); ++s) {
      const auto& slot = cfg->cameras[static_cast<std::size_t>(s)];
      if (!slot || slot->empty()) continue;
      const int n = s + 1;
      const int row = cameras->rowCount();
      cameras->insertRow(row);
      numbers->push_back(n);
      cameras->setItem(row, 0, readOnly(replay->cameraName(s)));
      auto* moves = new QComboBox;
      moves->addItem("Fixed", "Fixed");
      moves->addItem("Pan / zoom", "PanZoom");
      const FlyCamera* record = firstRecord(*settings, n);
      moves->setCurrentIndex(record && record->mode == "PanZoom" ? 1 : 0);
      cameras->setCellWidget(row, 1, moves);
      cameras->setItem(row, 2, readOnly(calibrationSummary(record)));
      auto* calibrate = new QPushButton("Calibrate...");
      cameras->setCellWidget(row, 3, calibrate);
      QObject::connect(calibrate, &QPushButton::clicked, page, [=] {
        // The dialog works on a copy, so cancelling leaves the settings as they are.
        FlyCamera copy;
        copy.camera = n;
        if (const FlyCamera* r = firstRecord(*settings, n)) copy = *r;
        // Takes the mode from the row, so a choice not yet applied carries over into the dialog.
        copy.mode = moves->currentData().toString().toStdString();
        if (!openFlyCalibration(host, n, copy)) return;
        // Looked up afresh after the dialog. A camera without a record gets one appended.
        if (FlyCamera* r = firstRecord(*settings, n))
          *r = copy;
        else
          settings->cameras.push_back(copy);
        // The mode can be changed in the dialog. Without this the row would keep the old one, and
        // apply would write it back over the new record.
        moves->setCurrentIndex(copy.mode == "PanZoom" ? 1 : 0);
        cameras->item(row, 2)->setText(calibrationSummary(&copy));
      });
    }
  // This row has no combo box and no entry in `numbers`, which is why apply loops over `numbers`
  // and not over the table's rows.
  if (cameras->rowCount() == 0) {
    cameras->insertRow(0);
    cameras->setItem(0, 0, readOnly("No cameras yet (Session page)"));
  }
  // Grows with the rows up to a limit: 3 rows give 90 + 28 = 118, and 10 rows give 272 + 28 = 300,
  // after which the table scrolls.
  cameras->setFixedHeight(std::min(30 * cameras->rowCount(), 272) + 28);
  v->addWidget(cameras);
  auto* court = new QLabel(QString::fromUtf8(
      "Court: basketball, FIBA 28 × 15 m. Near / far and left / right as seen from the main "
      "camera's sideline."));
  court->setStyleSheet("color:#666;");
  v->addWidget(court);
  v->addStretch();

  *apply = [settings, presets, cameras, numbers] {
    // The old presets are needed below for the one value that the table does not show.
    const std::vector<FlyPreset> before = settings->presets;
    std::vector<FlyPreset> out;
    for (int row = 0; row < presets->rowCount(); ++row) {
      FlyPreset p;
      p.name = presets->item(row, 0) ? presets->item(row, 0)->text().trimmed().toStdString() : "";
      // A row with a blank name is left out, so clearing the name drops the preset.
      if (p.name.empty()) continue;
      p.cameras = parseFlyCameras(presets->item(row, 1) ? presets->item(row, 1)->text() : QString());
      p.flySeconds = static_cast<QDoubleSpinBox*>(presets->cellWidget(row, 2))->value();
      p.before = static_cast<QDoubleSpinBox*>(presets->cellWidget(row, 3))->value();
      p.after = static_cast<QDoubleSpinBox*>(presets->cellWidget(row, 4))->value();
      p.engine = static_cast<QComboBox*>(presets->cellWidget(row, 5))->currentData().toString().toStdString();
      p.provider = static_cast<QComboBox*>(presets->cellWidget(row, 6))->currentText().toStdString();
      // The prompt has no column, so it is carried over from the old preset of the same name. A
      // name with no match gets an empty prompt.
      p.prompt.clear();
      for (const FlyPreset& old : before)
        if (old.name == p.name) p.prompt = old.prompt;
      out.push_back(p);
    }
    settings->presets = out;
    for (std::size_t row = 0; row < numbers->size(); ++row) {
      const int n = (*numbers)[row];
      auto* moves = static_cast<QComboBox*>(cameras->cellWidget(static_cast<int>(row), 1));
      const std::string mode = moves->currentData().toString().toStdString();
      // An existing record changes only its mode and keeps its calibration. A camera without one
      // gets a record only if it is not "Fixed", since that is what the page shows for a missing
      // record anyway.
      if (FlyCamera* r = firstRecord(*settings, n)) {
        r->mode = mode;
      } else if (mode != "Fixed") {
        FlyCamera record;
        record.camera = n;
        record.mode = mode;
        settings->cameras.push_back(record);
      }
    }
  };
  return page;
}

}  // namespace brv
