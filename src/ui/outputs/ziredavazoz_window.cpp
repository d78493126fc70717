/*
 * Builds the window once and then keeps it in step with the store along three paths. Controls
 * write through set(); a store change that is not run-time only leads to rebuildRows, which
 * refills the table if its signature differs; a one-second timer runs refreshStatus, which updates
 * texts and buttons in place from the recorder's sessions. The fields under the format buttons are
 * replaced by rebuildFields when a format is clicked. Table rows and the source list are matched
 * by index, so both must come from ziredAvazozSources with the same checkbox state.
 */
#include "ui/outputs/ziredavazoz_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStorageInfo>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "engine/engine.h"
#include "outputs/enc/clock.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/manager/outputs.h"
#include "outputs/record/file_names.h"
#include "outputs/record/recorder_plan.h"
#include "state/vocab/control_tables.h"
#include "state/vocab/recording_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/hardware_choice.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/main_window.h"
#include "ui/outputs/choice_lists.h"
#include "ui/outputs/form_helpers.h"
#include "ui/outputs/timeline/take.h"
#include "ui/outputs/window_services.h"
#include "ui/outputs/ziredavazoz_sources.h"

namespace brv {

namespace {

// The one window, if open. The QPointer turns null by itself when the window is deleted on
// closing, so no caller is left with a dangling pointer.
QPointer<ZiredAvazozWindow>& ziredWindow() {
  static QPointer<ZiredAvazozWindow> window;
  return window;
}

// A reference into the store, not a copy: code that reads it after set() sees the new values.
const ZiredAvazozSettings& stored() { return Store::get().settings.ziredAvazoz; }

bool running() { return Store::get().production.outputStatus.ziredAvazoz; }

// The window's own three choices come first; the loop starts at 1, so the first entry of the
// shared channel table is left out.
std::vector<std::string> audioChoices() {
  std::vector<std::string> list{"Input", "Master", "None"};
  for (size_t i = 1; i < kOutputAudioChannels.size(); ++i) list.push_back(kOutputAudioChannels[i]);
  return list;
}

// An empty folder in these settings means the general recording folder is used. The status cells
// and the free space figure both go through here, so they speak of the same place.
std::string folderShown() {
  const std::string& folder = stored().folder;
  return folder.empty() ? Store::get().settings.recording.folder : folder;
}

// The earliest start, where a start replaces 0.
void earliest(double& into, double start) {
  if (into == 0 || start < into) into = start;
}

// Null for the output rows, whose values start with "Output", and while no engine is set. Callers
// must test the result.
InputState* inputOf(const std::string& value) {
  if (value.rfind("Output", 0) == 0) return nullptr;
  Engine* engine = outputwindows::engine();
  return engine ? engine->resolve(value, false) : nullptr;
}

}  // namespace

// Creates the controls from the stored values, connects them, and fills the variable parts last,
// because rebuildFields, rebuildRows and refreshStatus use widgets created further up. Without a
// parent the main window is taken.
ZiredAvazozWindow::ZiredAvazozWindow(QWidget* parent)
    : Window("ZiredAvazoz", 780, 560, parent ? parent : MainWindow::instance(), true) {
  // Closing destroys the window, which also clears the pointer in ziredWindow(); the next opening
  // starts from the stored settings again.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  const ZiredAvazozSettings& z = stored();

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  settingsArea_ = new QWidget;
  auto* area = new QVBoxLayout(settingsArea_);
  area->setContentsMargins(0, 0, 0, 0);
  area->setSpacing(6);
  auto* formats = new QHBoxLayout;
  formats->setSpacing(3);
  for (const auto& [value, label] : outlists::ziredAvazozFormats()) {
    Btn* button = fixedButton(q(label), label.size() > 5 ? 96 : 56);
    formats->addWidget(button);
    formatButtons_.emplace_back(value, button);
    // A copy for the click handler, which runs long after the loop variables are gone.
    const std::string format = value;
    // The format is stored before the fields are rebuilt, since rebuildFields reads it back from
    // the store to choose its branch.
    connect(button, &QPushButton::clicked, this, [this, format] {
      set([&format](ZiredAvazozSettings& s) { s.format = format; });
      rebuildFields();
    });
  }
  formats->addStretch();
  area->addLayout(formats);
  fields_ = new QWidget;
  // A minimum height keeps the rows below from moving up too far when a format needs just one line
  // of fields.
  fields_->setMinimumHeight(84);
  area->addWidget(fields_);
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(6);
  audio_ = choiceCombo(audioChoices(), z.audio, 110);
  // Connected after the box has been given its stored value, so building the window writes nothing
  // back to the settings. The other controls here follow the same order.
  connect(audio_, &QComboBox::currentIndexChanged, this, [this] {
    const std::string v = comboValue(audio_);
    set([&v](ZiredAvazozSettings& s) { s.audio = v; });
  });
  addFormRow(grid, "Audio", {audio_}, kLabelWidth);
  newFile_ = choiceCombo(kNewFileEvery, z.newFileEvery, 80);
  connect(newFile_, &QComboBox::currentIndexChanged, this, [this] {
    const std::string v = comboValue(newFile_);
    set([&v](ZiredAvazozSettings& s) { s.newFileEvery = v; });
  });
  addFormRow(grid, "New File Every", {newFile_, new QLabel("Minutes")}, kLabelWidth);
  // One checkbox bound to one bool of the settings. The member pointer tells the handler which
  // field to write, so the three boxes below share this code.
  const auto check = [this, grid](const QString& text, bool value, bool ZiredAvazozSettings::*member) {
    auto* box = new QCheckBox(text);
    box->setChecked(value);
    connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
      set([member, on](ZiredAvazozSettings& s) { s.*member = on; });
    });
    addFormRow(grid, QString(), {box}, kLabelWidth);
    return box;
  };
  ndiMov_ = check("Record NDI in original MOV format", z.recordNdiMov, &ZiredAvazozSettings::recordNdiMov);
  buses_ = check("Record audio buses (WAV)", z.recordBuses, &ZiredAvazozSettings::recordBuses);
  buses_->setToolTip("Record Master and every bus an input is routed to (A\u2013G) as separate WAV files");
  timeline_ = check("Write editing timeline on stop (Resolve / FCP / Premiere)", z.exportTimeline,
                    &ZiredAvazozSettings::exportTimeline);
  timeline_->setToolTip(
      "Writes <take> Multicam.fcpxml (multicam + program edit for DaVinci Resolve / Final Cut Pro)\n"
      "and <take> Multicam (Premiere).xml (synced source + program edit for Premiere Pro) next to the recordings");
  area->addLayout(grid);
  top->addWidget(settingsArea_, 1);

  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  start_ = new Btn("Start");
  start_->setFixedSize(170, 64);
  QFont font = start_->font();
  font.setPointSize(16);
  start_->setFont(font);
  column->addWidget(start_);
  elapsed_ = new QLabel;
  elapsed_->setAlignment(Qt::AlignCenter);
  elapsed_->setStyleSheet("color:#FF5252;font-weight:700;");
  column->addWidget(elapsed_);
  wav_ = new Btn("WAV File Record");
  wav_->setIcon(icon("speaker", QColor("#D8DADD"), 16));
  wav_->setFixedHeight(26);
  wav_->setOn(z.wavRecord);
  column->addWidget(wav_);
  export_ = new Btn("Export Timeline", "Write the editing timelines of the last ZiredAvazoz recording again");
  export_->setIcon(icon("edit", QColor("#D8DADD"), 16));
  export_->setFixedHeight(26);
  column->addWidget(export_);
  column->addStretch();
  top->addLayout(column);
  bodyLayout->addLayout(top);

  table_ = new QTableWidget(0, 5);
  table_->setHorizontalHeaderLabels({"Input", "Status", "Dropped Frames", "File", ""});
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  table_->setColumnWidth(1, 150);
  table_->setColumnWidth(4, 90);
  table_->verticalHeader()->hide();
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  bodyLayout->addWidget(table_, 1);
  estimate_ = new QLabel;
  estimate_->setObjectName("mcEstimate");
  estimate_->setStyleSheet("color:#8A939C;");
  estimate_->setWordWrap(true);
  bodyLayout->addWidget(estimate_);

  auto* holder = new QWidget;
  auto* holderLine = new QHBoxLayout(holder);
  holderLine->setContentsMargins(0, 0, 0, 0);
  showUnsupported_ = new QCheckBox("Show unsupported inputs");
  holderLine->addWidget(showUnsupported_);
  footerLayout->insertWidget(0, holder);
  Btn* folder = addFooterButton("Change Recording Folder");

  // Flips the stored value and then sets the button's look by hand; nothing else in this window
  // updates the look of this button later.
  connect(wav_, &QPushButton::clicked, this, [this] {
    const bool on = !stored().wavRecord;
    set([on](ZiredAvazozSettings& s) { s.wavRecord = on; });
    wav_->setOn(on);
  });
  // What the click does is decided from the status at that moment, not from the button's text,
  // which can be up to a second old. The refresh afterwards shows the result without waiting for
  // the timer.
  connect(start_, &QPushButton::clicked, this, [this] {
    outputwindows::runFunction(running() ? "StopZiredAvazoz" : "StartZiredAvazoz");
    refreshStatus();
  });
  connect(export_, &QPushButton::clicked, this, [] { outputwindows::runFunction("ZiredAvazozExportTimeline"); });
  connect(showUnsupported_, &QCheckBox::toggled, this, [this] {
    // A built signature holds at least one "|", so it can't equal an empty one; clearing it forces
    // rebuildRows to refill the table even if the rows came out the same.
    signature_.clear();
    rebuildRows();
  });
  connect(folder, &QPushButton::clicked, this, [this] {
    const QString chosen = chooseDirectory(this, "Change Recording Folder", q(stored().folder));
    // An empty path means the dialog was cancelled, and the stored folder stays as it is.
    if (chosen.isEmpty()) return;
    set([&chosen](ZiredAvazozSettings& s) { s.folder = chosen.toStdString(); });
    signature_.clear();
    rebuildRows();
  });
  // Run-time-only changes are left to the timer, which spares the table a comparison of all its
  // rows on each of them.
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (!change.runTimeOnly()) rebuildRows();
  });
  connect(&timer_, &QTimer::timeout, this, &ZiredAvazozWindow::refreshStatus);
  timer_.start(1000);
  // The signature is still empty here, so this first rebuildRows fills the table.
  rebuildFields();
  rebuildRows();
  refreshStatus();
}

