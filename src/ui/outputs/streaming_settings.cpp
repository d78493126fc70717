/*
 * Edits the streaming profiles in a window and starts and stops their streams. The window works on
 * profiles_, a copy taken by buildWorkingCopy(); the field handlers write to it at once and
 * loadStream() refills the fields from it, with loading_ raised so that the refill does not count
 * as an edit. Nothing reaches the Store before save(), which every start or stop runs first. Store
 * changes made elsewhere replace the copy when nothing was edited here, and wait while a
 * DialogScope is open. A timer and the session signal keep the rows and the summary current.
 */
#include "ui/outputs/streaming_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/store.h"
#include "outputs/enc/clock.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/manager/outputs.h"
#include "outputs/record/file_names.h"
#include "outputs/stream/server_url_check.h"
#include "outputs/stream/stream_quality.h"
#include "state/address_secret.h"
#include "state/defaults.h"
#include "state/vocab/stream_helpers.h"
#include "state/vocab/streaming_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/hardware_choice.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"
#include "ui/main_window.h"
#include "ui/outputs/choice_lists.h"
#include "ui/outputs/form_helpers.h"
#include "ui/outputs/stream_quality_dialog.h"
#include "ui/outputs/stream_quality_edit.h"
#include "ui/outputs/streaming_status.h"
#include "ui/outputs/window_services.h"

namespace brv {

namespace {

using streamq::kStreams;
// The longest stream key accepted, counted in UTF-8 bytes.
constexpr int kMaxKey = 1024;

// The window deletes itself when closed; the QPointer then turns null, so the next opening builds
// a new one rather than using a dead pointer.
QPointer<StreamingSettingsWin>& settingsWindow() {
  static QPointer<StreamingSettingsWin> window;
  return window;
}

// Fills a profile up to kStreams entries. "None" keeps the added streams unused, and
// useStream1Quality links them to Stream 1 once they get a destination.
StreamDestination paddingDestination() {
  StreamDestination d;
  d.destination = "None";
  d.userAgent = "FMLE/3.0";
  d.useStream1Quality = true;
  d.quality = "H264 720p 2.5mbps AAC 128kbps";
  d.application = "FFMPEG";
  d.hwEncoder = true;
  return d;
}

}  // namespace

StreamRow::StreamRow(std::function<void()> callback) : callback_(std::move(callback)) {
  setCursor(Qt::PointingHandCursor);
}

StreamRow::~StreamRow() = default;

void StreamRow::mousePressEvent(QMouseEvent* event) {
  // The callback runs before the base handler, which still uses this row, so it must not delete
  // the row.
  if (event->button() == Qt::LeftButton && callback_) callback_();
  QFrame::mousePressEvent(event);
}

// Decides whether Start is offered and whether the stream counts in the summary. A follower and
// LiveLAN need no address; others need their own or a default one. The key is not looked at, so a
// stream without a key still counts as set up.
bool isStreamSetUp(const StreamDestination& d) {
  if (d.destination == "None") return false;
  if (d.destination == "Stream 1 Multi-Bitrate" || d.destination == "LiveLAN") return true;
  return !d.url.empty() || !streamDefaultUrl(d.destination).empty();
}

// The copy is built before the widgets, and the signals are connected after the widgets got their
// first items, so building the window edits nothing. loadStream() comes last because it fills
// every widget made here.
StreamingSettingsWin::StreamingSettingsWin(QWidget* parent)
    : Window("Streaming Settings", 960, 640, parent ? parent : MainWindow::instance(), true) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  buildWorkingCopy();

  auto* profileRow = new QHBoxLayout;
  profileRow->setSpacing(6);
  profileRow->addWidget(lbl("Profile", 60));
  profileCombo_ = new QComboBox;
  profileCombo_->setFixedWidth(220);
  profileRow->addWidget(profileCombo_);
  auto* add = new QPushButton("Add");
  auto* remove = new QPushButton("Delete");
  profileRow->addWidget(add);
  profileRow->addWidget(remove);
  profileRow->addStretch();
  bodyLayout->addLayout(profileRow);

  auto* main = new QHBoxLayout;
  main->setSpacing(10);
  auto* streams = new QGroupBox("Streams");
  streams->setFixedWidth(280);
  auto* list = new QVBoxLayout(streams);
  list->setContentsMargins(6, 8, 6, 6);
  list->setSpacing(4);
  for (int i = 0; i < kStreams; ++i) {
    Row& row = rows_[static_cast<size_t>(i)];
    row.frame = new StreamRow([this, i] { selectStream(i); });
    row.frame->setObjectName(QString("streamRow%1").arg(i + 1));
    auto* grid = new QGridLayout(row.frame);
    grid->setContentsMargins(8, 5, 6, 5);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    grid->setColumnStretch(0, 1);
    row.name = new QLabel;
    row.name->setStyleSheet("font-weight:700;");
    row.start = new Btn("Start");
    row.start->setFixedWidth(62);
    row.start->setObjectName(QString("streamStart%1").arg(i + 1));
    row.status = new QLabel;
    row.status->setTextFormat(Qt::RichText);
    row.status->setObjectName(QString("streamStatus%1").arg(i + 1));
    grid->addWidget(row.name, 0, 0);
    grid->addWidget(row.start, 0, 1, Qt::AlignVCenter);
    grid->addWidget(row.status, 1, 0, 1, 2);
    list->addWidget(row.frame);
    connect(row.start, &QPushButton::clicked, this, [this, i] {
      // Whether to start or stop is decided at the click, from the live state, not from the
      // button's text, which may lag behind.
      runStreamFunction(Outputs::get().streamActive(i) ? "StopStreaming" : "StartStreaming", i);
    });
  }
  list->addStretch();
  main->addWidget(streams);

