/*
 * Builds and runs the recorder's window. Each edit changes tracks_ or the folder field and goes
 * through save() to the settings, which is where a recording's plan is read from. Starting and
 * stopping goes through the function engine, and the window then reads the result back from the
 * recorder. A timer polls the recorder as well, so a start or stop made elsewhere also shows up.
 * rebuildRows() recreates the track rows and refreshStatus() sets the button and status text; both
 * end by growing the window to fit.
 */
#include "audio/recorder/ui/audio_recorder_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/store.h"
#include "audio/recorder/track_recorder.h"
#include "engine/catalog/function_engine.h"
#include "state/function_call.h"
#include "ui/kit/stored_choice.h"

namespace brv {

namespace {

// Applied by disabling Add Track in rebuildRows(). A longer list from the settings is still shown
// in full.
constexpr int kMaxTracks = 16;
// Becomes null by itself when the window is deleted, so closing needs no code to reset it.
QPointer<AudioRecorderWindow> openWindow;
bool shownRecording = false;  // the state the last window showed

const char* const kGrey = "color:#AEB4BA;";

}  // namespace

// The hours are not wrapped at 24 and the fields are padded to at least two digits. For 3,725,000
// ms, s is 3725: 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, which gives 01:02:05.
QString recordingButtonText(std::int64_t elapsedMs) {
  const std::int64_t s = elapsedMs / 1000;
  return QString("■  Stop  %1:%2:%3")
      .arg(s / 3600, 2, 10, QChar('0'))
      .arg(s / 60 % 60, 2, 10, QChar('0'))
      .arg(s % 60, 2, 10, QChar('0'));
}

AudioRecorderWindow::AudioRecorderWindow(audio::TrackRecorder& recorder,
                                         FunctionEngine& functions, QWidget* parent)
    : QDialog(parent), recorder_(recorder), functions_(functions), nowMs_([] {
        return double(QDateTime::currentMSecsSinceEpoch());
      }) {
  setWindowTitle("Audio Recorder");
  setModal(false);
  auto* body = new QVBoxLayout(this);

  auto* intro = new QLabel(
      "Sound only, without video and without using a bus: each track is the Master, a bus, or "
      "the sum of the inputs ticked for it (after their faders). One 48 kHz 24-bit WAV per "
      "track.");
  intro->setWordWrap(true);
  intro->setStyleSheet(kGrey);
  body->addWidget(intro);

  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setSpacing(4);
  body->addLayout(rowsLayout_);

  auto* addRow = new QHBoxLayout;
  add_ = new QPushButton("Add Track");
  addRow->addWidget(add_);
  addRow->addStretch();
  body->addLayout(addRow);

  auto* folderRow = new QHBoxLayout;
  auto* folderLabel = new QLabel("Folder");
  folderLabel->setFixedWidth(60);
  folder_ = new QLineEdit(QString::fromStdString(audio::audioFolder()));
  browse_ = new QPushButton("…");
  browse_->setFixedWidth(30);
  folderRow->addWidget(folderLabel);
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(browse_);
  body->addLayout(folderRow);

  // Created without a text: refreshStatus() sets it, at the end of this constructor for the first
  // time.
  record_ = new QPushButton;
  record_->setMinimumHeight(30);
  body->addWidget(record_);

  status_ = new QLabel;
  status_->setWordWrap(true);
  status_->setStyleSheet(kGrey);
  body->addWidget(status_);

  auto* footer = new QDialogButtonBox;
  auto* close = footer->addButton("Close", QDialogButtonBox::AcceptRole);
  // As the default button, Close is pressed by Return anywhere in the dialog; keyPressEvent()
  // makes the exception for text fields.
  close->setDefault(true);
  connect(footer, &QDialogButtonBox::accepted, this, &QDialog::accept);
  body->addWidget(footer);

  tracks_ = audio::loadTracks();

  connect(add_, &QPushButton::clicked, this, [this] { addTrack(); });
  connect(folder_, &QLineEdit::editingFinished, this, [this] { save(); });
  connect(browse_, &QPushButton::clicked, this, [this] {
    const QString dir = QFileDialog::getExistingDirectory(this, "Audio Recorder folder", folder_->text(),
                                                          QFileDialog::ShowDirsOnly);
    if (dir.isEmpty()) return;
    folder_->setText(dir);
    save();
  });
  connect(record_, &QPushButton::clicked, this, [this] { toggleRecording(); });
  timer_ = new QTimer(this);
  // Twice a second, so the elapsed seconds shown lag by about half a second at most.
  timer_->setInterval(500);
  connect(timer_, &QTimer::timeout, this, [this] { onTimer(); });
  timer_->start();
  // Only the width matters here. The height is left to fitHeight(), which both calls below end
  // with.
  resize(640, 0);
  rebuildRows();
  refreshStatus();
}

void AudioRecorderWindow::fitHeight() {
  // The wrapped intro and status take more lines at the window's width
  // than the layout's least size counts: without this the rows give up
  // the difference and their fields are cut.
  layout()->activate();
  // activate() above makes the layout take in rows just added, so these hints are current. The
  // window only grows: after a row is removed it keeps its height, and a larger size chosen by the
  // user stays.
  const int w = std::max(width(), minimumSizeHint().width());
  const int h = std::max(sizeHint().height(), hasHeightForWidth() ? heightForWidth(w) : 0);
  if (height() < h || width() < w) resize(w, std::max(height(), h));
}

// Writes the whole list and the folder together, whichever of them changed.
void AudioRecorderWindow::save() {
  audio::saveTracks(tracks_, folder_->text().trimmed().toStdString());
}

// A key whose input is no longer in the store is skipped, so a track whose inputs are all gone
// reads as if none were chosen.
QString AudioRecorderWindow::chooserSummary(const audio::RecorderTrack& track) const {
  if (track.source != "Inputs") return "—";
  QStringList parts;
  for (const auto& key : std::as_const(track.inputs))
    if (const InputState* in = std::as_const(Store::get()).input(key))
      parts << QString("%1 %2").arg(in->number).arg(QString::fromStdString(in->title));
  return parts.isEmpty() ? QString("Choose inputs…") : parts.join(", ");
}

// Discards all rows and builds them again from tracks_. The row handlers capture their index, so
// this must run after any change that shifts the tracks, and also when recording starts or stops,
// since that decides which fields are enabled.
void AudioRecorderWindow::rebuildRows() {
  // Deferred deletion, because this can run inside the clicked handler of a row's own button, as
  // it does from chooseInputs().
  for (QWidget* row : rows_) row->deleteLater();
  rows_.clear();
  const bool recording = recorder_.running();
  for (int i = 0; i < int(tracks_.size()); ++i) {
    const audio::RecorderTrack& track = tracks_[std::size_t(i)];
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);

    auto* enabled = new QCheckBox;
    enabled->setChecked(track.enabled);
    enabled->setToolTip("Record this track");
    auto* name = new QLineEdit(QString::fromStdString(track.name));
    name->setFixedWidth(150);
    name->setPlaceholderText(QString("Track %1").arg(i + 1));
    auto* source = new QComboBox;
    source->setFixedWidth(90);
    source->addItems({"Inputs", "Master"});
    for (char b = 'A'; b <= 'G'; ++b) source->addItem(QString("Bus %1").arg(QChar(b)));
    selectStoredValue(source, QString::fromStdString(track.source));
    auto* chooser = new QPushButton;
    chooser->setFixedWidth(220);
    const QString summary = chooserSummary(track);
    // Shortened to 200 pixels to fit the 220-pixel button; the tooltip holds the full list.
    chooser->setText(chooser->fontMetrics().elidedText(summary, Qt::ElideRight, 200));
    chooser->setToolTip(summary);
    auto* remove = new QPushButton("✕");
    remove->setFixedWidth(26);
    remove->setToolTip("Remove the track");
    h->addWidget(enabled);
    h->addWidget(name);
    h->addWidget(source);
    h->addWidget(chooser);
    h->addWidget(remove);
    h->addStretch();

    for (QWidget* w : std::initializer_list<QWidget*>{enabled, name, source, remove})
      w->setEnabled(!recording);
    // Separate from the loop above because the chooser also depends on the source: Master and the
    // buses have no inputs to tick.
    chooser->setEnabled(!recording && track.source == "Inputs");

    connect(enabled, &QCheckBox::toggled, this, [this, i](bool on) {
      tracks_[std::size_t(i)].enabled = on;
      save();
    });
    connect(name, &QLineEdit::editingFinished, this, [this, i, name] {
      tracks_[std::size_t(i)].name = name->text().trimmed().toStdString();
      save();
    });
    // activated is sent only for a choice made by the user, not when code sets the current item.
    connect(source, &QComboBox::activated, this, [this, i, source] {
      tracks_[std::size_t(i)].source = source->currentText().toStdString();
      save();
      // The chooser's text and state depend on the source, so the row must be rebuilt. Waiting for
      // the event loop lets the combo box finish handling its own signal first.
      QTimer::singleShot(0, this, [this] { rebuildRows(); });
    });
    connect(chooser, &QPushButton::clicked, this, [this, i, chooser] { chooseInputs(i, chooser); });
    connect(remove, &QPushButton::clicked, this, [this, i] { removeTrack(i); });

    rowsLayout_->addWidget(row);
    rows_.push_back(row);
  }
  add_->setEnabled(!recording && tracks_.size() < std::size_t(kMaxTracks));
  folder_->setEnabled(!recording);
  browse_->setEnabled(!recording);
  fitHeight();
}

