/*
 * Shows one recorder at a time and keeps the widgets in step with settings_, the copy being
 * edited. A change in a row goes straight into that copy; a change of recorder, or of a setting
 * that decides the file type, goes on to rebuildForm, which drops the rows and builds the ones
 * that fit. settings_ is kept at two recorders or more and index_ at 0 or 1, which recorder()
 * relies on. original_ remembers the Store's section, so that onSettingsChanged and accept can
 * tell an edit made here from one made elsewhere.
 */
#include "ui/outputs/recording_setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "app/store.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/record/file_names.h"
#include "outputs/record/recorder_plan.h"
#include "outputs/record/recording_folder_check.h"
#include "state/defaults.h"
#include "state/vocab/control_tables.h"
#include "state/vocab/picture_tables.h"
#include "state/vocab/recording_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/hardware_choice.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/output_toggles.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"
#include "ui/main_window.h"
#include "ui/outputs/choice_lists.h"
#include "ui/outputs/form_helpers.h"

namespace brv {

namespace {

const char* kFormatSheet =
    "QPushButton{background:transparent;border:none;color:#D8DADD;text-align:left;padding:6px 12px;font-size:12px;}"
    "QPushButton:checked{background:#006400;color:#fff;} QPushButton:hover:!checked{background:#1E2328;}";

// Fixes a spin box's width at its size hint or `minimum`, whichever is larger. The hint depends on
// the longest number of the range, so the range has to be set before this is called.
template <typename Spin>
Spin* sized(Spin* spin, int minimum) {
  spin->setFixedWidth(std::max(spin->sizeHint().width(), minimum));
  return spin;
}

// The container a recorder's FFmpeg codec writes, named like the choices
// of the format list: the file name's extension says the same.
std::string containerName(const RecorderSettings& recorder) {
  const std::string ext = out::recorderExt(recorder);
  if (ext == "mov") return "QuickTime (mov)";
  if (ext == "mxf") return "MXF (mxf)";
  if (ext == "mp4") return "MP4 (mp4)";
  return recorder.ffmpegFormat;
}

}  // namespace

std::string withFormatExtension(const RecorderSettings& recorder) {
  std::string name = recorder.filename.empty() ? "capture" : recorder.filename;
  const auto dot = name.rfind('.');
  // A dot at position 0 belongs to the name: ".take" is kept whole before the new extension is
  // added, while "show.v2.mp4" is cut at its last dot to "show.v2".
  if (dot != std::string::npos && dot >= 1) name.erase(dot);
  return name + "." + out::recorderExt(recorder);
}

RecordingSetup::RecordingSetup(QWidget* parent)
    : Window("Recording Setup", 780, 560, parent ? parent : MainWindow::instance(), false) {
  settings_ = Store::get().settings.recording;
  while (settings_.recorders.size() < 2) settings_.recorders.push_back(defaultRecorder(false));
  // original_ is taken from the Store again, without the added recorders. With one stored
  // recorder, settings_ holds two and original_ one, and accept still finds the Store equal to
  // original_ when nothing changed it.
  original_ = Store::get().settings.recording;
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);