  editor_ = new QGroupBox("Stream 1");
  auto* editorLine = new QVBoxLayout(editor_);
  editorLine->setSpacing(0);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(7);
  auto* platforms = new QWidget;
  // Two rows of 24-pixel buttons and the 4-pixel gap make 52. With four buttons to a row that
  // holds eight platforms; a ninth needs a greater height.
  platforms->setFixedHeight(52);
  auto* platformGrid = new QGridLayout(platforms);
  platformGrid->setContentsMargins(0, 0, 0, 0);
  platformGrid->setSpacing(4);
  for (size_t i = 0; i < kStreamPlatforms.size(); ++i) {
    const StreamPlatform& p = kStreamPlatforms[i];
    auto* button = new Btn(q(p.name));
    button->setMinimumWidth(92);
    button->setFixedHeight(24);
    button->setObjectName("platform" + q(p.name).remove(' '));
    // Four to a row: index 5 lands in row 1, column 1.
    platformGrid->addWidget(button, static_cast<int>(i) / 4, static_cast<int>(i) % 4);
    platformButtons_.push_back(button);
    connect(button, &QPushButton::clicked, this, [this, i] { choosePlatform(static_cast<int>(i)); });
  }
  addFormRow(grid, "Platform", {platforms}, 130);
  destination_ = choiceCombo(kStreamDestinations, "None", 260);
  addFormRow(grid, "Destination", {destination_}, 130);
  server_ = new QLineEdit;
  server_->setMinimumWidth(400);
  server_->setObjectName("streamServer");
  addFormRow(grid, "Server (URL)", {server_}, 130);
  key_ = new QLineEdit;
  key_->setMinimumWidth(300);
  key_->setObjectName("streamKey");
  // Masked while edited too: a key typed or pasted in is not shown beside
  // the "Show" button, and typing into the masked key does not wipe it.
  key_->setEchoMode(QLineEdit::Password);
  show_ = new QPushButton("Show");
  show_->setObjectName("streamKeyShow");
  show_->setCheckable(true);
  show_->setFocusPolicy(Qt::NoFocus);
  show_->setToolTip("Show the stream key as text");
  auto* advanced = new QPushButton("Advanced");
  addFormRow(grid, "Stream Name or Key", {key_, show_, advanced}, 130);
  // Puts a grey label into the first row after those already in the grid, below the fields. The
  // place of each call among the addFormRow() calls therefore decides which field the hint stands
  // under.
  const auto hint = [grid](const char* name) {
    auto* label = new QLabel;
    label->setStyleSheet("color:#8A939C;");
    label->setWordWrap(true);
    label->setObjectName(name);
    grid->addWidget(label, grid->rowCount(), 1);
    return label;
  };
  platformHint_ = hint("platformHint");
  picture_ = new QComboBox;
  picture_->setObjectName("streamPicture");
  // The data are the two aspect values orient() writes. loadQuality() selects these items by
  // index, landscape 0 and vertical 1, so their order matters.
  picture_->addItem("Landscape 16:9", "Original");
  picture_->addItem("Vertical 9:16 (centre of the picture)", "Vertical (9:16)");
  picture_->setFixedWidth(250);
  addFormRow(grid, "Picture", {picture_}, 130);
  pictureSource_ = new QComboBox;
  pictureSource_->setObjectName("streamPictureFrom");
  pictureSource_->setFixedWidth(260);
  addFormRow(grid, "Picture From", {pictureSource_}, 130);
  pictureHint_ = hint("pictureHint");
  stream1Quality_ = new QCheckBox("Use Stream 1 Quality");
  addFormRow(grid, QString(), {stream1Quality_}, 130);
  quality_ = new QComboBox;
  quality_->setObjectName("streamQuality");
  quality_->setFixedWidth(360);
  quality_->setMaxVisibleItems(24);
  gear_ = new QPushButton;
  gear_->setObjectName("streamQualityGear");
  gear_->setIcon(icon("gear", QColor("#D8DADD"), 16));
  gear_->setFixedWidth(26);
  gear_->setToolTip("Streaming Quality (all settings)");
  addFormRow(grid, "Quality", {quality_, gear_}, 130);
  qualityHint_ = hint("qualityHint");
  application_ = choiceCombo(outlists::streamEncoders(), "FFMPEG", 110);
  application_->setEnabled(false);
  application_->setToolTip("Brivane encodes every stream with its built-in FFmpeg libraries");
  hwEncoder_ = new QCheckBox("Use Hardware Encoder");
  addFormRow(grid, "Application", {application_, hwEncoder_}, 130);
  editorLine->addLayout(grid);
  editorLine->addStretch();
  main->addWidget(editor_, 1);
  // On a screen too low for the streams and the editor they scroll, rather
  // than having their rows pressed together and the buttons cut.
  auto* page = new QWidget;
  page->setObjectName("streamingPageBody");
  page->setLayout(main);
  main->setContentsMargins(0, 0, 0, 0);
  auto* area = new QScrollArea;
  area->setObjectName("streamingPage");
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setStyleSheet(
      "QScrollArea,QScrollArea > QWidget#qt_scrollarea_viewport,"
      "QScrollArea > QWidget > QWidget#streamingPageBody{background:transparent;}");
  area->setWidget(page);
  // The horizontal scroll bar is off, so an area narrower than the page would cut the editor with
  // no way to reach the rest.
  area->setMinimumWidth(page->minimumSizeHint().width());
  bodyLayout->addWidget(area, 1);

