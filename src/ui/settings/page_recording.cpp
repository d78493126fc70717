// The Recording page: the recordings folder and file names, and the two
// recorders of the program with their formats, encoders and audio.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <memory>

#include "outputs/enc/encoder_choice.h"
#include "outputs/record/recorder_plan.h"
#include "state/vocab/control_tables.h"
#include "state/vocab/picture_tables.h"
#include "state/vocab/recording_tables.h"
#include "ui/kit/hardware_choice.h"
#include "ui/kit/modal.h"
#include "ui/settings/page_helpers.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_window.h"

namespace brv {

namespace {

// Builds the page in three parts: settings common to all recordings, one set of rows for the
// recorder chosen by a tab, and greyed rows for values that are only stored. The recorder rows
// exist once and serve both recorders, because their bindings look up the shared selected index
// each time they are used. Two refreshers go further than showing a bound value: they adapt the
// hardware box to the codec of the profile, and the quality boxes to the FFmpeg codec.
#define BRV_REC(member) [](AppSettings& s) -> auto& { return s.recording.member; }

// Turns a table of the settings vocabulary into the list type cmbInt is given here. Order and
// duplicates are kept, and an empty table gives an empty list.
QList<int> intList(const std::vector<std::int32_t>& values) {
  QList<int> out;
  for (std::int32_t v : values) out << v;
  return out;
}

}  // namespace

// The order of the calls is the order on the page. `selected`, `recorder` and BRV_R must come
// before the recorder rows, since those bindings are built from them.
QWidget* SettingsWindow::buildRecording() {
  auto [widget, page] = settingsPage();
  const SettingsTest advanced = [](const AppSettings& s) { return s.showAdvanced; };

  settingsSection(page, "Recordings");
  QHBoxLayout* folder = formRow(page, "Folder");
  QLineEdit* folderEdit = line(BRV_REC(folder), 320);
  folderEdit->setObjectName("recordingFolder");
  folder->addWidget(folderEdit);
  auto* browse = new QPushButton("Browse…");
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen = chooseDirectory(this, "Recording Folder",
                                           QString::fromStdString(working.recording.folder));
    // An empty answer means no folder was chosen, so the stored one stays.
    if (chosen.isEmpty()) return;
    // Only `working` is changed here; the refresh that follows brings the new folder into the text
    // field.
    working.recording.folder = chosen.toStdString();
    refreshAll();
  });
  folder->addWidget(browse);
  folder->addStretch();
  QHBoxLayout* name = formRow(page, "File Name Format");
  name->addWidget(line(BRV_REC(filenameFormat), 320));
  name->addStretch();
  page->addWidget(settingsHint("{0}: the preset's name; {1:...}: the date and time of the start"));
  QWidget* bufferHolder = nullptr;
  QHBoxLayout* buffer = formRow(page, "Memory Buffer", &bufferHolder);
  // The range runs from one second to ten minutes.
  buffer->addWidget(spin(1, 600, BRV_REC(memoryBuffer), 70));
  buffer->addWidget(settingsHint("seconds"));
  buffer->addStretch();
  showIf(bufferHolder, advanced);
  page->addWidget(chk("Set up recording automatically", BRV_REC(autoSetup)));
  page->addWidget(chk("Interlaced", BRV_REC(interlaced)));
  page->addWidget(chk("Record a WAV file of the audio beside the video", BRV_REC(wavRecord)));

  settingsSection(page, "Recorders");
  // Held by a shared_ptr because the tabs and the field bindings use it long after this function
  // has returned.
  auto selected = std::make_shared<int>(0);
  // The index is not checked, so `recorders` must hold at least as many entries as there are tabs,
  // here two.
  auto recorder = [selected](AppSettings& s) -> RecorderSettings& {
    return s.recording.recorders[static_cast<std::size_t>(*selected)];
  };
  page->addWidget(settingsIndexTabs(this, {"Recorder 1", "Recorder 2"}, selected));
