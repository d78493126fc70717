// The Instant Replay page (the two replay channels of one recording set-up)
// and the Video Delay page (a delayed copy of the program or an input).
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStorageInfo>
#include <QDir>

#include "app/store.h"
#include "engine/params.h"
#include "state/vocab/control_tables.h"
#include "state/vocab/frame_rate.h"
#include "state/vocab/picture_tables.h"
#include "ui/inputselect/input_select.h"
#include "ui/inputselect/page_parts.h"
#include "ui/inputselect/page_texts.h"
#include "ui/inputselect/tables.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"

namespace brv {

namespace {

// The items carry text but no item data, so callers read the choice back with currentText().
QComboBox* comboOf(const std::vector<std::string>& items) {
  auto* box = new QComboBox;
  for (const std::string& s : items) box->addItem(QString::fromStdString(s));
  return box;
}

}  // namespace

// `rate` is megabits per second for one camera, and any quality other than the three tested counts
// as 36. One megabit is 125,000 bytes, so "HQ" uses 144 * 4 * 125,000 = 72,000,000 bytes a second:
// 259,200,000,000 free bytes last 3,600 seconds and read "01:00:00 ... @ 576 Mbps".
QString replayEstimate(double bytesFree, const QString& quality, int customMbps) {
  const double rate = quality == "HQ" ? 144 : quality == "SQ" ? 72 : quality == "Custom" ? customMbps : 36;
  const double seconds = bytesFree / (rate * 4 * 125000.0);
  // Pads to at least two digits; 100 hours or more keep all their digits.
  const auto two = [](long long v) { return QString("%1").arg(v, 2, 10, QChar('0')); };
  const long long total = static_cast<long long>(seconds);
  return QString("%1:%2:%3 recording time available for 4 cameras @ %4 Mbps")
      .arg(two(total / 3600))
      .arg(two((total / 60) % 60))
      .arg(two(total % 60))
      .arg(QString::number(4 * rate, 'g', 10));
}

// A side that does not parse as a number keeps its default of 1920 or 1080, and so do both when
// the text is not two parts around one "x".
QString delayEstimate(double fps, const QString& resolution, int seconds) {
  int width = 1920, height = 1080;
  const QStringList parts = resolution.split('x');
  bool ok = false;
  if (parts.size() == 2) {
    const int w = parts[0].toInt(&ok);
    if (ok) width = w;
    const int h = parts[1].toInt(&ok);
    if (ok) height = h;
  }
  // Each side is capped on its own, at 960 and 540, before the size is worked out at 4 bytes a
  // pixel. At 30 fps, "1920x1080" and 5 seconds this is 150 * 960 * 540 * 4 = 311,040,000 bytes,
  // shown as 296 MB because the cast drops the fraction. `fps` leads the product, so it is
  // computed in double and cannot overflow an int.
  const long long mb = static_cast<long long>(fps * seconds * std::min(width, 960) *
                                              std::min(height, 540) * 4.0 / 1048576.0);
  return QString("%1 frames, %2 seconds @ %3 FPS (%4 MB)")
      .arg(QString::number(fps * seconds, 'f', 1))
      .arg(seconds)
      .arg(QString::number(fps, 'g', 10))
      .arg(mb);
}

// Fills the controls from the current settings, keeps the estimate in step through `refresh`, and
// stores in `results` a function that later turns the controls into two inputs. That function and
// the signal handlers hold plain pointers to the widgets, so they may run only while the page
// exists.
QWidget* InputSelect::replayPage() {
  PageBody body = pageBody();
  const Store& store = Store::get();
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  auto* folder = new QLineEdit(QString::fromStdString(store.settings.recording.folder) + "/Replay");
  auto* browse = new QPushButton("Browse");
  auto* size = comboOf(kOutputSizes);
  selectStoredValue(size, QString::fromStdString(store.settings.display.outputSize));
  auto* rate = comboOf(kFrameRates);
  selectStoredValue(rate, QString::fromStdString(store.settings.display.frameRate));
  auto* quality = new QComboBox;
  quality->addItems({"HQ", "SQ", "LQ", "Custom"});
  auto* bitrate = new QSpinBox;
  // The minimum of 1 keeps the divisor in replayEstimate above zero.
  bitrate->setRange(1, 400);
  bitrate->setValue(10);
  bitrate->setSuffix(" Mbps");
  bitrate->setToolTip("Bitrate of each camera. All-intra: lower values show as blockier pictures");
  // Hidden at first because the quality box starts on "HQ"; the handler further down shows it for
  // "Custom".
  bitrate->hide();
  grid->addWidget(new QLabel("Session Folder"), 0, 0);
  grid->addWidget(folder, 0, 1, 1, 3);
  grid->addWidget(browse, 0, 4);
  grid->addWidget(new QLabel("Recording Format"), 1, 0);
  grid->addWidget(size, 1, 1);
  grid->addWidget(rate, 1, 2);
  grid->addWidget(quality, 1, 3);
  grid->addWidget(new QLabel("Quality"), 1, 4);
  grid->addWidget(bitrate, 1, 5);
  body.layout->addLayout(grid);
  auto* estimate = colouredNote(QString(), "#C00000");
  estimate->setObjectName("replayEstimate");
  body.layout->addWidget(estimate);
  body.layout->addWidget(colouredNote("0 GB disk space used by this session", "#008000"));
  auto* autoDelete = new QCheckBox("Automatically delete prior video when disk space is low");
  body.layout->addWidget(autoDelete);
  auto* bufferRow = new QHBoxLayout;
  auto* buffer = new QComboBox;
  for (int i = 1; i <= 8; ++i) buffer->addItem(QString::number(i));
  bufferRow->addWidget(new QLabel("Recording Buffer"));
  bufferRow->addWidget(buffer);
  bufferRow->addWidget(new QLabel("seconds"));
  bufferRow->addStretch(1);
  body.layout->addLayout(bufferRow);
  auto* camerasBox = new QGroupBox("Cameras");
  auto* cameraGrid = new QGridLayout(camerasBox);
  std::vector<QComboBox*> cameras;
  for (int n = 1; n <= 16; ++n) {
    auto* badge = new QLabel(QString::number(n));
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet("background:#000080;color:#fff;font-weight:700;");
    auto* list = new QComboBox;
    list->setMinimumWidth(110);
    // The item data, not the label, is what gets stored. "None" has an empty string, which becomes
    // an empty optional when the page is read.
    list->addItem("None", QString());
    list->addItem("Output", "Output");
    for (const InputState& in : std::as_const(store.production.inputs))
      if (in.type != "Replay")
        list->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                      QString::fromStdString(in.key));
    // Cameras run down four rows and then on to the next pair of columns, badge left and list
    // right. Camera 6 gives row 5 % 4 = 1 and pair 5 / 4 = 1, so its badge is in column 2 and its
    // list in column 3.
    cameraGrid->addWidget(badge, (n - 1) % 4, 2 * ((n - 1) / 4));
    cameraGrid->addWidget(list, (n - 1) % 4, 2 * ((n - 1) / 4) + 1);
    cameras.push_back(list);
  }
  // The odd columns hold the lists; they share the spare width while the badges stay fixed.
  for (int c : {1, 3, 5, 7}) cameraGrid->setColumnStretch(c, 1);
  body.layout->addWidget(camerasBox);
  auto* audioRow = new QHBoxLayout;
  auto* audioSource = new QComboBox;
  audioSource->addItems(REPLAY_AUDIO_SOURCES);
  auto* audioChannels = comboOf(kOutputAudioChannels);
  audioRow->addWidget(new QLabel("Playback Audio Source"));
  audioRow->addWidget(audioSource);
  audioRow->addWidget(new QLabel("Master Audio Channels"));
  audioRow->addWidget(audioChannels);
  audioRow->addStretch(1);
  body.layout->addLayout(audioRow);
  // Filled in the order In, Out, Event, which `targets` relies on when the page is read.
  std::vector<std::pair<QComboBox*, QComboBox*>> transitions;
  for (const char* label : {"In Transition", "Out Transition", "Event Transition"}) {
    auto* row = new QHBoxLayout;
    auto* name = new QLabel(label);
    name->setFixedWidth(110);
    auto* effect = comboOf(kTransitionEffects);
    auto* duration = new QComboBox;
    // Editable, so the text can be anything; it is checked only when the page is read.
    duration->setEditable(true);
    duration->addItems({"0", "100", "250", "500", "750", "1000", "1500", "2000"});
    duration->setCurrentText("500");
    row->addWidget(name);
    row->addWidget(effect);
    row->addWidget(duration);
    row->addWidget(new QLabel("milliseconds"));
    row->addStretch(1);
    body.layout->addLayout(row);
    transitions.push_back({effect, duration});
  }
  auto* matchSpeed = new QCheckBox("Match Replay Speed");
  body.layout->addWidget(matchSpeed);
  body.layout->addStretch(1);