  note_ = new QLabel;
  note_->setStyleSheet("color:#FF8A80;");
  note_->setWordWrap(true);
  bodyLayout->addWidget(note_);
  summary_ = new QLabel;
  summary_->setObjectName("streamsLive");
  summary_->setTextFormat(Qt::RichText);
  summary_->setWordWrap(true);
  bodyLayout->addWidget(summary_);

  startAll_ = addFooterButton("Start All", false, true);
  Btn* status = addFooterButton("View Status", false, true);
  Btn* saveClose = addFooterButton("Save and Close", true);

  connect(profileCombo_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Refilling the combo also emits this signal, with -1 when it is cleared. The edits of the
    // profile being left stay in profiles_, so switching loses nothing, and the selected stream
    // number is kept.
    if (loading_ || i < 0) return;
    currentProfile_ = i;
    loadStream();
  });
  connect(add, &QPushButton::clicked, this, [this] { addProfile(); });
  connect(remove, &QPushButton::clicked, this, [this] { deleteProfile(); });
  connect(destination_, &QComboBox::currentIndexChanged, this, [this] {
    if (!loading_) setDestination(comboValue(destination_));
  });
  // The server takes only an address a stream can be sent to: while the
  // typed text is none, it is not taken, and once the field is left it
  // shows the address it keeps again with the reason beside it.
  // A text refused whole leaves the address the round of typing began
  // with, not a prefix that read as an address on the way
  // ("rtmp://host:9999" of a refused port 99999).
  connect(server_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The first keystroke of a round stores the address to fall back to. textEdited is not emitted
    // by setText(), so loading a stream does not begin a round.
    if (!urlBefore_) urlBefore_ = current().url;
    const std::string url = text.trimmed().toStdString();
    const bool lineBreak = text.contains('\r') || text.contains('\n');
    if (lineBreak) note_->setText("The server URL cannot contain line breaks.");
    const std::string& taken = lineBreak || !out::serverUrlRefusal(url).empty() ? *urlBefore_ : url;
    if (current().url == taken) return;
    current().url = taken;
    refreshRows();
  });
  connect(server_, &QLineEdit::editingFinished, this, [this] {
    // A button the field was left for judges it itself (Save and Close,
    // Start): the text stays for it to refuse.
    if (qobject_cast<QAbstractButton*>(QApplication::focusWidget()) &&
        isAncestorOf(QApplication::focusWidget()))
      return;
    refuseServerText(false);
  });
  connect(key_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!keyBefore_) keyBefore_ = current().key;
    const QString trimmed = text.trimmed();
    // The size is measured after UTF-8 encoding: 600 two-byte letters make 1200 bytes and are
    // refused. As with the server, a refused text puts back the key the round began with.
    const bool refused =
        trimmed.toUtf8().size() > kMaxKey || trimmed.contains('\r') || trimmed.contains('\n');
    if (refused)
      note_->setText(QString("The stream key is not accepted: at most %1 characters on one line.").arg(kMaxKey));
    const std::string taken = refused ? *keyBefore_ : trimmed.toStdString();
    if (current().key == taken) return;
    current().key = taken;
    refreshRows();
  });
  connect(key_, &QLineEdit::editingFinished, this, [this] { refuseKeyText(); });
  connect(show_, &QPushButton::toggled, this, [this](bool on) {
    key_->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    show_->setText(on ? "Hide" : "Show");
  });
  connect(advanced, &QPushButton::clicked, this, [this] { editAdvanced(); });
  connect(stream1Quality_, &QCheckBox::toggled, this, [this](bool on) {
    if (loading_) return;
    // Must run before the flag is written: detachFromStream1() does nothing once the flag is off,
    // and the stream would fall back to its old slot. Ticking the box leaves that slot stored but
    // unused; unticking replaces it with Stream 1's values.
    if (!on) streamq::detachFromStream1(profile(), currentStream_);
    current().useStream1Quality = on;
    loadStream();
  });
  // The common path of the quality, picture and source edits. The edit runs before applyQuality()
  // returns, so the handlers may capture their locals by reference. The reload afterwards is
  // needed because one edit can change other fields, as orient() changes the preset.
  const auto apply = [this](const streamq::QualityEdit& edit) {
    streamq::applyQuality(profile(), currentStream_, edit);
    loadStream();
  };
  connect(quality_, &QComboBox::currentIndexChanged, this, [this, apply] {
    if (loading_) return;
    const std::string n = comboValue(quality_);
    // The heading inside the list carries an empty value, which must not become a preset name.
    if (!n.empty())
      apply([&n](StreamingQualitySettings& slot, std::string& name) { streamq::choosePreset(slot, name, n); });
  });
  connect(picture_, &QComboBox::currentIndexChanged, this, [this, apply] {
    if (loading_) return;
    const bool vertical = picture_->currentData().toString().startsWith("Vertical", Qt::CaseSensitive);
    apply([vertical](StreamingQualitySettings& slot, std::string& name) { streamq::orient(slot, name, vertical); });
  });
  connect(pictureSource_, &QComboBox::currentIndexChanged, this, [this, apply] {
    if (loading_) return;
    const std::string source = comboValue(pictureSource_);
    apply([&source](StreamingQualitySettings& slot, std::string&) { slot.source = source; });
  });
  connect(gear_, &QPushButton::clicked, this, [this] { editQuality(); });
  connect(application_, &QComboBox::currentIndexChanged, this, [this] {
    if (!loading_) current().application = comboValue(application_);
  });
  connect(hwEncoder_, &QCheckBox::toggled, this, [this](bool on) {
    if (!loading_) current().hwEncoder = on;
  });
  connect(startAll_, &QPushButton::clicked, this, [this] {
    bool any = false;
    // One active stream is enough to turn the button into "Stop All"; it starts streams when none
    // is active.
    for (int i = 0; i < kStreams; ++i) any = any || Outputs::get().streamActive(i);
    runStreamFunction(any ? "StopStreaming" : "StartStreaming", -1);
  });
  connect(status, &QPushButton::clicked, this, [] { openStreamingStatus(); });
  connect(saveClose, &QPushButton::clicked, this, [this] {
    // A refused save leaves the window open with the edits still in it.
    if (save()) close();
  });
  connect(&timer_, &QTimer::timeout, this, &StreamingSettingsWin::updateSummary);
  connect(&Store::get(), &Store::changed, this, [this] { onStoreChanged(); });
  connect(&Outputs::get(), &Outputs::sessionsChanged, this, [this] { updateSummary(); });
  // The running times and rates on the rows change without any signal, so they are read again
  // every second.
  timer_.start(1000);
  loadStream();
}