  auto* bar = new QWidget;
  auto* barLine = new QHBoxLayout(bar);
  barLine->setContentsMargins(12, 8, 12, 8);
  barLine->setSpacing(6);
  one_ = fixedButton("1", 34);
  two_ = fixedButton("2", 34);
  enabled_ = new QCheckBox("Enabled");
  source_ = choiceCombo(outlists::outputNames(), "Output 1", 110);
  source_->setToolTip("Source");
  barLine->addWidget(one_);
  barLine->addWidget(two_);
  barLine->addSpacing(8);
  barLine->addWidget(enabled_);
  barLine->addStretch();
  barLine->addWidget(source_);
  bodyLayout->addWidget(bar);

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  auto* column = new QWidget;
  column->setStyleSheet("background:#0A0F14;");
  column->setFixedWidth(150);
  auto* columnLine = new QVBoxLayout(column);
  columnLine->setContentsMargins(0, 6, 0, 8);
  columnLine->setSpacing(1);
  for (const std::string& format : kRecordingFormats) {
    auto* button = new QPushButton(q(out::brand(format)));
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(kFormatSheet);
    columnLine->addWidget(button);
    formatButtons_.emplace_back(format, button);
    connect(button, &QPushButton::clicked, this, [this, format] { selectFormat(format); });
  }
  columnLine->addStretch();
  auto* wavLine = new QHBoxLayout;
  wavLine->setContentsMargins(8, 0, 8, 0);
  wav_ = new Btn("WAV File Record", "Record a separate WAV audio file");
  wav_->setIcon(icon("speaker", QColor("#D8DADD"), 16));
  wav_->setFixedHeight(26);
  wavLine->addWidget(wav_);
  columnLine->addLayout(wavLine);
  middle->addWidget(column);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet("QScrollArea{background:#FFFFFF;}");
  scroll->viewport()->setStyleSheet("background:#FFFFFF;");
  form_ = new QWidget;
  form_->setProperty("light", true);
  form_->setAutoFillBackground(true);
  scroll->setWidget(form_);
  middle->addWidget(scroll, 1);
  bodyLayout->addLayout(middle, 1);

  Btn* ok = addFooterButton("OK", true);
  Btn* cancel = addFooterButton("Cancel");
  connect(ok, &QPushButton::clicked, this, &RecordingSetup::accept);
  connect(cancel, &QPushButton::clicked, this, &RecordingSetup::reject);
  connect(one_, &QPushButton::clicked, this, [this] { selectRecorder(0); });
  connect(two_, &QPushButton::clicked, this, [this] { selectRecorder(1); });
  connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
    recorder().enabled = on;
    // The first recorder, at index 0, has no Enabled box on show, so its form is not greyed; the
    // second one's form follows the box.
    form_->setEnabled(index_ == 0 || on);
  });
  connect(source_, &QComboBox::currentIndexChanged, this, [this] { recorder().source = comboValue(source_); });
  wav_->setOn(settings_.wavRecord);
  connect(wav_, &QPushButton::clicked, this, [this] {
    settings_.wavRecord = !settings_.wavRecord;
    wav_->setOn(settings_.wavRecord);
  });
  connect(&Store::get(), &Store::settingsChanged, this, &RecordingSetup::onSettingsChanged);
  rebuildForm();
}

RecordingSetup::~RecordingSetup() = default;

void RecordingSetup::selectRecorder(int index) {
  // Any number but 1 selects the first recorder, so index_ stays within the two recorders that the
  // constructor and onSettingsChanged make sure of.
  index_ = index == 1 ? 1 : 0;
  rebuildForm();
}

void RecordingSetup::selectFormat(const std::string& format) {
  recorder().format = format;
  renewExtension();
}

// Called after a setting that decides the file type has been stored, because recorderExt works
// from the recorder's settings. The name is renewed before the rebuild, since the Filename row is
// filled from it.
void RecordingSetup::renewExtension() {
  recorder().filename = withFormatExtension(recorder());
  rebuildForm();
}

// Splits at the last slash: "/rec/show.mp4" sets the folder to "/rec" and the name to "show.mp4".
// A bare "show.mp4" has the path "." and keeps the present folder. Text without a file name, such
// as "/rec/", changes nothing. The name is stored as given, with whatever extension it has.
void RecordingSetup::applyPath(const QString& text) {
  const QFileInfo path(text.trimmed());
  if (path.fileName().isEmpty()) return;
  const QString dir = path.path();
  if (!dir.isEmpty() && dir != ".") settings_.folder = dir.toStdString();
  recorder().filename = path.fileName().toStdString();
}