  const auto refresh = [folder, quality, bitrate, estimate] {
    const QString path = folder->text();
    // A folder that does not exist yet has no volume to ask, so the volume of the home directory
    // is measured in its place.
    QStorageInfo volume(QFileInfo::exists(path) ? path : QDir::homePath());
    // The -1 of an invalid volume comes to a tiny negative number of seconds, which the cast in
    // replayEstimate cuts to 0: the note then reads "00:00:00".
    const double free = volume.isValid() ? static_cast<double>(volume.bytesAvailable()) : -1.0;
    estimate->setText(replayEstimate(free, quality->currentText(), bitrate->value()));
  };
  // The estimate was created with empty text, and the signals below fire only on a change, so the
  // first text is set here.
  refresh();
  connect(quality, &QComboBox::currentTextChanged, this, [bitrate, refresh](const QString& text) {
    bitrate->setVisible(text == "Custom");
    refresh();
  });
  connect(bitrate, &QSpinBox::valueChanged, this, refresh);
  connect(browse, &QPushButton::clicked, this, [this, folder, refresh] {
    const QString chosen = chooseDirectory(this, "Session Folder", folder->text());
    // An empty choice leaves the folder and its estimate as they were.
    if (chosen.isEmpty()) return;
    // Must come before refresh(), which reads the path back from this field.
    folder->setText(chosen);
    refresh();
  });