StreamingSettingsWin::~StreamingSettingsWin() = default;

void StreamingSettingsWin::buildWorkingCopy() {
  const StreamingSettings& saved = Store::get().settings.streaming;
  // What the Store held at this moment is kept beside the copy; changedElsewhere() compares
  // against it later.
  readSettings_ = saved;
  readDestinations_ = Store::get().production.streamingDestinations;
  profiles_ = saved.profiles;
  // At least one profile must exist: the clamp below needs an upper bound of 0 or more, and
  // current() indexes the list unchecked.
  if (profiles_.empty()) {
    StreamingProfile p;
    p.name = "Default";
    profiles_.push_back(p);
  }
  currentProfile_ = std::clamp(saved.selectedProfile, 0, static_cast<int>(profiles_.size()) - 1);
  // For the selected profile the production's destinations replace those stored in the settings,
  // as save() writes both and the production may have changed since.
  profiles_[static_cast<size_t>(currentProfile_)].destinations = readDestinations_;
  for (StreamingProfile& p : profiles_) {
    // Every profile gets exactly kStreams destinations, longer lists being cut, so the loops and
    // current() can index them without a check. An entry with an empty destination gets the
    // default one, which differs for the first stream.
    p.destinations.resize(kStreams, paddingDestination());
    for (size_t i = 0; i < p.destinations.size(); ++i)
      if (p.destinations[i].destination.empty()) p.destinations[i] = defaultStreamDestination(i == 0);
  }
  // The state as built, kept apart from the edited copy and renewed by save().
  builtProfiles_ = profiles_;
  builtProfile_ = currentProfile_;
}

// Values are compared rather than signals counted, so a Store change that leaves the streaming
// values alone, or sets them back, does not count.
bool StreamingSettingsWin::changedElsewhere() const {
  return !(Store::get().settings.streaming == readSettings_) ||
         Store::get().production.streamingDestinations != readDestinations_;
}

// Open dialogs are counted, not flagged, so a nested scope does not release the outer one's hold.
// Callers keep references into profiles_ while their dialog runs its event loop; a rebuild of the
// copy in that time would leave them dangling.
StreamingSettingsWin::DialogScope::DialogScope(StreamingSettingsWin& window) : window_(window) {
  ++window_.inDialog_;
}

StreamingSettingsWin::DialogScope::~DialogScope() {
  // The last scope to close handles a Store change that waited. Declared first in its function,
  // the scope is destroyed last, after the caller has written its result, so that result is
  // already in the copy when the change is judged.
  if (--window_.inDialog_ > 0 || !window_.changeWaits_) return;
  window_.changeWaits_ = false;
  window_.onStoreChanged();
}

void StreamingSettingsWin::onStoreChanged() {
  // Even with a dialog open the live states are refreshed, as that does not touch the copy.
  if (inDialog_ > 0) {
    changeWaits_ = true;
    updateSummary();
    return;
  }
  // Taken over while nothing was edited here; edits are asked about on save.
  if (!saving_ && changedElsewhere() && !edited()) {
    buildWorkingCopy();
    loadStream();
    return;
  }
  updateSummary();
}

// The reference is good until profiles_ is rebuilt, extended or shortened; fetch it again after
// such a step.
StreamDestination& StreamingSettingsWin::current() {
  return profiles_[static_cast<size_t>(currentProfile_)].destinations[static_cast<size_t>(currentStream_)];
}

