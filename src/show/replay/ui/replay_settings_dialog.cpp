// Configure Instant Replay: a tabbed dialog on a copy of the replay
// configuration; OK writes every page back in one configuration edit,
// Cancel drops the copy. The Session page estimates the recording time the
// disk still holds.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <functional>

#include "app/store.h"
#include "engine/engine.h"
#include "show/replay/replay_engine.h"
#include "show/replay/ui/fly_page.h"
#include "show/replay/ui/replay_dialogs.h"
#include "show/replay/ui/replay_ui_kit.h"
#include "state/vocab/picture_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"

namespace brv {

namespace replayui {

// Rate of one camera in Mbps. "Custom" passes the entered figure through untouched by size or fps.
// The other qualities scale with pixels per second, and the divisor equals 1920 x 1080 x 30, so at
// that size and speed the result is the factor itself: HQ gives 96, and 192 at 60 fps. A quality
// name that isn't listed falls to the lowest factor, 40.
double cameraRate(const std::string& quality, double customRate, int width, int height,
                  double fps) {
  if (quality == "Custom") return customRate;
  const double factor = quality == "HQ" ? 96 : quality == "SQ" ? 64 : 40;
  // The product starts with the double factor, so the large pixel counts never multiply as ints.
  // An fps below 1 counts as 1, which keeps a reported speed of 0 from giving a rate of 0.
  return factor * width * height * std::max(fps, 1.0) / 62208000.0;
}

// Turns free bytes into hh:mm:ss for all cameras recording together. With 1e12 bytes, 4 cameras
// and 96 Mbps it is 8e12 / 384e6 = 20833 whole seconds, shown as 05:47:13 @ 384 Mbps. The Mbps
// shown is the total of the cameras with its fraction cut off, not the rate of one.
QString estimateText(std::int64_t availableBytes, int cameras, double rate) {
  long long seconds = 0;
  // Without cameras or a rate the division has no meaning, so the time stays 00:00:00.
  if (cameras > 0 && rate > 0)
    seconds = static_cast<long long>(
        std::floor(static_cast<double>(availableBytes) * 8 / (rate * 1e6 * cameras)));
  // Pads to two digits but never cuts, so 120 hours still reads 120.
  const auto two = [](long long v) { return QString::number(v).rightJustified(2, '0'); };
  return QString("%1:%2:%3 recording time available for %4 cameras @ %5 Mbps")
      .arg(two(seconds / 3600), two((seconds / 60) % 60), two(seconds % 60))
      .arg(cameras)
      .arg(static_cast<long long>(std::trunc(rate * cameras)));
}

// Gives the parent of the session folder: "/media/replay" becomes "/media". This is path work
// only, so the session folder itself need not exist yet; a relative path is first resolved against
// the working directory.
QString estimateVolumeFolder(const QString& folderText) {
  return QFileInfo(QFileInfo(folderText).absoluteFilePath()).absolutePath();
}

}  // namespace replayui

namespace {

using namespace replayui;

QVBoxLayout* pageLayout(QWidget* page) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(14, 12, 14, 12);
  return v;
}

// Adds a row with a fixed 150 pixel label, so the fields of all rows line up, and returns it for
// the caller to fill. Once the row sits in the page's layout, widgets added to it become children
// of the page, which then owns them.
QHBoxLayout* labelled(QVBoxLayout* page, const QString& text) {
  auto* h = new QHBoxLayout;
  h->setSpacing(6);
  auto* l = new QLabel(text);
  l->setFixedWidth(150);
  h->addWidget(l);
  page->addLayout(h);
  return h;
}

// Fills a chooser and selects the stored text. Callers connect their signals afterwards, so this
// first selection triggers none of their handlers.
QComboBox* selector(const QStringList& items, const std::string& current) {
  auto* box = new QComboBox;
  box->addItems(items);
  selectStoredValue(box, QString::fromStdString(current));
  return box;
}

QStringList strings(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out << QString::fromStdString(s);
  return out;
}

// The two editors of one transition, kept so that OK can read them back. The pointers don't own
// anything; the widgets belong to the Session page.
struct TransitionRow {
  QComboBox* effect;
  QSpinBox* duration;
};

}  // namespace