ZiredAvazozWindow::~ZiredAvazozWindow() = default;

// The one way this window writes its settings. Callers capture locals by reference, so the change
// has to be run before updateSettings returns; it must not be kept for later.
void ZiredAvazozWindow::set(const std::function<void(ZiredAvazozSettings&)>& change) {
  Store::get().updateSettings([&change](AppSettings& s) { change(s.ziredAvazoz); });
}

// Marks the active format button and replaces the fields below with those of the stored format.
// The new controls start from stored values and write each later choice straight back.
void ZiredAvazozWindow::rebuildFields() {
  const ZiredAvazozSettings& z = stored();
  for (const auto& [value, button] : formatButtons_) button->setOn(value == z.format);
  // A widget holds one layout at a time, so the old one has to go before the new grid can be
  // installed. Deleting a layout does not delete the widgets it arranged; the loop below does
  // that.
  delete fields_->layout();
  for (QWidget* child : fields_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // deleteLater waits for the event loop, so the old controls are hidden at once and do not show
    // through the new ones. Direct children are enough, as each takes its own children along.
    child->hide();
    child->deleteLater();
  }
  auto* grid = new QGridLayout(fields_);
  grid->setContentsMargins(0, 4, 0, 0);
  grid->setVerticalSpacing(6);
  // Connects a combo box to the setting that `write` fills and returns the box, so it can be used
  // inside a row's list. Box and function are captured by value because the handler outlives this
  // call.
  const auto bind = [this](QComboBox* box, std::function<void(ZiredAvazozSettings&, const std::string&)> write) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, write] {
      const std::string v = comboValue(box);
      set([&write, &v](ZiredAvazozSettings& s) { write(s, v); });
    });
    return box;
  };
  if (z.format == "zAro AVI") {
    addFormRow(grid, "Quality",
               {bind(choiceCombo({"HQ", "SQ", "LQ"}, z.quality, 80),
                     [](ZiredAvazozSettings& s, const std::string& v) { s.quality = v; })},
               kLabelWidth);
  } else if (z.format == "AVI" || z.format == "MKV") {
    auto* gear = new QPushButton;
    gear->setIcon(icon("gear", QColor("#D8DADD"), 16));
    gear->setFixedWidth(26);
    gear->setToolTip("Codec Settings");
    // The codec is read at the click, so the message names the current choice and not the one the
    // fields were built with.
    connect(gear, &QPushButton::clicked, this,
            [] { showToast(q(out::brand(stored().codec)) + " has no configurable settings.", 2500); });
    addFormRow(grid, "Codec",
               {bind(choiceCombo(kAviCodecs, z.codec, 220, true),
                     [](ZiredAvazozSettings& s, const std::string& v) { s.codec = v; }),
                gear},
               kLabelWidth);
  } else if (z.format == "FFMPEG") {
    QComboBox* codec =
        bind(choiceCombo(kFfmpegCodecs, z.ffmpegCodec, 200),
             [](ZiredAvazozSettings& s, const std::string& v) { s.ffmpegCodec = v; });
    addFormRow(grid, "Codec", {codec}, kLabelWidth);
    addFormRow(grid, "Format",
               {bind(choiceCombo(kFfmpegFormats, z.ffmpegFormat, 200),
                     [](ZiredAvazozSettings& s, const std::string& v) { s.ffmpegFormat = v; })},
               kLabelWidth);
    QComboBox* videoQuality =
        bind(choiceCombo(kFfmpegVideoQuality, z.ffmpegVideoQuality, 80),
             [](ZiredAvazozSettings& s, const std::string& v) { s.ffmpegVideoQuality = v; });
    QComboBox* audioQuality =
        bind(choiceCombo(kFfmpegAudioQuality, z.ffmpegAudioQuality, 80),
             [](ZiredAvazozSettings& s, const std::string& v) { s.ffmpegAudioQuality = v; });
    addFormRow(grid, "Video Quality", {videoQuality}, kLabelWidth);
    addFormRow(grid, "Audio Quality", {audioQuality}, kLabelWidth);
    // Called once for the stored codec and again from the handler below on each change, so the two
    // quality boxes match the codec from the start.
    showFfmpegQualityUse(videoQuality, audioQuality, z.ffmpegCodec);
    connect(codec, &QComboBox::currentIndexChanged, this, [codec, videoQuality, audioQuality] {
      showFfmpegQualityUse(videoQuality, audioQuality, comboValue(codec));
    });
  } else {
    // MP4, MOV and any format not named above end up here.
    auto* hw = new QCheckBox("Use Hardware Encoder");
    hw->setObjectName("hwEncoder");
    // Takes both profile and hardware choice from the store, not from the controls, so the profile
    // must have been stored before this runs.
    const auto showHardware = [hw] {
      const std::string codec = profileCodec(stored().profile);
      showHardwareChoice(hw, codec, enc::hardwareEncoderFor()(codec), stored().hwEncoder);
    };
    // Runs before toggled is connected, so this first call can't write a setting.
    showHardware();
    connect(hw, &QCheckBox::toggled, this,
            [this](bool on) { set([on](ZiredAvazozSettings& s) { s.hwEncoder = on; }); });
    QComboBox* profile = bind(choiceCombo(kMp4Profiles, z.profile, 130),
                              [](ZiredAvazozSettings& s, const std::string& v) { s.profile = v; });
    // After the binding above has stored the new profile: its codec is asked.
    connect(profile, &QComboBox::currentIndexChanged, this, showHardware);
    // The stored rate is a double, but the list works with whole numbers: 12.5 is passed as 13.
    // The setting itself keeps 12.5 until another rate is chosen here.
    addFormRow(
        grid, "Video Bit Rate",
        {bind(numberCombo(kMp4Bitrates, static_cast<int32_t>(std::lround(z.videoBitrate)), 70),
              [](ZiredAvazozSettings& s, const std::string& v) {
                // Text that is not a number converts to 0; the size estimate counts such a rate as
                // 1 Mb/s.
                s.videoBitrate = q(v).toDouble();
              }),
         new QLabel("Mbps"), profile},
        kLabelWidth);
    auto* fault = new QCheckBox("Fault Tolerant");
    fault->setChecked(z.faultTolerant);
    connect(fault, &QCheckBox::toggled, this,
            [this](bool on) { set([on](ZiredAvazozSettings& s) { s.faultTolerant = on; }); });
    addFormRow(grid, QString(), {hw, fault}, kLabelWidth);
    addFormRow(grid, "Audio Bit Rate",
               {bind(numberCombo(kAudioBitrates, z.audioBitrate, 70),
                     [](ZiredAvazozSettings& s, const std::string& v) { s.audioBitrate = q(v).toInt(); }),
                new QLabel("Kbps")},
               kLabelWidth);
  }
}