void RecordingSetup::onSettingsChanged() {
  const RecordingSettings& now = Store::get().settings.recording;
  // The recording section is still as last read, so the change lies elsewhere and the form can
  // stay.
  if (now == original_) return;
  // original_ gets the same padding as settings_ before the two are compared. Otherwise a Store
  // with one recorder would look edited here from the start, one recorder against two, and would
  // not be reloaded.
  RecordingSettings untouched = original_;
  while (untouched.recorders.size() < 2) untouched.recorders.push_back(defaultRecorder(false));
  if (!(settings_ == untouched)) return;  // edited here: asked about on "OK"
  original_ = now;
  settings_ = now;
  while (settings_.recorders.size() < 2) settings_.recorders.push_back(defaultRecorder(false));
  wav_->setOn(settings_.wavRecord);
  rebuildForm();
}

// A check that fails returns with the window still open and the edits intact. The folder is
// checked first, then comes the question whether a change made elsewhere may be overwritten; the
// Store is written after both have passed, and the window closes last.
void RecordingSetup::accept() {
  if (const QString problem = out::recordingFolderProblem(settings_.folder); !problem.isEmpty()) {
    showError(problem, "Brivane Error");
    return;
  }
  if (!(Store::get().settings.recording == original_) &&
      !askYesNo("The recording settings were changed elsewhere while this window was open. Replace them with the "
                "settings shown here?",
                "Recording Setup"))
    return;
  const RecordingSettings copy = settings_;
  Store::get().updateSettings([&copy](AppSettings& s) { s.recording = copy; });
  noteRecordingSetupAccepted();
  Window::accept();
}