// The default name takes the new track's position: with two tracks in the list it adds "Track 3".
void AudioRecorderWindow::addTrack() {
  tracks_.emplace_back("Track " + std::to_string(tracks_.size() + 1));
  save();
  rebuildRows();
}

void AudioRecorderWindow::removeTrack(int index) {
  // Until the deferred rebuild below runs, the old rows keep their old indices, so a further click
  // could pass one that is now past the end.
  if (index < 0 || index >= int(tracks_.size())) return;
  tracks_.erase(tracks_.begin() + index);
  save();
  QTimer::singleShot(0, this, [this] { rebuildRows(); });
}

// Shows a menu of the current inputs with this track's ticked. Each tick is saved at once, so
// there is nothing to confirm or cancel when the menu closes.
void AudioRecorderWindow::chooseInputs(int index, QPushButton* chooser) {
  QMenu menu(this);
  const auto& inputs = Store::get().production.inputs;
  if (inputs.empty()) menu.addAction("No inputs")->setEnabled(false);
  for (const InputState& in : inputs) {
    QAction* a = menu.addAction(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)));
    a->setCheckable(true);
    auto& keys = tracks_[std::size_t(index)].inputs;
    // Set before toggled is connected, so showing the present state does not trigger a save.
    a->setChecked(std::find(keys.begin(), keys.end(), in.key) != keys.end());
    // The handler gets its own copy of the key, so it does not depend on the store's entry while
    // the menu is open.
    const std::string key = in.key;
    connect(a, &QAction::toggled, this, [this, index, key](bool on) {
      auto& list = tracks_[std::size_t(index)].inputs;
      // Removing before adding keeps a key in the list at most once. The order is that of ticking:
      // with a and b listed, unticking a and ticking it again gives b, a.
      list.erase(std::remove(list.begin(), list.end(), key), list.end());
      if (on) list.push_back(key);
      save();
    });
  }
  // exec() blocks until the menu closes, so the rebuild after it shows the final choice.
  menu.exec(chooser->mapToGlobal(QPoint(0, chooser->height())));
  rebuildRows();
}