// Copies `recorder`, and with it a share of the index, into each binding. With "Recorder 2"
// selected, BRV_R(enabled) yields s.recording.recorders[1].enabled. It is defined inside the
// function because it names a local variable.
#define BRV_R(member) [recorder](AppSettings& s) -> auto& { return recorder(s).member; }
  page->addWidget(chk("Enabled", BRV_R(enabled)));
  // Returns the box because the two quality rows need theirs again in a refresher; the other calls
  // ignore it.
  auto combo = [this, page](const QString& label, const QList<QString>& items, StringField field,
                            bool hide) {
    QWidget* holder = nullptr;
    QHBoxLayout* row = formRow(page, label, &holder);
    QComboBox* box = cmb(items, std::move(field), 200);
    row->addWidget(box);
    row->addStretch();
    if (hide) showIf(holder, [](const AppSettings& s) { return s.showAdvanced; });
    return box;
  };
  combo("Source", {"Output 1", "Output 2", "Output 3", "Output 4", "Output 5", "Output 6",
                   "Output 7", "Output 8"},
        BRV_R(source), false);
  // The choices come from the shared vocabulary tables, so a new format is added there and not on
  // this page.
  combo("Format", toQStringList(kRecordingFormats), BRV_R(format), false);
  QHBoxLayout* file = formRow(page, "File Name");
  file->addWidget(line(BRV_R(filename), 200));
  file->addStretch();
  combo("Size", toQStringList(kOutputSizes), BRV_R(size), false);
  combo("Frame Rate", toQStringList(kFrameRates), BRV_R(frameRate), false);
  QHBoxLayout* bitrate = formRow(page, "Video Bit Rate");
  bitrate->addWidget(dspin(0.1, 500, 1, 0, BRV_R(bitRateMbps), 80));
  bitrate->addWidget(settingsHint("Mbit/s"));
  bitrate->addStretch();
  combo("Profile", toQStringList(kMp4Profiles), BRV_R(profile), false);
  QCheckBox* hardware = chk("Hardware Encoder", BRV_R(hwEncoder));
  // After the box's own refresher: the selected recorder's codec is asked.
  refreshers.push_back([this, hardware, recorder] {
    // Looked up at each refresh, so after a change of tab the box is judged by the other
    // recorder's profile.
    const RecorderSettings& shown = recorder(working);
    // The codec is derived from the profile, so choosing another Profile can change what the
    // hardware box shows.
    const std::string codec = profileCodec(shown.profile);
    // The two pairs of brackets are two calls: the first returns the function that finds an
    // encoder, the second asks it about this codec.
    showHardwareChoice(hardware, codec, enc::hardwareEncoderFor()(codec), shown.hwEncoder);
  });
  page->addWidget(hardware);
  page->addWidget(chk("Fault Tolerant", BRV_R(faultTolerant)));
  page->addWidget(chk("Record Audio", BRV_R(audio)));
  combo("Audio Channels", toQStringList(kOutputAudioChannels), BRV_R(audioChannels), false);
  QHBoxLayout* audioBitrate = formRow(page, "Audio Bit Rate");
  audioBitrate->addWidget(cmbInt(intList(kAudioBitrates), BRV_R(audioBitrate), 100));
  audioBitrate->addWidget(settingsHint("kbit/s"));
  audioBitrate->addStretch();
  QHBoxLayout* delay = formRow(page, "Audio Delay");
  // The delay can be negative too, up to ten seconds either way.
  delay->addWidget(dspin(-10000, 10000, 10, 0, BRV_R(audioDelay), 80));
  delay->addWidget(settingsHint("milliseconds"));
  delay->addStretch();
  combo("New File Every", toQStringList(kNewFileEvery), BRV_R(newFileEvery), false);
  combo("FFmpeg Codec", toQStringList(kFfmpegCodecs), BRV_R(ffmpegCodec), true);
  combo("FFmpeg Format", toQStringList(kFfmpegFormats), BRV_R(ffmpegFormat), true);
  QComboBox* videoQuality = combo("FFmpeg Video Quality", toQStringList(kFfmpegVideoQuality),
                                  BRV_R(ffmpegVideoQuality), true);
  QComboBox* audioQuality = combo("FFmpeg Audio Quality", toQStringList(kFfmpegAudioQuality),
                                  BRV_R(ffmpegAudioQuality), true);
  // The selected recorder's FFmpeg codec says whether it uses them.
  refreshers.push_back([this, videoQuality, audioQuality, recorder] {
    // A reference into `working`, used only during this run of the closure and never kept, so
    // later changes to the settings cannot leave it dangling.
    const std::string& codec = recorder(working).ffmpegCodec;
    for (QComboBox* box : {videoQuality, audioQuality})
      box->setEnabled(ffmpegCodecUsesQuality(codec));
    // The notes are set whether or not the boxes are enabled, so they always match the codec now
    // selected.
    videoQuality->setToolTip(QString::fromStdString(ffmpegVideoQualityNote(codec)));
    audioQuality->setToolTip(QString::fromStdString(ffmpegAudioQualityNote(codec)));
  });
  QWidget* httpHolder = nullptr;
  QHBoxLayout* http = formRow(page, "Streaming Port", &httpHolder);
  // The range leaves out port 0, which asks the system for any free port instead of naming one.
  http->addWidget(spin(1, 65535, BRV_R(httpPort), 80));
  http->addWidget(chk("Listen on the LAN", BRV_R(httpLan)));
  http->addStretch();
  // Hides the port and the LAN box together, as both sit in the same holder.
  showIf(httpHolder, advanced);

  // The members of the exchanged format that only other programs use.
  settingsSection(page, QString());
  // Takes a finished control, so one helper serves lists, text and numbers alike. The control is
  // greyed and its whole row is tied to the advanced settings; as the bindings use BRV_R, the
  // values shown still follow the selected recorder.
  auto kept = [this, page, advanced](const QString& label, QWidget* control) {
    QWidget* holder = nullptr;
    QHBoxLayout* row = formRow(page, label, &holder);
    row->addWidget(control);
    row->addStretch();
    storedOnly(control);
    showIf(holder, advanced);
  };
  kept("AVI Codec", cmb(toQStringList(kAviCodecs), BRV_R(aviCodec), 200));
  kept("AVI Format", line(BRV_R(aviFormat), 200));
  kept("AVI Quality", line(BRV_R(zaroAviQuality), 200));
  kept("WMV Codec", line(BRV_R(wmvCodec), 200));
  kept("WMV Audio Codec", line(BRV_R(wmvAudioCodec), 320));
  kept("WMV Bit Rate", spin(0, 100000000, BRV_R(wmvBitrate), 110));
  kept("WMV Frame Rate", dspin(0, 240, 1, 2, BRV_R(wmvFps), 80));
  kept("WMV Quality", spin(0, 100, BRV_R(wmvQuality), 80));
#undef BRV_R
  page->addStretch(1);
  return widget;
}

#undef BRV_REC

}  // namespace brv