void StreamingSettingsWin::loadStream() {
  // Held up until all fields are filled: a combo or check box reports a value set by code just
  // like one chosen by hand, and its handler would write a half-loaded state back into the copy.
  loading_ = true;
  // The fields are about to be replaced, so both rounds of typing end and cannot put an address or
  // key into another stream.
  urlBefore_.reset();
  keyBefore_.reset();
  profileCombo_->clear();
  for (const StreamingProfile& p : profiles_) profileCombo_->addItem(q(p.name));
  profileCombo_->setCurrentIndex(currentProfile_);
  editor_->setTitle(QString("Stream %1").arg(currentStream_ + 1));
  const StreamDestination& d = current();
  for (size_t i = 0; i < platformButtons_.size(); ++i)
    platformButtons_[i]->setOn(kStreamPlatforms[i].destination == d.destination);
  selectStoredValue(destination_, q(d.destination));
  // Stays null for a destination that has no platform button.
  const StreamPlatform* platform = nullptr;
  for (const StreamPlatform& p : kStreamPlatforms)
    if (p.destination == d.destination) platform = &p;
  const std::string defaultUrl = streamDefaultUrl(d.destination);
  server_->setText(q(d.url));
  // An empty field shows the address used by default, else the platform's example, else the bare
  // scheme.
  server_->setPlaceholderText(!defaultUrl.empty()                        ? q(defaultUrl)
                              : platform && !platform->urlHint.empty() ? q(platform->urlHint)
                                                                         : QStringLiteral("rtmp://"));
  key_->setText(q(d.key));
  key_->setPlaceholderText(QString());
  const bool none = d.destination == "None";
  const bool follower = d.destination == "Stream 1 Multi-Bitrate";
  server_->setEnabled(!none && !follower);
  key_->setEnabled(!none && !follower);
  if (follower) {
    // Only the fields are emptied. The stored address and key stay in the copy, as clear() does
    // not emit textEdited, and return when another destination is chosen.
    server_->clear();
    key_->clear();
    server_->setPlaceholderText("Same server as Stream 1");
    key_->setPlaceholderText("Stream 1 key \u2014 %i in it becomes the stream number");
  }
  QString hintText;
  if (platform) {
    if (!platform->keyHint.empty()) hintText = "Stream key: " + q(platform->keyHint) + ".";
    // Shown for platforms without a fixed address. The two custom servers are left out, since the
    // user brings the address there anyway.
    if (defaultUrl.empty() && !platform->urlHint.empty() && d.destination != "Custom RTMP Server" &&
        d.destination != "Custom SRT Server")
      hintText = q(platform->name) +
                 " gives every broadcast its own server: copy the server URL and the stream key from there. " + hintText;
  }
  if (d.destination == "Custom SRT Server")
    hintText = "SRT: srt://host:port, with ?streamid=\u2026 / &passphrase=\u2026 when the server asks for them.";
  platformHint_->setText(hintText);
  platformHint_->setVisible(!hintText.isEmpty());
  loadQuality();
  // An encoder the list does not know is shown as stored; none shows FFMPEG.
  selectStoredValue(application_,
                    d.application.empty() ? QStringLiteral("FFMPEG") : q(d.application));
  // The codec follows from the resolved quality, which for a linked stream depends on Stream 1.
  // Preset, link and dialog edits all end in loadStream(), so the hardware choice is looked up
  // again after each of them.
  const std::string codec = out::streamCodec(out::resolveStreamQuality(
      profile().destinations, currentStream_,
      out::streamQualitySettings(profile(), profile().destinations, currentStream_)));
  showHardwareChoice(hwEncoder_, codec, enc::hardwareEncoderFor()(codec), d.hwEncoder);
  if (d.destination == "LiveLAN") {
    note_->setText("LiveLAN: the stream is served by the Web Controller at /livelan");
    // The colour is set in both branches because it would otherwise remain from the stream shown
    // before.
    note_->setStyleSheet("color:#8FD18F;");
  } else {
    note_->setText(QString());
    note_->setStyleSheet("color:#FF8A80;");
  }
  loading_ = false;
  updateSummary();
}

void StreamingSettingsWin::loadQuality() {
  // Called from the middle of loadStream(), it must put the flag back as it was; clearing it would
  // let the fields filled afterwards act as edits.
  const bool wasLoading = loading_;
  loading_ = true;
  const StreamingProfile& p = profile();
  const StreamDestination& d = current();
  const int i = currentStream_;
  // Stream 1 has no other stream to borrow from, and isLinked() ignores the flag for a follower,
  // so neither is offered the choice.
  stream1Quality_->setVisible(i > 0 && !streamq::isFollower(d));
  stream1Quality_->setChecked(d.useStream1Quality);
  const bool vertical = streamq::isVertical(p, i);
  picture_->setCurrentIndex(vertical ? 1 : 0);
  const StreamingQualitySettings& slot = streamq::slot(p, i);
  const QString source = slot.source.empty() ? QStringLiteral("Output 1") : q(slot.source);
  pictureSource_->clear();
  // The label tells what the output shows now, while the data is the plain "Output 3" form that
  // the slot stores, so a renamed input does not alter the setting.
  for (int j = 0; j < 8; ++j) pictureSource_->addItem(streamq::outputLabel(j), QString("Output %1").arg(j + 1));
  selectStoredValue(pictureSource_, source);
  pictureHint_->setText(vertical ? QString::fromUtf8(streamq::kVerticalPictureHint) : QString());
  pictureHint_->setVisible(vertical);
  streamq::fillQualityCombo(quality_, vertical, streamq::presetName(p, i));
  // A linked stream shows Stream 1's quality read-only; unticking the box opens the fields for
  // editing.
  const bool editable = d.destination != "None" && !streamq::isLinked(p, i);
  for (QWidget* w : std::initializer_list<QWidget*>{picture_, pictureSource_, quality_, gear_}) w->setEnabled(editable);
  qualityHint_->setText(streamq::qualityHint(p, i));
  // The text is tested rather than the visibility, which is also false while the window itself is
  // not shown.
  qualityHint_->setVisible(!qualityHint_->text().isEmpty());
  loading_ = wasLoading;
}