// Refills the table when something it shows has changed, and otherwise returns early so the
// existing checkboxes and buttons stay in place. Live figures are not its task: it writes starting
// texts and lets refreshStatus fill them in.
void ZiredAvazozWindow::rebuildRows() {
  const AppSettings& settings = Store::get().settings;
  const auto rows = ziredAvazozSources(settings, Store::get().production, showUnsupported_->isChecked());
  const bool on = running();
  // Joins what the rows depend on: folder, running state, values with labels, and selection. With
  // folder "/rec", stopped, and just the program listed and selected, it reads
  // "/rec|0|Output:Output#Output".
  QString signature = q(settings.ziredAvazoz.folder) + "|" + (on ? "1" : "0");
  for (const auto& [value, label] : rows) signature += "|" + q(value) + ":" + q(label);
  for (const std::string& value : settings.ziredAvazoz.selected) signature += "#" + q(value);
  if (signature == signature_) return;
  signature_ = signature;
  const auto& selected = settings.ziredAvazoz.selected;
  table_->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const std::string value = rows[static_cast<size_t>(i)].first;
    auto* box = new QCheckBox(q(rows[static_cast<size_t>(i)].second));
    box->setStyleSheet("QCheckBox{color:#000;background:transparent;margin-left:4px;}");
    box->setChecked(std::find(selected.begin(), selected.end(), value) != selected.end());
    // The selection is locked while the recording runs.
    box->setEnabled(!on);
    // The handler keeps the row's value and not its index, so it still names the right source if
    // rows move.
    connect(box, &QCheckBox::toggled, this, [this, value](bool checked) {
      set([&value, checked](ZiredAvazozSettings& s) {
        // Removing first keeps a value from being listed twice. A ticked source goes to the end,
        // so "selected" follows the order of ticking and not that of the table.
        s.selected.erase(std::remove(s.selected.begin(), s.selected.end(), value), s.selected.end());
        if (checked) s.selected.push_back(value);
      });
    });
    table_->setCellWidget(i, 0, box);
    table_->setItem(i, 1, new QTableWidgetItem("Stopped"));
    table_->setItem(i, 2, new QTableWidgetItem("0"));
    // A starting text only: it is empty when no folder of its own is set, and refreshStatus then
    // puts in the general folder or the file name.
    auto* file = new QTableWidgetItem(q(settings.ziredAvazoz.folder));
    file->setToolTip(file->text());
    table_->setItem(i, 3, file);
    // Output rows have no input to record on their own. Rows that survive setRowCount keep their
    // widgets, so a button left by an input formerly at this index has to be removed.
    if (value.rfind("Output", 0) == 0) {
      table_->removeCellWidget(i, 4);
    } else {
      auto* rec = new Btn("Record", "Record this input on its own (its own sound), with or without the ZiredAvazoz");
      rec->setObjectName("rowRecord");
      connect(rec, &QPushButton::clicked, this, [this, value] { record(value); });
      table_->setCellWidget(i, 4, rec);
    }
  }
  // The new cells say "Stopped" and "0" even during a recording; this corrects them at once
  // instead of at the next tick.
  refreshStatus();
}