  // Refusal is an empty vector with `error` set. All durations are checked before anything is
  // built, so no partly filled input is ever returned.
  results["Instant Replay"] = [=](QString& error) -> std::vector<AddedInput> {
    // A transition duration it cannot read is refused, with the page open.
    for (const auto& [effect, duration] : transitions) {
      // Read as every function reads a number: "inf" and "nan" are none.
      const std::optional<double> ms = readNumberValue(duration->currentText().toStdString());
      // 0 is accepted, while text that is no number and negative values such as "-5" are refused.
      if (!ms || *ms < 0) {
        error = QString("Invalid transition duration \"%1\": type milliseconds, 0 or more")
                    .arg(duration->currentText());
        duration->setFocus();
        return {};
      }
    }
    ReplaySource replay;
    replay.folder = folder->text().toStdString();
    replay.size = size->currentText().toStdString();
    replay.frameRate = rate->currentText().toStdString();
    replay.quality = quality->currentText().toStdString();
    replay.bitrate = bitrate->value();
    replay.autoDelete = autoDelete->isChecked();
    replay.recordingBuffer = buffer->currentText().toInt();
    // Cleared first so that the list ends with exactly one entry per camera box, in order; a
    // camera set to "None" keeps its place as an empty optional.
    replay.cameras.clear();
    for (QComboBox* c : cameras) {
      const QString data = c->currentData().toString();
      replay.cameras.push_back(data.isEmpty() ? std::nullopt
                                              : std::optional<std::string>(data.toStdString()));
    }
    replay.audioSource = audioSource->currentText().toStdString();
    replay.audioChannels = audioChannels->currentText().toStdString();
    // Same order as the labels the transition rows were built from: entry i of `transitions` fills
    // entry i here.
    ReplayTransition* targets[] = {&replay.inTransition, &replay.outTransition, &replay.eventTransition};
    for (int i = 0; i < 3; ++i) {
      targets[i]->effect = transitions[i].first->currentText().toStdString();
      // The fallback 0 is not reached, since the loop at the top has already refused text that
      // does not read as a number.
      targets[i]->duration =
          readNumberValue(transitions[i].second->currentText().toStdString()).value_or(0);
    }
    replay.matchSpeed = matchSpeed->isChecked();
    replay.storage.assign(8, "Session");
    // The last part of the path names both inputs: "/media/Match" gives "Match - A" and "Match -
    // B". A path ending in "/" has no last part and falls back to "Replay".
    QString name = QFileInfo(folder->text()).fileName();
    if (name.isEmpty()) name = "Replay";
    AddedInput a;
    a.type = "Replay";
    a.source.replay = replay;
    a.title = (name + " - A").toStdString();
    // Copied after the replay settings are in place, so both channels share one set-up and differ
    // in title alone.
    AddedInput b = a;
    b.title = (name + " - B").toStdString();
    return std::vector<AddedInput>{a, b};
  };
  return body.widget;
}