void StreamingSettingsWin::editQuality() {
  const DialogScope dialog(*this);
  StreamingProfile& p = profile();
  const int i = currentStream_;
  streamq::padQualities(p);
  const size_t at = streamq::isLinked(p, i) ? 0 : static_cast<size_t>(i);
  StreamingQualitySettings quality = p.qualities[at];
  // The dialog edits a copy that combines the slot's picture with the base's shared settings, so
  // every stream shows the same shared values whatever its slot holds.
  streamq::copyShared(quality, p.quality);
  std::string name = current().quality;
  if (!runQualityDialog(this, quality, name)) return;
  p.qualities[at] = quality;
  // After Save the shared settings go back to the base, where the other streams find them. For
  // Stream 3 that is all the base takes, while qualities[2] gets the whole result; for Stream 1
  // the base becomes the full quality.
  streamq::copyShared(p.quality, quality);
  if (i == 0) p.quality = quality;
  current().quality = name;
  loadStream();
}

void StreamingSettingsWin::selectStream(int index) {
  if (index == currentStream_ || index < 0 || index >= kStreams) return;
  // Must come before the index changes: the typed text is judged against current(), which would
  // then be the new stream.
  refuseServerText(false);
  currentStream_ = index;
  loadStream();
}

void StreamingSettingsWin::choosePlatform(int index) {
  if (index < 0 || index >= static_cast<int>(kStreamPlatforms.size())) return;
  const StreamPlatform& p = kStreamPlatforms[static_cast<size_t>(index)];
  StreamDestination& d = current();
  // An address typed for another platform is dropped so that it does not go along to this one. A
  // default address needs no clearing, as setDestination() replaces it, and pressing the platform
  // already in use keeps a typed address.
  if (!d.url.empty() && d.url != streamDefaultUrl(d.destination) && d.destination != p.destination) d.url.clear();
  setDestination(p.destination);
  const std::string defaultUrl = streamDefaultUrl(p.destination);
  // With the default address filled in, the key is the next thing to enter; otherwise the server
  // is.
  if (!defaultUrl.empty() && defaultUrl == current().url)
    key_->setFocus();
  else
    server_->setFocus();
}

void StreamingSettingsWin::setDestination(const std::string& name) {
  StreamDestination& d = current();
  // The comparison needs the old destination, so it comes before the name is replaced. An empty or
  // default address follows the new destination, which may have none and leaves it empty; a typed
  // address stays.
  if (d.url.empty() || d.url == streamDefaultUrl(d.destination)) d.url = streamDefaultUrl(name);
  d.destination = name;
  loadStream();
}

void StreamingSettingsWin::addProfile() {
  const DialogScope asking(*this);
  QInputDialog dialog(this);
  dialog.setWindowTitle("Profile");
  dialog.setLabelText("Name");
  if (runModal(dialog) != QDialog::Accepted) return;
  const QString name = dialog.textValue().trimmed();
  if (name.isEmpty()) return;
  // Names are compared without case, so "Live" is refused beside "live".
  for (const StreamingProfile& p : profiles_)
    if (q(p.name).compare(name, Qt::CaseInsensitive) == 0) {
      showError("A profile with this name already exists.", "Brivane");
      return;
    }
  // A new profile starts as a full copy of the current one, addresses and keys included, and
  // becomes the selected one.
  StreamingProfile copy = profiles_[static_cast<size_t>(currentProfile_)];
  copy.name = name.toStdString();
  profiles_.push_back(copy);
  currentProfile_ = static_cast<int>(profiles_.size()) - 1;
  loadStream();
}

void StreamingSettingsWin::deleteProfile() {
  // The rest of the window relies on a current profile, so the last one cannot go.
  if (profiles_.size() <= 1) {
    showError("At least one streaming profile is required.", "Brivane");
    return;
  }
  const DialogScope asking(*this);
  if (!askYesNo("Delete profile " + q(profiles_[static_cast<size_t>(currentProfile_)].name) + "?", "Brivane")) return;
  profiles_.erase(profiles_.begin() + currentProfile_);
  // The selection moves to the profile before the deleted one: deleting index 2 selects 1.
  // Deleting 0 or 1 selects 0, which exists because at least two were there.
  currentProfile_ = currentProfile_ <= 1 ? 0 : currentProfile_ - 1;
  loadStream();
}

