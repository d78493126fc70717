/*
 * Runs the streaming quality form as one blocking call: the boxes are filled from a working copy,
 * the dialog runs modally, and on Save the boxes are read back in one pass. No box is connected to
 * the settings, so an edit changes nothing but its widget until then. Text that should be a number
 * goes through small readers that put a fallback in place of unusable input. The caller's quality
 * and preset name are written together at the very end.
 */
#include "ui/outputs/stream_quality_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "state/streaming_profiles.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"
#include "ui/outputs/choice_lists.h"
#include "ui/outputs/form_helpers.h"
#include "ui/outputs/stream_quality_edit.h"

namespace brv {

namespace {

// The range is set before the value and the width: setValue clips to it, so a stored 0 appears as
// 16 and Save takes 16, and the size hint counts its longest number.
QSpinBox* sizeBox(int max, int value, const char* name) {
  auto* box = new QSpinBox;
  box->setRange(16, max);
  box->setValue(value);
  box->setObjectName(name);
  box->setFixedWidth(std::max(60, box->sizeHint().width()));
  return box;
}

// The leading decimal number of a text; `fallback` when it has none.
int leadingInt(const std::string& text, int fallback) {
  // At most nine digits are read, so the largest result is 999999999 and std::stoi cannot overflow
  // an int. "192" gives 192, while "-5" starts with no digit and gives the fallback.
  size_t end = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end < 9) ++end;
  return end == 0 ? fallback : std::stoi(text.substr(0, end));
}

// Reads typed text, ignoring spaces around it. "30" is raised to 50; "abc", "0" and a number above
// INT_MAX give 2500. The upper limit is tested on the 64-bit value, before the cast to int.
int videoKbpsOf(const QString& text) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok, 10);
  if (!ok || v <= 0 || v > INT_MAX) return 2500;
  return std::max(50, static_cast<int>(v));
}

QComboBox* named(QComboBox* combo, const char* name) {
  combo->setObjectName(name);
  return combo;
}

QGridLayout* groupGrid(QGroupBox* box) {
  auto* grid = new QGridLayout(box);
  grid->setVerticalSpacing(6);
  return grid;
}

}  // namespace