// Works like replayPage: the controls start from the settings, `refresh` rewrites the estimate,
// and the function in `results` reads the controls when the choice is made. It too must not
// outlive the widgets it points to.
QWidget* InputSelect::delayPage() {
  PageBody body = pageBody();
  const Store& store = Store::get();
  auto* grid = new QGridLayout;
  // Column 2 holds no widget; it takes the spare width so that the controls stay narrow.
  grid->setColumnStretch(2, 1);
  auto* source = new QComboBox;
  source->addItem("Output", "Output");
  // Unlike the camera lists of the replay page, this one offers inputs of every type. The key is
  // stored as item data because the label is only a number and a title.
  for (const InputState& in : std::as_const(store.production.inputs))
    source->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                    QString::fromStdString(in.key));
  auto* resolution = comboOf(kOutputSizes);
  selectStoredValue(resolution, QString::fromStdString(store.settings.display.outputSize));
  auto* codec = new QComboBox;
  codec->addItems({"DV Video Encoder", "MJPEG Encoder DMO", "Brivane Video Codec",
                   "YUV 4:2:2 Uncompressed"});
  // Picks the default by position: an entry inserted before the third one would change it.
  codec->setCurrentIndex(2);
  auto* seconds = new QSlider(Qt::Horizontal);
  seconds->setRange(1, 60);
  seconds->setValue(5);
  grid->addWidget(new QLabel("Source"), 0, 0);
  grid->addWidget(source, 0, 1);
  grid->addWidget(new QLabel("Resolution"), 1, 0);
  grid->addWidget(resolution, 1, 1);
  grid->addWidget(new QLabel("Save Codec"), 2, 0);
  grid->addWidget(codec, 2, 1);
  grid->addWidget(new QLabel("Seconds"), 3, 0);
  grid->addWidget(seconds, 3, 1);
  body.layout->addLayout(grid);
  auto* estimate = new QLabel;
  estimate->setObjectName("delayEstimate");
  body.layout->addWidget(estimate);
  body.layout->addStretch(1);
  // Read once while the page is built, so a later change of the frame rate setting does not reach
  // this estimate.
  const double fps = renderFps(store.settings.display.frameRate);
  const auto refresh = [estimate, fps, resolution, seconds] {
    estimate->setText(delayEstimate(fps, resolution->currentText(), seconds->value()));
  };
  refresh();
  connect(seconds, &QSlider::valueChanged, this, refresh);
  connect(resolution, &QComboBox::currentTextChanged, this, refresh);
  // The error parameter stays unnamed because there is nothing to refuse: each control offers only
  // fixed choices or a bounded range.
  results["Video Delay"] = [=](QString&) {
    AddedInput choice;
    choice.type = "VideoDelay";
    choice.source.delaySource = source->currentData().toString().toStdString();
    choice.source.resolution = resolution->currentText().toStdString();
    choice.source.saveCodec = codec->currentText().toStdString();
    choice.source.delaySeconds = seconds->value();
    return std::vector<AddedInput>{choice};
  };
  return body.widget;
}

}  // namespace brv