void StreamingSettingsWin::editAdvanced() {
  const DialogScope running(*this);
  Window dialog("Advanced", 380, 0, this, false);
  auto* box = new QGroupBox("Stream");
  auto* grid = new QGridLayout(box);
  // This reference is used again after the dialog has closed; the scope above keeps the copy from
  // being rebuilt meanwhile.
  StreamDestination& d = current();
  auto* user = new QLineEdit(q(d.username));
  user->setMinimumWidth(220);
  auto* password = new QLineEdit(q(d.password));
  password->setEchoMode(QLineEdit::Password);
  password->setMinimumWidth(220);
  QComboBox* agent = choiceCombo({"FMLE/3.0", "Wirecast/FM 1.0"}, d.userAgent.empty() ? "FMLE/3.0" : d.userAgent, 220);
  addFormRow(grid, "Username", {user}, 80);
  addFormRow(grid, "Password", {password}, 80);
  addFormRow(grid, "User Agent", {agent}, 80);
  dialog.bodyLayout->addWidget(box);
  Btn* ok = dialog.addFooterButton("OK", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  if (runModal(dialog) != QDialog::Accepted) return;
  // Written on OK alone. No reload follows, as the main window shows none of these three values.
  d.username = user->text().toStdString();
  d.password = password->text().toStdString();
  d.userAgent = comboValue(agent);
}

void StreamingSettingsWin::refuseKeyText() {
  // Without a round of typing the field already shows the loaded key.
  if (!keyBefore_) return;
  keyBefore_.reset();
  // An accepted key is in the copy already. For a refused one the edit handler has put the earlier
  // key back there, so just the field has to be brought in line.
  if (key_->text().trimmed().toStdString() == current().key) return;
  const QSignalBlocker blocker(key_);
  key_->setText(q(current().key));
}

// Returns true when the typed address was refused and replaced, which makes save() stop. An
// accepted text ends the round of typing.
bool StreamingSettingsWin::refuseServerText(bool focus) {
  // A follower's field is blank while its stored address remains, so a disabled field must not be
  // compared with the copy.
  if (!server_->isEnabled()) return false;
  const std::string typed = server_->text().trimmed().toStdString();
  if (typed == current().url) {
    urlBefore_.reset();
    return false;
  }
  const std::string why = out::serverUrlRefusal(typed);
  // An acceptable text can differ from the copy, as save() may rewrite the address through
  // keepUrlSecret() without refilling the field; it is left as typed.
  if (why.empty()) {
    urlBefore_.reset();
    return false;
  }
  // The text is refused whole: the address shown again is the one this
  // round of typing began with, which the working copy holds.
  if (urlBefore_) current().url = *std::exchange(urlBefore_, std::nullopt);
  const bool blocked = server_->blockSignals(true);
  server_->setText(q(current().url));
  server_->blockSignals(blocked);
  if (focus) server_->setFocus();
  server_->selectAll();
  showFieldToast(q(why), 4000, server_);
  return true;
}

bool StreamingSettingsWin::save() {
  // An address typed and not taken is refused here rather than saved over.
  if (refuseServerText(true)) return false;
  // The question is asked when both sides changed; edits against an unchanged Store are saved
  // without it.
  if (changedElsewhere() && edited() &&
      !askYesNo("The streaming settings were changed elsewhere while this window was open. Replace them with the "
                "settings shown here?",
                "Streaming Settings"))
    return false;
  // The two updates below report changes of their own. While this is set, onStoreChanged() does
  // not take the half-written Store for an outside change and rebuild the copy from it.
  saving_ = true;
  // A pass phrase, key or token typed into a server address is kept apart:
  // the field, the production and every file show the address masked.
  for (StreamingProfile& profile : profiles_)
    for (StreamDestination& d : profile.destinations) keepUrlSecret(d);
  const std::vector<StreamingProfile> profiles = profiles_;
  const int selected = currentProfile_;
  Store::get().updateSettings([&](AppSettings& s) {
    s.streaming.profiles = profiles;
    s.streaming.selectedProfile = selected;
  });
  const StreamingProfile& p = profiles[static_cast<size_t>(selected)];
  Store::get().update(
      [&p](ProductionState& production) {
        // The settings hold all profiles, while the production gets the destinations and the name
        // of the selected one. buildWorkingCopy() reads both, so they must be written together.
        production.streamingDestinations = p.destinations;
        production.streamingProfile = p.name;
      },
      true);
  saving_ = false;
  // Read back from the Store rather than taken from the copy, so a value the Store adjusted on the
  // way in does not look like a change made elsewhere.
  readSettings_ = Store::get().settings.streaming;
  readDestinations_ = Store::get().production.streamingDestinations;
  builtProfiles_ = profiles_;
  builtProfile_ = currentProfile_;
  return true;
}

bool StreamingSettingsWin::runStreamFunction(const std::string& name, int stream) {
  // A start or stop works on saved settings, so a refused save, or a "No" to replacing outside
  // changes, cancels it.
  if (!save()) return false;
  // A negative index passes an empty argument, which the "Start All" button uses to mean all
  // streams.
  const bool ok = outputwindows::runFunction(name, stream >= 0 ? std::to_string(stream) : std::string());
  updateSummary();
  return ok;
}

void StreamingSettingsWin::refreshRows() {
  const StreamingProfile& profile = profiles_[static_cast<size_t>(currentProfile_)];
  // The sessions are fetched once, so all five rows are drawn from the same list.
  const auto sessions = Outputs::get().sessions();
  const double now = enc::epochMs();
  const auto& down = Store::get().production.outputStatus.streamingDown;
  for (int i = 0; i < kStreams; ++i) {
    const Row& row = rows_[static_cast<size_t>(i)];
    const StreamDestination& d = profile.destinations[static_cast<size_t>(i)];
    const bool active = Outputs::get().streamActive(i);
    // An active stream whose connection is reported down counts as connecting. The list may be
    // shorter than the number of streams; a missing entry means not down.
    const bool connecting = active && i < static_cast<int>(down.size()) && down[static_cast<size_t>(i)];
    row.name->setText(d.destination == "None" ? QStringLiteral("Not used")
                                              : QString("%1  %2").arg(i + 1).arg(q(d.destination)));
    QString status;
    bool onAir = false;
    if (!active) {
      if (d.destination == "None") {
        status = "<span style='color:#5F6870'>\u2014</span>";
      } else if (isStreamSetUp(d)) {
        const streamq::EffectiveQuality r = streamq::effectiveQuality(profile, i);
        status = QString("<span style='color:#8A939C'>Off \u00b7 %1 %2\u00d7%3, %4 Mbit/s</span>")
                     .arg(r.vertical ? "9:16" : "16:9")
                     .arg(r.width)
                     .arg(r.height)
                     .arg(streamq::mbits(r.videoKbps));
      } else {
        status = "<span style='color:#FFC107'>Server not set</span>";
      }
    } else {
      double started = 0, kbps = 0;
      qint64 dropped = 0;
      for (const Outputs::SessionInfo& s : sessions) {
        if (s.kind == "livelan" && s.index == i) {
          kbps = s.stats.kbps;
          started = s.started;
        } else if (s.kind == "stream") {
          // One session can feed several streams, each through the sink tagged with its index.
          // Time and rate come from that sink, while the dropped count belongs to the session and
          // so appears on every stream it feeds.
          for (const enc::SinkStats& sink : s.stats.sinks) {
            if (sink.tag != i) continue;
            // The time on air runs from the sink's connection; until that is known, the session's
            // start stands in.
            started = sink.connectedMs > 0 ? sink.connectedMs : s.started;
            kbps = sink.kbps;
            dropped = s.stats.dropped;
          }
        }
      }
      if (connecting) {
        status = "<span style='color:#FFC107'>\u25cf Connecting\u2026</span>";
      } else {
        onAir = true;
        status = QString(
                     "<span style='color:#FF5252;font-weight:700'>\u25cf On air %1</span> <span "
                     "style='color:#8A939C'>%2%3</span>")
                     .arg(q(out::fmtDuration(started > 0 ? now - started : 0)))
                     .arg(streamq::measuredRate(kbps))
                     .arg(dropped != 0 ? QString(", dropped %1").arg(dropped) : QString());
      }
    }
    row.status->setText(status);
    // The tooltip is the same text with its tags removed, for a row too narrow to show the whole
    // status.
    row.status->setToolTip(onAir ? QString(status).remove(QRegularExpression("<[^>]*>")) : QString());
    row.start->setText(active ? "Stop" : "Start");
    row.start->setLive(active);
    // An active stream can be stopped even if its address has since been cleared in the editor.
    row.start->setEnabled(active || isStreamSetUp(d));
    const QString name = row.frame->objectName();
    const QString sheet = i == currentStream_
                              ? QString("QFrame#%1{background:#1F3A24;border:1px solid #2E7D32;border-radius:3px;}").arg(name)
                              : QString("QFrame#%1{background:#1A1E22;border:1px solid #2A3036;border-radius:3px;}").arg(name);
    // Setting a style sheet makes Qt restyle the frame and its children, so on the one-second
    // refresh it is skipped when nothing changed.
    if (row.frame->styleSheet() != sheet) row.frame->setStyleSheet(sheet);
  }
}

void StreamingSettingsWin::updateSummary() {
  bool any = false;
  for (int i = 0; i < kStreams; ++i) any = any || Outputs::get().streamActive(i);
  startAll_->setText(any ? "Stop All" : "Start All");
  startAll_->setLive(any);
  refreshRows();
  const StreamingProfile& profile = profiles_[static_cast<size_t>(currentProfile_)];
  int count = 0, total = 0, onAir = 0;
  for (int i = 0; i < kStreams; ++i) {
    const StreamDestination& d = profile.destinations[static_cast<size_t>(i)];
    // LiveLAN is served by the Web Controller instead of being sent to a platform, so it adds
    // nothing to the upload counted here.
    if (!isStreamSetUp(d) || d.destination == "LiveLAN") continue;
    ++count;
    const streamq::EffectiveQuality r = streamq::effectiveQuality(profile, i);
    total += r.videoKbps + r.audioKbps;
    // Counts streams that are active, including those still connecting.
    if (Outputs::get().streamActive(i)) ++onAir;
  }
  if (count > 0)
    summary_->setText(QString("<span style='color:#8A939C'>%1 stream%2 set up%3: together they need an upload of about "
                              "<b>%4 Mbit/s</b>. Run a speed test on this computer before going live; if the upload is "
                              "lower, choose a lower quality.</span>")
                          .arg(count)
                          .arg(count == 1 ? "" : "s")
                          .arg(onAir ? QString(", %1 on air").arg(onAir) : QString())
                          .arg(streamUploadMbps(total, 0)));
  else
    summary_->setText(
        "<span style='color:#8A939C'>No stream is set up yet: pick a platform, paste the stream key, then "
        "Start.</span>");
}

void openStreamingSettings() {
  QPointer<StreamingSettingsWin>& window = settingsWindow();
  // An open window is brought to the front with its unsaved edits instead of being replaced.
  if (!window) window = new StreamingSettingsWin;
  window->show();
  window->raise();
  window->activateWindow();
}

// Null while the window is not open.
QWidget* streamingSettingsWindow() { return settingsWindow().data(); }

}  // namespace brv