bool runQualityDialog(QWidget* parent, StreamingQualitySettings& quality, std::string& presetName) {
  StreamingQualitySettings q = quality;
  // The copy goes through takePresetNumbers before any box is built, so the form opens with the
  // outcome and Cancel drops it. As a local name, q hides the text helper q() in this function.
  streamq::takePresetNumbers(q, presetName);

  Window dialog("Streaming Quality", 680, 0, parent, false);
  auto* sizes = new QHBoxLayout;
  sizes->setSpacing(6);
  QComboBox* video = named(numberCombo(outlists::streamVideoBitrates(), q.videoKbps, 80), "videoKbps");
  // Editable, so a rate outside the list can be typed. The result is therefore read with
  // currentText below, as typed text need not belong to an item.
  video->setEditable(true);
  video->setEditText(QString::number(q.videoKbps));
  QSpinBox* width = sizeBox(7680, q.width, "encodeWidth");
  QSpinBox* height = sizeBox(4320, q.height, "encodeHeight");
  QComboBox* audio = named(numberCombo(outlists::streamAudioBitrates(), q.audioKbps, 70), "audioKbps");
  sizes->addWidget(new QLabel("Video Bit Rates"));
  sizes->addWidget(video);
  sizes->addSpacing(10);
  sizes->addWidget(new QLabel("Encode Size"));
  sizes->addWidget(width);
  sizes->addWidget(new QLabel("X"));
  sizes->addWidget(height);
  sizes->addSpacing(10);
  sizes->addWidget(new QLabel("Audio Bit Rate"));
  sizes->addWidget(audio);
  sizes->addStretch();
  dialog.bodyLayout->addLayout(sizes);

  auto* groups = new QHBoxLayout;
  auto* videoBox = new QGroupBox("Video");
  QGridLayout* videoGrid = groupGrid(videoBox);
  QComboBox* source = named(choiceCombo(outlists::outputNames(), q.source, 120), "source");
  QComboBox* format = named(choiceCombo({"H264", "AV1", "HEVC"}, q.format, 120), "format");
  QComboBox* profile = named(choiceCombo({"Baseline", "Main", "High"}, q.profile, 120), "profile");
  QComboBox* level = named(choiceCombo(outlists::h264Levels(), q.level, 120), "level");
  QComboBox* preset = named(choiceCombo(outlists::x264Presets(), q.preset, 120), "preset");
  QComboBox* aspect = named(choiceCombo(outlists::streamAspects(), q.aspect, 120), "aspect");
  addFormRow(videoGrid, "Source", {source}, 120);
  addFormRow(videoGrid, "Format", {format}, 120);
  addFormRow(videoGrid, "Profile", {profile}, 120);
  addFormRow(videoGrid, "Level", {level}, 120);
  addFormRow(videoGrid, "Preset", {preset}, 120);
  addFormRow(videoGrid, "Aspect Ratio / Crop", {aspect}, 120);
  auto* audioBox = new QGroupBox("Audio");
  QGridLayout* audioGrid = groupGrid(audioBox);
  // Shown for information: the box is disabled and is not read back on Save.
  QComboBox* audioFormat = choiceCombo({"AAC"}, "AAC", 120);
  audioFormat->setEnabled(false);
  QComboBox* channels = named(choiceCombo(outlists::streamAudioChannels(), q.channels, 120), "channels");
  addFormRow(audioGrid, "Format", {audioFormat}, 120);
  addFormRow(audioGrid, "Channels", {channels}, 120);
  // rowCount() is the index of the first row below the used ones. Giving it the stretch keeps the
  // two audio rows at the top beside the taller video group.
  audioGrid->setRowStretch(audioGrid->rowCount(), 1);
  groups->addWidget(videoBox, 1);
  groups->addWidget(audioBox, 1);
  dialog.bodyLayout->addLayout(groups);

  auto* shared = new QGroupBox("Settings shared across all streams");
  QGridLayout* sharedGrid = groupGrid(shared);
  // These texts are also the stored values, so the wording "1 seconds" has to stay as it is for a
  // stored choice to match its item.
  std::vector<std::string> keyframes = {"0.5 seconds"};
  for (int s = 1; s <= 10; ++s) keyframes.push_back(std::to_string(s) + " seconds");
  QComboBox* keyframe = named(choiceCombo(keyframes, q.keyframe, 120), "keyframe");
  QComboBox* delay =
      named(numberCombo(outlists::streamDelays(), static_cast<int32_t>(std::trunc(q.delay)), 70), "delay");
  std::vector<int32_t> threadCounts;
  for (int t = 1; t <= 32; ++t) threadCounts.push_back(t);
  QComboBox* threads = named(numberCombo(threadCounts, q.threads, 70), "threads");
  QComboBox* buffer = named(numberCombo(outlists::networkBuffers(), q.networkBuffer, 70), "networkBuffer");
  auto* strict = new QCheckBox("Strict CBR");
  strict->setChecked(q.strictCbr);
  auto* nal = new QCheckBox("NAL CBR");
  nal->setChecked(q.nalCbr);
  auto* aligned = new QCheckBox("Keyframe Aligned");
  aligned->setChecked(q.keyframeAligned);
  addFormRow(sharedGrid, "Keyframe Frequency", {keyframe}, 120);
  addFormRow(sharedGrid, "Stream Delay", {delay, new QLabel("seconds")}, 120);
  addFormRow(sharedGrid, "Threads", {threads}, 120);
  addFormRow(sharedGrid, "Network Buffer", {buffer, new QLabel("seconds")}, 120);
  addFormRow(sharedGrid, QString(), {strict, nal, aligned}, 120);
  dialog.bodyLayout->addWidget(shared);

  Btn* save = dialog.addFooterButton("Save", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  QObject::connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // `quality` has not been touched yet, so leaving here needs no undoing. The reads below rely on
  // `dialog` still being alive, as it owns the boxes.
  if (runModal(dialog) != QDialog::Accepted) return false;

  q.videoKbps = videoKbpsOf(video->currentText());
  q.width = width->value();
  q.height = height->value();
  q.audioKbps = leadingInt(comboValue(audio), q.audioKbps);
  q.threads = leadingInt(comboValue(threads), q.threads);
  q.networkBuffer = leadingInt(comboValue(buffer), q.networkBuffer);
  q.source = comboValue(source);
  q.format = comboValue(format);
  q.profile = comboValue(profile);
  q.level = comboValue(level);
  q.preset = comboValue(preset);
  q.aspect = comboValue(aspect);
  q.channels = comboValue(channels);
  q.keyframe = comboValue(keyframe);
  q.delay = QString::fromStdString(comboValue(delay)).toDouble();
  q.strictCbr = strict->isChecked();
  q.nalCbr = nal->isChecked();
  q.keyframeAligned = aligned->isChecked();
  quality = q;
  // The name is worked out from the finished copy, so this comes after the fields have been read.
  presetName = streamQualityName(q);
  return true;
}

}  // namespace brv