// Saves first, so that a start reads what the window shows, including folder text whose edit has
// not ended yet.
void AudioRecorderWindow::toggleRecording() {
  save();
  // Read before the call, which changes it; it picks the function and later decides whether "Saved
  // in" applies.
  const bool wasRecording = recorder_.running();
  const FunctionCall call(wasRecording ? "StopAudioRecording" : "StartAudioRecording");
  std::string error;
  if (!functions_.tryExecute(call, &error))
    status_->setText("Error: " + QString::fromStdString(error));
  else if (wasRecording)
    status_->setText("Saved in " + QString::fromStdString(audio::audioFolder()));
  rebuildRows();
  refreshStatus();
}

void AudioRecorderWindow::onTimer() {
  // Only a change of state rebuilds the rows. Doing so on every tick would replace a name field
  // while someone types in it.
  if (recorder_.running() != shownRecording) {
    shownRecording = recorder_.running();
    rebuildRows();
  }
  refreshStatus();
}

void AudioRecorderWindow::refreshStatus() {
  if (recorder_.running()) {
    // startedMs() must come from the same clock as nowMs_, or the difference means nothing.
    record_->setText(recordingButtonText(std::int64_t(nowMs_() - recorder_.startedMs())));
    record_->setStyleSheet("QPushButton{background:#B00000;color:#fff;font-weight:700;}");
    QStringList names;
    // Keeps only what follows the last slash: "/audio/Master.wav" shows as "Master.wav".
    for (const auto& f : recorder_.files()) names << QString::fromStdString(f).section('/', -1);
    const std::string failure = recorder_.error();
    status_->setText(failure.empty() ? "Recording: " + names.join(" · ")
                                     : "Error: " + QString::fromStdString(failure));
    fitHeight();
    return;
  }
  record_->setText("●  Record");
  record_->setStyleSheet("QPushButton{font-weight:700;}");
  const std::string failure = recorder_.error();
  // The label's own text serves as the memory here. "Saved" and "Error" messages survive the
  // timer's refreshes, a recorder error replaces "Saved", and anything else, such as the
  // "Recording:" line, is cleared.
  if (!failure.empty() && !status_->text().startsWith("Error"))
    status_->setText("Error: " + QString::fromStdString(failure));
  else if (!status_->text().startsWith("Saved") && !status_->text().startsWith("Error"))
    status_->clear();
  fitHeight();
}

AudioRecorderWindow* audioRecorderWindow() { return openWindow.data(); }

// Closing the window deletes it but leaves the recorder as it is, so a recording goes on without
// its window.
void toggleAudioRecorder(audio::TrackRecorder& recorder, FunctionEngine& functions) {
  if (openWindow) {
    openWindow->close();
    return;
  }
  auto* w = new AudioRecorderWindow(recorder, functions);
  w->setAttribute(Qt::WA_DeleteOnClose);
  openWindow = w;
  w->show();
  w->raise();
  w->activateWindow();
}

// A line edit ends its edit on Return and then passes the key on to the dialog, which would press
// the default button. Accepting it here stops that; other keys keep the dialog's handling.
void AudioRecorderWindow::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && qobject_cast<QLineEdit*>(focusWidget())) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace brv