// Builds all pages from the current configuration, runs the dialog modally and writes back on OK.
// The page widgets hold the edits until then. The handlers capture the dialog, the widgets and
// some locals of this function, so the dialog must not outlive this call.
void openReplaySettings(QWidget* parent) {
  ReplayEngine* replay = engine();
  // The pages are filled from an existing configuration, so without an engine or its configuration
  // there is nothing to edit and only a toast appears.
  if (!replay || !replay->cfg()) {
    showToast(QString::fromUtf8("Add an Instant Replay input first (Add Input ▸ Instant Replay)"),
              2500);
    return;
  }
  // A const snapshot that only supplies starting values. The fly settings get their own mutable
  // copy because their page edits them through a pointer instead of being read back widget by
  // widget.
  const ReplaySource work = *replay->cfg();
  FlySettings fly = work.fly;

  TabbedWindow dialog("Configure Instant Replay", 820, 640, parent, false, false);
  dialog.setObjectName("replaySettings");

  // ---- Session ----
  auto* session = new QWidget;
  QVBoxLayout* s = pageLayout(session);
  QHBoxLayout* folderRow = labelled(s, "Session Folder");
  auto* folder = new QLineEdit(QString::fromStdString(work.folder));
  folderRow->addWidget(folder, 1);
  auto* browse = new QPushButton("Browse");
  folderRow->addWidget(browse);
  QHBoxLayout* formatRow = labelled(s, "Recording Format");
  auto* size = selector(strings(vocab::outputSizes()), work.size);
  auto* rate = selector(strings(vocab::frameRates()), work.frameRate);
  auto* quality = selector({"HQ", "SQ", "LQ", "Custom"}, work.quality);
  auto* mbps = new QSpinBox;
  mbps->setRange(1, 400);
  mbps->setSuffix(" Mbps");
  // The box holds whole numbers, so a stored 62.5 opens as 63, and setValue pulls values outside 1
  // to 400 to the nearest end. OK stores this number even when the quality isn't Custom.
  mbps->setValue(static_cast<int>(std::lround(work.bitrate)));
  mbps->setToolTip("Bitrate of each camera. All-intra: lower values show as blockier pictures");
  mbps->setVisible(quality->currentText() == "Custom");
  formatRow->addWidget(size);
  formatRow->addWidget(rate);
  formatRow->addWidget(new QLabel("Quality"));
  formatRow->addWidget(quality);
  formatRow->addWidget(mbps);
  formatRow->addStretch();
  auto* estimate = new QLabel;
  estimate->setObjectName("replayEstimate");
  estimate->setStyleSheet("background:#C00000;color:#fff;padding:4px 8px;font-weight:600;");
  s->addWidget(estimate);
  auto* diskRow = new QHBoxLayout;
  auto* disk = new QLabel;
  disk->setStyleSheet("background:#008000;color:#fff;padding:4px 8px;font-weight:600;");
  diskRow->addWidget(disk, 1);
  auto* deleteAll = new QPushButton("Delete All");
  diskRow->addWidget(deleteAll);
  s->addLayout(diskRow);
  auto* autoDelete = new QCheckBox("Automatically delete prior video when disk space is low");
  autoDelete->setChecked(work.autoDelete);
  s->addWidget(autoDelete);
  QHBoxLayout* bufferRow = labelled(s, "Recording Buffer");
  auto* buffer = new QSpinBox;
  buffer->setRange(0, 10);
  buffer->setValue(work.recordingBuffer);
  bufferRow->addWidget(buffer);
  bufferRow->addWidget(new QLabel("seconds"));
  bufferRow->addStretch();
  auto* heading = new QLabel("Cameras");
  heading->setStyleSheet("font-weight:600;");
  s->addWidget(heading);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  std::vector<QComboBox*> cameras;
  const ProductionState& production = Store::get().production;
  // Always 16 choosers, whatever the number of stored cameras. Their order in the vector is the
  // camera order that OK writes.
  for (int i = 0; i < 16; ++i) {
    auto* cell = new QHBoxLayout;
    auto* badge = new QLabel(QString::number(i + 1));
    badge->setFixedSize(18, 18);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet("background:#000080;color:#fff;font-weight:700;");
    // 220 wide where the page has room; narrower at the dialog's opening
    // width, where four columns of 220 would run past the page's right
    // edge. A name cut short reads whole as the chooser's tooltip.
    auto* box = new QComboBox;
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setMaximumWidth(220);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The item data, not the text, is what gets stored. Empty data marks an unassigned camera,
    // both for the estimate's count and on OK, and this item must stay at index 0 because the
    // fallback selection below relies on it.
    box->addItem("None", QString());
    box->addItem("Output", QString("Output"));
    // Replay inputs are left out of the choices, so a replay can't be picked as a camera of a
    // replay. The key is stored and the number and title are only shown.
    for (const InputState& in : std::as_const(production.inputs))
      if (in.type != "Replay")
        box->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                     QString::fromStdString(in.key));
    // The stored list may be shorter than 16; slots past its end count as unassigned. The
    // conditional yields a temporary, and the const reference keeps it alive for the rest of this
    // loop pass.
    const auto& slot = i < static_cast<int>(work.cameras.size())
                           ? work.cameras[static_cast<std::size_t>(i)]
                           : std::optional<std::string>();
    // A stored key whose input no longer exists gives -1 and shows as None, and OK then saves that
    // slot as unassigned.
    const int at = slot ? box->findData(QString::fromStdString(*slot)) : -1;
    box->setCurrentIndex(at > 0 ? at : 0);
    box->setToolTip(box->currentText());
    QObject::connect(box, &QComboBox::currentTextChanged, box,
                     [box](const QString& text) { box->setToolTip(text); });
    cell->addWidget(badge);
    cell->addWidget(box);
    // Fills the grid column by column, four to a column: i = 5, the sixth camera, lands in row 1,
    // column 1.
    grid->addLayout(cell, i % 4, i / 4);
    grid->setColumnStretch(i / 4, 1);
    cameras.push_back(box);
  }
  s->addLayout(grid);
  QHBoxLayout* audioRow = labelled(s, "Playback Audio Source");
  QStringList sources;
  // The shown texts are also the stored values, so changing one here would stop it matching
  // configurations saved earlier.
  for (int i = 1; i <= 16; ++i) sources << QString("Camera%1").arg(i);
  sources << "Master"
          << "Follow";
  auto* audioSource = selector(sources, work.audioSource);
  auto* audioChannels = selector({"Master", "MA", "MAB", "MABC"}, work.audioChannels);
  audioRow->addWidget(audioSource);
  audioRow->addWidget(new QLabel("Master Audio Channels"));
  audioRow->addWidget(audioChannels);
  audioRow->addStretch();
  // Appends one transition row to the Session page, so the order of the calls below is the order
  // on screen. Durations are rounded to whole milliseconds and held within 0 to 10000.
  const auto transitionRow = [&](const QString& label, const ReplayTransition& t) {
    QHBoxLayout* r = labelled(s, label);
    TransitionRow row{selector(strings(vocab::transitionEffects()), t.effect), new QSpinBox};
    row.duration->setRange(0, 10000);
    row.duration->setSingleStep(50);
    row.duration->setValue(static_cast<int>(std::lround(t.duration)));
    r->addWidget(row.effect);
    r->addWidget(row.duration);
    r->addWidget(new QLabel("milliseconds"));
    r->addStretch();
    return row;
  };
  const TransitionRow inT = transitionRow("In Transition", work.inTransition);
  const TransitionRow outT = transitionRow("Out Transition", work.outTransition);
  const TransitionRow eventT = transitionRow("Event Transition", work.eventTransition);
  auto* matchSpeed = new QCheckBox("Match Replay Speed");
  matchSpeed->setChecked(work.matchSpeed);
  s->addWidget(matchSpeed);
  s->addStretch();

  // Recomputes both status labels from what the widgets show now, not from the stored
  // configuration. It captures by value, including the vector of camera choosers, so it must be
  // defined after all of them have been added; each connection below then holds its own copy.
  const auto refreshEstimate = [=] {
    int n = 0;
    for (QComboBox* box : cameras)
      if (!box->currentData().toString().isEmpty()) ++n;
    // Used when the size text isn't of the form "1280x720". Both numbers must parse, so a
    // half-read size never mixes with these defaults.
    int w = 1920;
    int h = 1080;
    int rw = 0;
    int rh = 0;
    if (std::sscanf(size->currentText().toStdString().c_str(), "%dx%d", &rw, &rh) == 2) {
      w = rw;
      h = rh;
    }
    const double r = cameraRate(quality->currentText().toStdString(), mbps->value(), w, h,
                                replay->engine().fps());
    // Stays 0 when no free-space function is set or when it returns no value, and the estimate
    // then shows 00:00:00.
    std::int64_t available = 0;
    if (replay->freeSpace)
      if (auto free = replay->freeSpace(estimateVolumeFolder(folder->text()))) available = *free;
    estimate->setText(estimateText(available, n, n > 0 ? r : 0));
    // Gigabytes here are 1e9 bytes: 2,540,000,000 bytes shows as 2.5 GB.
    disk->setText(QString("%1 GB disk space used by this session")
                      .arg(static_cast<double>(replay->diskBytes()) / 1e9, 0, 'f', 1));
  };
  // The dialog is the context object, so these connections end with it.
  for (QComboBox* box : cameras)
    QObject::connect(box, &QComboBox::currentIndexChanged, &dialog, refreshEstimate);
  QObject::connect(quality, &QComboBox::currentTextChanged, &dialog, [=](const QString& text) {
    mbps->setVisible(text == "Custom");
    refreshEstimate();
  });
  QObject::connect(size, &QComboBox::currentIndexChanged, &dialog, refreshEstimate);
  QObject::connect(mbps, &QSpinBox::valueChanged, &dialog, refreshEstimate);
  // The dialog is a widget and can't be copied, so it is the one thing captured by reference. A
  // cancelled chooser returns an empty text and leaves the folder as it was.
  QObject::connect(browse, &QPushButton::clicked, &dialog, [=, &dialog] {
    const QString chosen = chooseDirectory(&dialog, "Session Folder", folder->text());
    if (chosen.isEmpty()) return;
    folder->setText(chosen);
    refreshEstimate();
  });
  // Takes effect at once, after the question, and not on OK: Cancel doesn't bring the video back.
  // The refresh then updates the used space and the time left.
  QObject::connect(deleteAll, &QPushButton::clicked, &dialog, [=] {
    if (!askYesNo("Delete all recorded replay video of this session?", "Brivane")) return;
    replay->deleteAll();
    refreshEstimate();
  });
  // The starting values were set before the signals were connected, so the labels need this first
  // call to have any text.
  refreshEstimate();
  dialog.addPage("Session", session);

  // ---- Events ----
  auto* eventsPage = new QWidget;
  QVBoxLayout* e = pageLayout(eventsPage);
  e->addWidget(new QLabel("Event Names"));
  auto* names = new QTableWidget(20, 1);
  names->setHorizontalHeaderLabels({"Name"});
  names->horizontalHeader()->setStretchLastSection(true);
  names->setFixedHeight(260);
  // Rows without a stored name show their own number: with 4 names stored, rows 5 to 20 read "5"
  // to "20". OK saves those numbers as names, so the stored list then has exactly 20 entries.
  for (int k = 0; k < 20; ++k)
    names->setItem(k, 0,
                   new QTableWidgetItem(
                       k < static_cast<int>(work.eventNames.size())
                           ? QString::fromStdString(work.eventNames[static_cast<std::size_t>(k)])
                           : QString::number(k + 1)));
  e->addWidget(names);
  QHBoxLayout* digitsRow = labelled(e, "ID Digits");
  auto* digits = new QSpinBox;
  digits->setRange(1, 8);
  digits->setValue(work.idDigits);
  digitsRow->addWidget(digits);
  digitsRow->addStretch();
  QHBoxLayout* rollRow = labelled(e, "Pre Roll");
  auto* preRoll = new QDoubleSpinBox;
  preRoll->setRange(0, 30);
  preRoll->setValue(work.preRoll);
  auto* postRoll = new QDoubleSpinBox;
  postRoll->setRange(0, 30);
  postRoll->setValue(work.postRoll);
  rollRow->addWidget(preRoll);
  rollRow->addWidget(new QLabel("seconds"));
  rollRow->addSpacing(20);
  rollRow->addWidget(new QLabel("Post Roll"));
  rollRow->addWidget(postRoll);
  rollRow->addWidget(new QLabel("seconds"));
  rollRow->addStretch();
  auto* autoSort = new QCheckBox("Automatically Sort New Events By Time");
  autoSort->setChecked(work.autoSort);
  e->addWidget(autoSort);
  e->addStretch();
  dialog.addPage("Events", eventsPage);

  // ---- Music ----
  auto* musicPage = new QWidget;
  QVBoxLayout* m = pageLayout(musicPage);
  QHBoxLayout* musicRow = labelled(m, "Music File");
  auto* musicFile = new QLineEdit(QString::fromStdString(work.musicFile));
  musicRow->addWidget(musicFile, 1);
  auto* musicBrowse = new QPushButton("Browse");
  musicRow->addWidget(musicBrowse);
  QObject::connect(musicBrowse, &QPushButton::clicked, &dialog, [=, &dialog] {
    const QString chosen = chooseOpenFile(&dialog, "Music", musicFile->text(),
                                          "Audio (*.wav *.mp3 *.m4a *.aac *.flac)");
    if (!chosen.isEmpty()) musicFile->setText(chosen);
  });
  QHBoxLayout* volumeRow = labelled(m, "Volume");
  auto* volume = new QSlider(Qt::Horizontal);
  volume->setRange(0, 100);
  volume->setFixedWidth(240);
  // The slider works in whole steps from 0 to 100, so a stored fraction is rounded here and saved
  // rounded on OK.
  volume->setValue(static_cast<int>(std::lround(work.musicVolume)));
  volumeRow->addWidget(volume);
  volumeRow->addStretch();
  m->addWidget(
      new QLabel("The music plays while events are played (Music button in the controller)."));
  m->addStretch();
  dialog.addPage("Music", musicPage);

  // ---- Tags ----
  auto* tagsPage = new QWidget;
  QVBoxLayout* t = pageLayout(tagsPage);
  auto* tags = new QListWidget;
  tags->setFixedHeight(300);
  for (const std::string& tag : work.tags) {
    auto* item = new QListWidgetItem(QString::fromStdString(tag), tags);
    // List items aren't editable by default; without this flag a tag couldn't be renamed in place.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  t->addWidget(tags);
  auto* tagButtons = new QHBoxLayout;
  auto* addTag = new QPushButton("Add");
  auto* removeTag = new QPushButton("Remove");
  tagButtons->addWidget(addTag);
  tagButtons->addWidget(removeTag);
  tagButtons->addStretch();
  t->addLayout(tagButtons);
  t->addStretch();
  // Creating the item with the list as its parent already appends it. The editable flag has to be
  // set before editItem, which opens the editor so the placeholder can be typed over at once.
  QObject::connect(addTag, &QPushButton::clicked, &dialog, [tags] {
    auto* item = new QListWidgetItem("NEW TAG", tags);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    tags->setCurrentItem(item);
    tags->editItem(item);
  });
  QObject::connect(removeTag, &QPushButton::clicked, &dialog, [tags] {
    // Deleting an item also takes it out of its list. With no current item, as in an empty list,
    // the button does nothing.
    if (QListWidgetItem* item = tags->currentItem()) delete item;
  });
  dialog.addPage("Tags", tagsPage);

  // ---- Options ----
  auto* optionsPage = new QWidget;
  QVBoxLayout* o = pageLayout(optionsPage);
  const auto option = [&](const QString& text, bool on) {
    auto* box = new QCheckBox(text);
    box->setChecked(on);
    o->addWidget(box);
    return box;
  };
  QCheckBox* doubleClick = option("Enable Double Click to Play Event", work.doubleClickPlay);
  QCheckBox* autoTransition =
      option("Play Events button automatically transitions to Output", work.autoTransition);
  QCheckBox* continuePlayback =
      option("Continue playback after Events have completed", work.continuePlayback);
  QCheckBox* liveSources = option("Show live sources in camera previews", work.liveSources);
  o->addStretch();
  dialog.addPage("Options", optionsPage);

  // ---- Fly-throughs ----
  std::function<void()> applyFly;
  dialog.addPage("Fly-throughs", buildFlyPage(&fly, &dialog, &applyFly));

  Btn* ok = dialog.addFooterButton("OK", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Captures by reference, which works because the locals it reads live until this function
  // returns.
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
    // Must run before the edit below, so that changes it makes to the fly copy are in place when
    // that copy is stored. Calling an empty std::function throws, hence the test.
    if (applyFly) applyFly();
    // Edits the configuration it is handed instead of assigning the snapshot back, so fields that
    // have no widget here keep their current values, even if they changed while the dialog was
    // open.
    replay->editCfg(
        [&](ReplaySource& c) {
          c.folder = folder->text().toStdString();
          c.size = size->currentText().toStdString();
          c.frameRate = rate->currentText().toStdString();
          c.quality = quality->currentText().toStdString();
          c.bitrate = mbps->value();
          c.autoDelete = autoDelete->isChecked();
          c.recordingBuffer = buffer->value();
          // Rebuilt from scratch with one entry per chooser. Unassigned cameras are stored as
          // empty entries rather than skipped, because the position is the camera number: with
          // only camera 3 set, the first two entries are empty.
          c.cameras.clear();
          for (QComboBox* box : cameras) {
            const QString v = box->currentData().toString();
            c.cameras.push_back(v.isEmpty() ? std::optional<std::string>()
                                            : std::optional<std::string>(v.toStdString()));
          }
          c.audioSource = audioSource->currentText().toStdString();
          c.audioChannels = audioChannels->currentText().toStdString();
          c.inTransition = {inT.effect->currentText().toStdString(),
                            static_cast<double>(inT.duration->value())};
          c.outTransition = {outT.effect->currentText().toStdString(),
                             static_cast<double>(outT.duration->value())};
          c.eventTransition = {eventT.effect->currentText().toStdString(),
                               static_cast<double>(eventT.duration->value())};
          c.matchSpeed = matchSpeed->isChecked();
          c.eventNames.clear();
          for (int k = 0; k < 20; ++k) {
            const QTableWidgetItem* item = names->item(k, 0);
            // A table cell may have no item, and then the row number serves as its name. A name
            // the user has cleared still has an item and is stored empty.
            c.eventNames.push_back(item ? item->text().toStdString() : std::to_string(k + 1));
          }
          c.idDigits = digits->value();
          c.preRoll = preRoll->value();
          c.postRoll = postRoll->value();
          c.autoSort = autoSort->isChecked();
          c.musicFile = musicFile->text().toStdString();
          c.musicVolume = volume->value();
          // Tags are saved in list order as they read, with duplicates and empty ones kept.
          c.tags.clear();
          for (int k = 0; k < tags->count(); ++k)
            c.tags.push_back(tags->item(k)->text().toStdString());
          c.doubleClickPlay = doubleClick->isChecked();
          c.autoTransition = autoTransition->isChecked();
          c.continuePlayback = continuePlayback->isChecked();
          c.liveSources = liveSources->isChecked();
          c.fly = fly;
        },
        true);
    dialog.accept();
  });
  // The dialog lives on the stack, so its pages and widgets are destroyed when this function
  // returns, whether it was accepted or rejected.
  runModal(dialog);
}

}  // namespace brv