// Starts or stops the separate recording of one input, depending on whether one is running for its
// key. The input is looked up at the click, and nothing happens if it is gone by then.
void ZiredAvazozWindow::record(const std::string& value) {
  Engine* engine = outputwindows::engine();
  InputState* input = engine ? engine->resolve(value, false) : nullptr;
  if (!input) return;
  // Its own copy of the key, so the calls below do not depend on the input object.
  const std::string key = input->key;
  // A failure ends here as a message, because an exception must not escape from a slot into Qt's
  // event loop.
  try {
    if (Outputs::get().inputRecording(key))
      Outputs::get().stopInputRecording(key);
    else
      Outputs::get().startInputRecording(key);
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()), "Brivane Error");
  }
}

// Shows the live state without creating or removing rows, so it can run each second. Sessions are
// matched to rows, and what they add up to goes into the estimate line.
void ZiredAvazozWindow::refreshStatus() {
  const bool on = running();
  start_->setText(on ? "Stop" : "Start");
  start_->setStyleSheet(on ? "background:#8B0000;border-color:#D01818;color:#fff;"
                           : "background:#006400;border-color:#189618;color:#fff;");
  settingsArea_->setEnabled(!on);
  // Exporting needs a finished take: one must exist and no recording may be running.
  export_->setEnabled(!on && nle::hasTake());
  const auto sessions = Outputs::get().sessions();
  const double now = enc::epochMs();
  // Zero means no start found. Only "ziredavazoz" sessions count, so an input recorded on its own
  // does not set this clock going; the label stays empty until a start is known.
  double takeStart = 0;
  for (const auto& s : sessions)
    if (s.kind == "ziredavazoz") earliest(takeStart, s.started);
  elapsed_->setText(on && takeStart > 0 ? q(out::fmtDuration(now - takeStart)) : QString());

  const auto rows = ziredAvazozSources(Store::get().settings, Store::get().production, showUnsupported_->isChecked());
  int matched = 0;
  double kbps = 0;
  // The source list is fresh, while the table may date from before an input came or went; the
  // double bound keeps the index inside both.
  for (int i = 0; i < table_->rowCount() && i < static_cast<int>(rows.size()); ++i) {
    const std::string& value = rows[static_cast<size_t>(i)].first;
    const InputState* input = inputOf(value);
    bool recording = false;
    double start = 0;
    int64_t dropped = 0;
    QString file;
    for (const auto& s : sessions) {
      // Other kinds of session are ignored, and so are those whose resolution is "-", which leaves
      // their row at "Stopped".
      if ((s.kind != "ziredavazoz" && s.kind != "inputrec") || s.resolution == "-") continue;
      // An input row accepts both kinds by the input's key. A row without an input compares its
      // value, such as "Output 2", and accepts only the multi-source kind.
      if (input ? s.input != input->key : (s.kind != "ziredavazoz" || s.input != value)) continue;
      recording = true;
      // An input can be in both recordings at once. Its row then shows the earlier start but the
      // drops and file of the last match, while both sessions count in `matched` and `kbps`.
      earliest(start, s.started);
      dropped = s.stats.dropped;
      // Until a session reports a file, its target is shown.
      const std::string& path = s.file.empty() ? s.target : s.file;
      file = QFileInfo(q(path)).fileName() + "   " + q(s.resolution) + " \u00b7 " +
             q(s.stats.encoder.empty() ? s.codec : s.stats.encoder);
      ++matched;
      kbps += s.stats.kbps;
    }
    QTableWidgetItem* status = table_->item(i, 1);
    if (status) {
      status->setText(recording ? QStringLiteral("\u25cf ") + q(out::fmtDuration(now - start)) : "Stopped");
      status->setForeground(QColor(recording ? "#D01818" : "#6B6B6B"));
    }
    if (QTableWidgetItem* drops = table_->item(i, 2)) drops->setText(QString::number(dropped));
    const QString fileText = recording ? file : q(folderShown());
    // Unchanged cells are left alone, so the refresh each second causes no needless updates in the
    // table.
    if (QTableWidgetItem* cell = table_->item(i, 3); cell && cell->text() != fileText) {
      cell->setText(fileText);
      cell->setToolTip(fileText);
    }
    // Output rows have no widget here, so the cast gives null and they are passed over. The button
    // follows the input's separate recording only, not the multi-source one.
    if (auto* rec = qobject_cast<Btn*>(table_->cellWidget(i, 4))) {
      const bool alone = input && Outputs::get().inputRecording(input->key);
      rec->setText(alone ? "Stop" : "Record");
      rec->setLive(alone);
    }
  }
  std::optional<double> free;
  const QStorageInfo volume(q(folderShown()));
  // If the volume does not answer, `free` stays empty and the estimate leaves out the free space.
  if (volume.isValid() && volume.isReady()) free = static_cast<double>(volume.bytesAvailable());
  estimate_->setText(q(ziredAvazozEstimate(matched, kbps, stored(), free)));
}

// Reuses the open window, or creates one after the last was closed, and brings it to the front.
void openZiredAvazoz() {
  QPointer<ZiredAvazozWindow>& window = ziredWindow();
  if (!window) window = new ZiredAvazozWindow;
  window->show();
  window->raise();
  window->activateWindow();
}

// Null while the window is not open.
QWidget* ziredAvazozWindow() { return ziredWindow().data(); }

}  // namespace brv