// Brings the top bar and the format buttons in line with the selected recorder, then replaces the
// rows. The row lambdas run during this call, while the handlers they connect outlive it.
void RecordingSetup::rebuildForm() {
  one_->setOn(index_ == 0);
  two_->setOn(index_ == 1);
  // r is for use while the form is being built. The handlers below run later and call recorder()
  // instead, because onSettingsChanged can replace the recorder list by then and leave a reference
  // dangling.
  RecorderSettings& r = recorder();
  enabled_->setVisible(index_ == 1);
  {
    const QSignalBlocker block(enabled_);
    enabled_->setChecked(r.enabled);
  }
  {
    const QSignalBlocker block(source_);
    // A source the list does not know ("Output 9") is shown and kept.
    selectStoredValue(source_, q(r.source));
  }
  // The state of every button is set, not just the chosen one's: a click on the button that is
  // already checked makes Qt uncheck it, and this checks it again.
  for (const auto& [value, button] : formatButtons_) button->setChecked(value == r.format);

  // A widget takes one layout, so the old one goes before the new one is set. Deleting a layout
  // leaves the widgets it arranged, which are cleared separately.
  delete form_->layout();
  for (QWidget* child : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The rebuild can be running inside a signal of one of these children, such as the FFmpeg
    // codec box through renewExtension, so deleting at once would destroy the sender during its
    // own call. deleteLater waits for the event loop, and hide keeps the old row from showing
    // until then.
    child->hide();
    child->deleteLater();
  }
  auto* outer = new QVBoxLayout(form_);
  outer->setContentsMargins(16, 14, 16, 14);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  outer->addLayout(grid);
  outer->addStretch();
  // The blocked toggle above did not reach its handler, so the greying is set here as well.
  form_->setEnabled(index_ == 0 || r.enabled);

  const auto rowOf = [grid](const QString& label, std::vector<QWidget*> widgets) {
    addFormRow(grid, label, widgets, kLabelWidth);
  };
  // Connects a box that is already filled and selected, so building the form stores nothing; `set`
  // runs when the selection changes afterwards.
  const auto combo = [this](QComboBox* box, std::function<void(const std::string&)> set) {
    connect(box, &QComboBox::currentIndexChanged, this, [box, set] { set(comboValue(box)); });
    return box;
  };

  const auto filename = [&] {
    auto* edit = new QLineEdit(q(settings_.folder + "/" + r.filename));
    edit->setObjectName("filename");
    edit->setMinimumWidth(360);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
      applyPath(edit->text());
      // A folder Record could not write in is told beside the field.
      if (const QString problem = out::recordingFolderProblem(settings_.folder); !problem.isEmpty())
        showFieldToast(problem, 5000, edit);
    });
    auto* browse = new QPushButton("Browse");
    connect(browse, &QPushButton::clicked, this, [this, edit] {
      const RecorderSettings& now = recorder();
      const QString filter =
          QStringLiteral("%1 File (*.%2);;All Files (*)").arg(q(out::brand(now.format)), q(out::recorderExt(now)));
      const QString chosen = chooseSaveFile(this, "Save As", edit->text(), filter);
      if (chosen.isEmpty()) return;
      // setText does not emit editingFinished, so the chosen path is applied directly. The field
      // is then filled from the settings, which shows the folder and name as they were split.
      applyPath(chosen);
      edit->setText(q(settings_.folder + "/" + recorder().filename));
    });
    rowOf("Filename", {edit, browse});
  };
  const auto size = [&] {
    rowOf("Size", {combo(choiceCombo(kOutputSizes, r.size, 120), [this](const std::string& v) { recorder().size = v; })});
  };
  const auto frameRate = [&] {
    auto* box = choiceCombo(kFrameRates, r.frameRate, 160);
    // An empty rate stands for the production's own. choiceCombo adds no item for an empty value,
    // so the extra item is selected by hand, before combo() connects the box.
    box->insertItem(0, "Same as Production", QString());
    if (r.frameRate.empty()) box->setCurrentIndex(0);
    rowOf("Frame Rate", {combo(box, [this](const std::string& v) { recorder().frameRate = v; })});
  };
  const auto audio = [&] {
    auto* on = new QCheckBox;
    on->setChecked(r.audio);
    auto* channels = combo(choiceCombo(kOutputAudioChannels, r.audioChannels, 120),
                           [this](const std::string& v) { recorder().audioChannels = v; });
    channels->setEnabled(r.audio);
    connect(on, &QCheckBox::toggled, this, [this, channels](bool checked) {
      recorder().audio = checked;
      channels->setEnabled(checked);
    });
    rowOf("Audio", {on, channels});
  };
  const auto audioDelay = [&] {
    auto* spin = new QSpinBox;
    spin->setRange(-5000, 5000);
    // The box shows whole milliseconds, cut towards zero: -12.7 appears as -12. The handler is
    // connected after setValue, so the stored fraction stays until the number is changed.
    spin->setValue(static_cast<int>(std::trunc(r.audioDelay)));
    connect(spin, &QSpinBox::valueChanged, this, [this](int v) { recorder().audioDelay = v; });
    rowOf("Audio Delay", {sized(spin, 70), new QLabel("Milliseconds")});
  };
  const auto newFile = [&] {
    rowOf("New File Every", {combo(choiceCombo(kNewFileEvery, r.newFileEvery, 80),
                                   [this](const std::string& v) { recorder().newFileEvery = v; }),
                             new QLabel("Minutes")});
  };
  const auto wmvRows = [&] {
    auto* bitrate = new QSpinBox;
    // The range comes before the value, since a new spin box ends at 99: 2000000 set first would
    // be cut to 99 and then raised to 10000.
    bitrate->setRange(10000, 50000000);
    bitrate->setSingleStep(1000);
    bitrate->setValue(r.wmvBitrate);
    connect(bitrate, &QSpinBox::valueChanged, this, [this](int v) { recorder().wmvBitrate = v; });
    rowOf("Bit Rate", {sized(bitrate, 100)});
    auto* fps = new QDoubleSpinBox;
    fps->setDecimals(2);
    fps->setRange(1.0, 120.0);
    fps->setValue(r.wmvFps);
    fps->setFixedWidth(70);
    connect(fps, &QDoubleSpinBox::valueChanged, this, [this](double v) { recorder().wmvFps = v; });
    rowOf("FPS", {fps});
    auto* quality = new QSpinBox;
    quality->setRange(0, 100);
    quality->setValue(r.wmvQuality);
    quality->setEnabled(false);
    quality->setToolTip("Brivane encodes WMV at the Bit Rate above (constant bit rate)");
    rowOf("Quality", {sized(quality, 70)});
    rowOf("Codec", {combo(choiceCombo(outlists::wmvCodecs(), r.wmvCodec, 100),
                          [this](const std::string& v) { recorder().wmvCodec = v; })});
    rowOf("Audio Codec", {combo(choiceCombo(outlists::wmaPresets(), r.wmvAudioCodec, 320),
                                [this](const std::string& v) { recorder().wmvAudioCodec = v; })});
  };

  if (r.format == "AVI") {
    filename();
    size();
    frameRate();
    auto* codec = combo(choiceCombo(kAviCodecs, r.aviCodec, 220, true),
                        [this](const std::string& v) { recorder().aviCodec = v; });
    auto* gear = new QPushButton;
    gear->setIcon(icon("gear", Qt::black, 16));
    gear->setFixedWidth(26);
    gear->setToolTip("Codec Settings");
    connect(gear, &QPushButton::clicked, this, [this] {
      showToast(q(out::brand(recorder().aviCodec)) + " has no configurable settings.", 2500);
    });
    rowOf("Codec", {codec, gear});
    auto* fileFormat = choiceCombo({"AVI", "MKV"}, r.aviFormat, 80);
    connect(fileFormat, &QComboBox::currentIndexChanged, this, [this, fileFormat] {
      recorder().aviFormat = comboValue(fileFormat);
      renewExtension();
    });
    rowOf("File Format", {fileFormat});
    audio();
    audioDelay();
    newFile();
  } else if (r.format == "WMV" || r.format == "WMV Streaming") {
    if (r.format == "WMV") {
      filename();
    } else {
      auto* port = new QSpinBox;
      port->setRange(1, 65535);
      port->setValue(r.httpPort);
      connect(port, &QSpinBox::valueChanged, this, [this](int v) { recorder().httpPort = v; });
      rowOf("HTTP Port", {sized(port, 80)});
    }
    size();
    wmvRows();
    audio();
    audioDelay();
    if (r.format == "WMV") newFile();
  } else if (r.format == "FFMPEG") {
    filename();
    size();
    frameRate();
    auto* codec = choiceCombo(kFfmpegCodecs, r.ffmpegCodec, 200);
    // A new codec can change the container, so the name is renewed and the form rebuilt, which
    // also decides anew whether Format is open to choice and how the quality boxes are shown.
    connect(codec, &QComboBox::currentIndexChanged, this, [this, codec] {
      recorder().ffmpegCodec = comboValue(codec);
      renewExtension();
    });
    rowOf("Codec", {codec});
    const bool formatChosen = r.ffmpegCodec == "MPEG-2";
    // Only MPEG-2 lets the container be chosen; every other codec has one
    // of its own, which the greyed box shows (the stored choice stays for a
    // later switch back to MPEG-2).
    auto* format = formatChosen ? choiceCombo(kFfmpegFormats, r.ffmpegFormat, 200)
                                : choiceCombo({containerName(r)}, containerName(r), 200);
    if (formatChosen)
      connect(format, &QComboBox::currentIndexChanged, this, [this, format] {
        recorder().ffmpegFormat = comboValue(format);
        renewExtension();
      });
    format->setEnabled(formatChosen);
    if (r.ffmpegCodec == "ProRes")
      format->setToolTip("ProRes is written as QuickTime (.mov)");
    else if (r.ffmpegCodec == "VC-3")
      format->setToolTip("VC-3 (DNxHD) is written as MXF");
    else if (r.ffmpegCodec != "MPEG-2")
      format->setToolTip("H.264 is written as MP4");
    rowOf("Format", {format});
    QWidget* videoQuality =
        combo(choiceCombo(kFfmpegVideoQuality, r.ffmpegVideoQuality, 80),
              [this](const std::string& v) { recorder().ffmpegVideoQuality = v; });
    QWidget* audioQuality =
        combo(choiceCombo(kFfmpegAudioQuality, r.ffmpegAudioQuality, 80),
              [this](const std::string& v) { recorder().ffmpegAudioQuality = v; });
    showFfmpegQualityUse(videoQuality, audioQuality, r.ffmpegCodec);
    rowOf("Video Quality", {videoQuality});
    rowOf("Audio Quality", {audioQuality});
    audio();
    audioDelay();
    newFile();
  } else if (r.format == "zAro AVI") {
    filename();
    size();
    frameRate();
    rowOf("Quality", {combo(choiceCombo({"HQ", "SQ", "LQ"}, r.zaroAviQuality, 80),
                            [this](const std::string& v) { recorder().zaroAviQuality = v; })});
    audio();
    audioDelay();
    newFile();
  } else {
    // A format without a branch of its own above ends here, an unknown stored one included.
    filename();
    size();
    frameRate();
    // The list works in whole Mbps, so 7.6 is shown as 8. The stored 7.6 stays unless another item
    // is picked, because the box is connected after its selection.
    const int shownRate = static_cast<int>(std::lround(r.bitRateMbps));
    auto* bitrate = numberCombo(kMp4Bitrates, shownRate, 80);
    connect(bitrate, &QComboBox::currentIndexChanged, this,
            [this, bitrate] { recorder().bitRateMbps = QString::fromStdString(comboValue(bitrate)).toDouble(); });
    rowOf("Bit Rate", {bitrate, new QLabel("Mbps")});
    auto* hw = new QCheckBox("Use Hardware Encoder");
    hw->setObjectName("hwEncoder");
    // Takes the recorder as an argument and captures just the check box, so the Profile handler
    // can keep a copy and call it later. The codec follows from the profile, so a new profile
    // refreshes this box without a rebuild.
    const auto showHardware = [hw](const RecorderSettings& shown) {
      const std::string codec = profileCodec(shown.profile);
      showHardwareChoice(hw, codec, enc::hardwareEncoderFor()(codec), shown.hwEncoder);
    };
    showHardware(r);
    connect(hw, &QCheckBox::toggled, this, [this](bool on) { recorder().hwEncoder = on; });
    rowOf("Profile", {combo(choiceCombo(kMp4Profiles, r.profile, 140),
                            [this, showHardware](const std::string& v) {
                              recorder().profile = v;
                              showHardware(recorder());
                            })});
    rowOf(QString(), {hw});
    auto* fault = new QCheckBox("Fault Tolerant");
    fault->setChecked(r.faultTolerant);
    connect(fault, &QCheckBox::toggled, this, [this](bool on) { recorder().faultTolerant = on; });
    rowOf(QString(), {fault});
    audio();
    audioDelay();
    rowOf("Audio Bit Rate", {[&] {
                               auto* box = numberCombo(kAudioBitrates, r.audioBitrate, 80);
                               connect(box, &QComboBox::currentIndexChanged, this, [this, box] {
                                 recorder().audioBitrate = QString::fromStdString(comboValue(box)).toInt();
                               });
                               return static_cast<QWidget*>(box);
                             }(),
                             new QLabel("Kbps")});
    newFile();
  }
}

// The dialog lives on the stack for the length of the modal run. By the time true is returned,
// accept has already written the Store.
bool openRecordingSetup() {
  RecordingSetup dialog;
  return runModal(dialog) == QDialog::Accepted;
}

}  // namespace brv
