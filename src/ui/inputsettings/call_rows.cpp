// The source section of a Video Call input: the mode and, when connecting,
// the other side's call id, password and our name; the status, the host's
// password and guest link, the return picture and sound, and the quality
// sent and asked for. What the call service knows (call id, cloud and
// client status, guest link) comes through its catalog slots; without the
// service those rows stay empty.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <iterator>

#include "engine/catalog_slots.h"
#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/source_rows.h"
#include "ui/inputsettings/sync_widgets.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

// Fills the source section of the settings window with widgets and wires both directions between
// them and the input's call record. Edits go out through withCall, which changes the record inside
// w.edit, or as commands through runForInput. The refresh step added at the end brings the record
// back into the widgets and switches rows between hosting and connecting. A timer repeats the
// refresh each second while the window is visible, because the status also comes from catalog
// slots, which are read again on each run.
const int kBitRates[] = {150, 300, 500, 800, 1200, 1500, 2000, 3000, 4000, 6000, 8000};
const int kFrameRates[] = {15, 25, 30, 50, 60};

// Resolution, bit rate and frame rate of one direction of the call.
struct QualityRow {
  QLabel* label;
  QComboBox* size;
  QComboBox* kbps;
  QComboBox* fps;
};

// Builds one row and returns its widgets so that the caller can wire and refresh them. The name is
// the prefix of the object names: sent gives sentResolution, sentKbps and sentFps.
QualityRow addQualityRow(QGridLayout* grid, int row, const QString& name) {
  QualityRow q{new QLabel("Resolution"), new QComboBox, new QComboBox, new QComboBox};
  q.size->setObjectName(name + "Resolution");
  q.kbps->setObjectName(name + "Kbps");
  q.fps->setObjectName(name + "Fps");
  q.size->addItems({"1920x1080", "1280x720", "960x540", "854x480", "640x360", "426x240"});
  // Item i shows kBitRates[i], and likewise for the frame rates; connectQuality turns the chosen
  // index back into a rate with the same arrays, so items must not be sorted or inserted between.
  for (int v : kBitRates) q.kbps->addItem(QString("%1 Kbps").arg(v));
  for (int v : kFrameRates) q.fps->addItem(QString("%1 fps").arg(v));
  grid->addWidget(q.label, row, 0);
  grid->addWidget(q.size, row, 1);
  grid->addWidget(q.kbps, row, 2);
  grid->addWidget(q.fps, row, 3);
  return q;
}

void setVisible(std::initializer_list<QWidget*> widgets, bool visible) {
  for (QWidget* w : widgets) w->setVisible(visible);
}

void setLabel(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

// Calling an empty std::function throws, so an unset slot gives an empty string, which the refresh
// step reads as nothing to show or no problem.
std::string fromSlot(const std::function<std::string()>& slot) {
  return slot ? slot() : std::string();
}

}  // namespace

// Turns the stored form into the combo box text: BusA has four characters and becomes Bus A.
// Master, Headphones and a Bus A already written with its space, as the Add Input page stores it,
// pass unchanged.
QString returnAudioItem(const std::string& audioSource) {
  const QString a = QString::fromStdString(audioSource);
  if (a.size() == 4 && a.startsWith("Bus")) return "Bus " + a.right(1);
  return a;
}

void buildCallRows(InputSettingsWindow& w, QVBoxLayout* box) {
  Engine& engine = w.engine();
  const std::string key = w.key();
  auto* upper = new QGridLayout;
  upper->setHorizontalSpacing(10);
  upper->setColumnStretch(4, 1);
  auto* mode = new QComboBox;
  mode->setObjectName("callMode");
  mode->addItems({"Host a Call", "Connect to Call"});
  auto* callId = new QLabel;
  callId->setObjectName("callId");
  // Rich text is needed for the bold id the refresh step puts in; that is why it escapes the
  // values it inserts.
  callId->setTextFormat(Qt::RichText);
  callId->setTextInteractionFlags(Qt::TextSelectableByMouse);
  upper->addWidget(new QLabel("Mode"), 0, 0);
  upper->addWidget(mode, 0, 1);
  upper->addWidget(callId, 0, 2, 1, 2);
  auto* connectId = new QLineEdit;
  connectId->setPlaceholderText("Call ID, or IP:port for a direct call");
  auto* password = new QLineEdit;
  password->setPlaceholderText("password of its Video Call input");
  password->setEchoMode(QLineEdit::Password);
  auto* reveal = new QCheckBox("Show");
  auto* name = new QLineEdit;
  name->setPlaceholderText("name the other Brivane shows");
  QLabel* upperLabels[3] = {new QLabel("Call ID / Address"), new QLabel("Password"),
                            new QLabel("Your Name")};
  upper->addWidget(upperLabels[0], 1, 0);
  upper->addWidget(connectId, 1, 1);
  upper->addWidget(upperLabels[1], 2, 0);
  upper->addWidget(password, 2, 1);
  upper->addWidget(reveal, 2, 2);
  upper->addWidget(upperLabels[2], 3, 0);
  upper->addWidget(name, 3, 1);
  box->addLayout(upper);

  auto* lower = new QGridLayout;
  lower->setHorizontalSpacing(10);
  lower->setColumnStretch(4, 1);
  auto* status = new QLabel;
  status->setObjectName("callStatus");
  status->setTextFormat(Qt::PlainText);  // the guest's name is theirs to choose
  lower->addWidget(new QLabel("Status"), 0, 0);
  lower->addWidget(status, 0, 1, 1, 3);
  auto* pwLabel = new QLabel("Password");
  auto* pw = new QLineEdit;
  pw->setReadOnly(true);
  pw->setEchoMode(QLineEdit::Password);
  auto* pwReveal = new QCheckBox("Show");
  auto* link = new QLineEdit;
  link->setObjectName("guestLink");
  link->setReadOnly(true);
  auto* copyLink = new QPushButton("Copy Guest Link");
  lower->addWidget(pwLabel, 1, 0);
  lower->addWidget(pw, 1, 1);
  lower->addWidget(link, 1, 2);
  lower->addWidget(copyLink, 1, 3);
  lower->addWidget(pwReveal, 1, 4, Qt::AlignLeft);
  auto* video = new QComboBox;
  video->setObjectName("returnVideo");
  video->addItems({"Output 1", "Output 2", "Output 3", "Output 4", "None"});
  lower->addWidget(new QLabel("Return Video"), 2, 0);
  lower->addWidget(video, 2, 1);
  auto* audio = new QComboBox;
  audio->setObjectName("returnAudio");
  audio->addItems(
      {"Master", "Bus A", "Bus B", "Bus C", "Bus D", "Bus E", "Bus F", "Bus G", "Headphones"});
  lower->addWidget(new QLabel("Return Audio"), 3, 0);
  lower->addWidget(audio, 3, 1);
  auto* note = new QLabel("automatic mix-minus: the guest never hears themselves");
  lower->addWidget(note, 3, 2, 1, 2);
  auto* sentHeading = new QLabel("Sent to the guest");
  sentHeading->setStyleSheet("font-weight:600;");
  lower->addWidget(sentHeading, 4, 0, 1, 2);
  const QualityRow sent = addQualityRow(lower, 5, "sent");
  auto* receivedHeading = new QLabel("Received from the guest");
  receivedHeading->setStyleSheet("font-weight:600;");
  lower->addWidget(receivedHeading, 6, 0, 1, 2);
  const QualityRow received = addQualityRow(lower, 7, "received");
  box->addLayout(lower);
  auto* reconnect = new QPushButton("Reconnect guest");
  auto* r = addSourceRow(box);
  r->addWidget(reconnect);
  r->addStretch(1);

  // Every change creates the call record with its defaults first.
  const auto withCall = [&w](std::function<void(CallSource&)> change) {
    // The change is copied into the function given to edit, and the handlers copy their values
    // into the change, so neither refers to a local that is gone by the time it runs.
    w.edit([change](InputState& s) {
      if (!s.source.call) s.source.call = CallSource{};
      change(*s.source.call);
    });
  };
  // activated comes only from the user's own choice, not from setting the box in code, so the
  // refresh step can update the boxes without writing to the record.
  QObject::connect(mode, &QComboBox::activated, &w, [withCall, mode](int i) {
    const std::string v = mode->itemText(i).toStdString();
    withCall([v](CallSource& c) { c.tab = v; });
  });
  // editingFinished comes on Enter or when the field loses focus, so a half-typed id is not stored
  // key by key. Spaces are taken out: 123 456 becomes 123456.
  QObject::connect(connectId, &QLineEdit::editingFinished, &w, [withCall, connectId] {
    const std::string v = connectId->text().remove(' ').toStdString();
    withCall([v](CallSource& c) { c.connectId = v; });
  });
  QObject::connect(password, &QLineEdit::editingFinished, &w, [withCall, password] {
    const std::string v = password->text().trimmed().toStdString();
    withCall([v](CallSource& c) { c.connectPassword = v; });
  });
  QObject::connect(name, &QLineEdit::editingFinished, &w, [withCall, name] {
    const std::string v = name->text().trimmed().toStdString();
    withCall([v](CallSource& c) { c.name = v; });
  });
  QObject::connect(reveal, &QCheckBox::toggled, password, [password](bool on) {
    password->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
  });
  QObject::connect(pwReveal, &QCheckBox::toggled, pw, [pw](bool on) {
    pw->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
  });
  QObject::connect(copyLink, &QPushButton::clicked, &w, [link] {
    if (link->text().isEmpty()) return;
    QApplication::clipboard()->setText(link->text());
    showToast("Guest link copied", 2500);
  });
  QObject::connect(video, &QComboBox::activated, &w, [&engine, key, video](int i) {
    runForInput(engine, "VideoCallVideoSource", key, video->itemText(i).toStdString());
  });
  QObject::connect(audio, &QComboBox::activated, &w, [&engine, key, audio](int i) {
    // Sends Bus A as BusA; returnAudioItem puts the space back for display. itemText gives a copy,
    // so the list item keeps its space.
    runForInput(engine, "VideoCallAudioSource", key, audio->itemText(i).remove(' ').toStdString());
  });
  // toGuest chooses the fields: true writes returnResolution, returnKbps and returnFps, false the
  // guest ones. The row is a struct of pointers and is copied into the handler, so the reference
  // need not last.
  const auto connectQuality = [&w, withCall](const QualityRow& q, bool toGuest) {
    QObject::connect(q.size, &QComboBox::activated, &w, [withCall, q, toGuest](int i) {
      const std::string v = q.size->itemText(i).toStdString();
      withCall(
          [v, toGuest](CallSource& c) { (toGuest ? c.returnResolution : c.guestResolution) = v; });
    });
    // An item past the rates shows a stored rate the list does not know:
    // choosing it again keeps that rate.
    QObject::connect(q.kbps, &QComboBox::activated, &w, [withCall, toGuest](int i) {
      // The list has 11 rates, so indexes 0 to 10 pass: 4 gives 1200, while 11 would be an extra
      // item and read past the array.
      if (i < 0 || i >= int(std::size(kBitRates))) return;
      const int v = kBitRates[i];
      withCall([v, toGuest](CallSource& c) { (toGuest ? c.returnKbps : c.guestKbps) = v; });
    });
    QObject::connect(q.fps, &QComboBox::activated, &w, [withCall, toGuest](int i) {
      if (i < 0 || i >= int(std::size(kFrameRates))) return;
      const int v = kFrameRates[i];
      withCall([v, toGuest](CallSource& c) { (toGuest ? c.returnFps : c.guestFps) = v; });
    });
  };
  connectQuality(sent, true);
  connectQuality(received, false);
  QObject::connect(reconnect, &QPushButton::clicked, &w,
                   [&engine, key] { runForInput(engine, "VideoCallReconnect", key, {}); });

  // The status follows the call while the window is open.
  auto* timer = new QTimer(status);
  timer->setInterval(1000);
  QObject::connect(timer, &QTimer::timeout, &w, [&w] {
    // A hidden window skips the work; the timer keeps ticking and picks up again when it is shown.
    if (w.isVisible()) w.refresh();
  });
  timer->start();

  w.addRefreshStep([=](const InputState& s) {
    // Without a call record the widgets stay as they are; the first change through withCall
    // creates one.
    if (!s.source.call) return;
    const CallSource& c = *s.source.call;
    // Any text other than exactly Connect to Call, an empty one included, counts as hosting.
    const bool connecting = c.tab == "Connect to Call";
    syncCombo(mode, connecting ? QString("Connect to Call") : QString("Host a Call"));
    setVisible({connectId, password, name, reveal, upperLabels[0], upperLabels[1], upperLabels[2]},
               connecting);
    setVisible({pwLabel, pw, pwReveal, link, copyLink, sent.label, sent.size, sent.kbps, sent.fps,
                receivedHeading, received.label, received.size, received.kbps, received.fps},
               !connecting);
    setLabel(sentHeading, connecting ? QString("Sent to the other Brivane (it chooses the quality)")
                                     : QString("Sent to the guest"));
    syncLineEdit(connectId, QString::fromStdString(c.connectId));
    syncLineEdit(password, QString::fromStdString(c.connectPassword));
    syncLineEdit(name, QString::fromStdString(c.name));

    const std::string id = connecting ? std::string() : fromSlot(Catalog::callId());
    setLabel(callId, id.empty()
                         ? QString()
                         : QString("Your Call ID: <b>%1</b> (guests: %2)")
                               .arg(QString::fromStdString(id).toHtmlEscaped(),
                                    QString::fromStdString(fromSlot(Catalog::callCloudStatus()))
                                        .toHtmlEscaped()));
    QString st;
    // The order decides which text wins: a connected guest first, then the client's own status
    // when connecting, then a server problem, and waiting only when nothing else applies.
    if (c.connected) {
      st = "Connected: " + QString::fromStdString(c.guestName);
    } else if (connecting) {
      const auto& client = Catalog::callClientStatus();
      st = QString::fromStdString(client ? client(key) : std::string());
      if (st.isEmpty()) st = "Not connected";
    } else if (const std::string problem = fromSlot(Catalog::callServerProblem());
               !problem.empty()) {
      st = "The call server is not running: " + QString::fromStdString(problem);
    } else {
      st = "Waiting for guest (black until a guest joins)";
    }
    setLabel(status, st);
    syncLineEdit(pw, QString::fromStdString(c.password));
    // The slot makes the link from the call's password. Without the slot the field is never
    // filled, stays empty, and the copy button below is disabled.
    if (const auto& linkOf = Catalog::callLink())
      syncLineEdit(link, QString::fromStdString(linkOf(c.password)));
    copyLink->setEnabled(!link->text().isEmpty());

    syncCombo(video, QString::fromStdString(c.videoSource));
    syncCombo(audio, returnAudioItem(c.audioSource));
    syncCombo(sent.size, QString::fromStdString(c.returnResolution));
    // Must have the same form as the item texts made by addQualityRow: 1200 gives 1200 Kbps, which
    // matches an item, while 1234 Kbps matches none.
    syncCombo(sent.kbps, QString("%1 Kbps").arg(c.returnKbps));
    syncCombo(sent.fps, QString("%1 fps").arg(c.returnFps));
    syncCombo(received.size, QString::fromStdString(c.guestResolution));
    syncCombo(received.kbps, QString("%1 Kbps").arg(c.guestKbps));
    syncCombo(received.fps, QString("%1 fps").arg(c.guestFps));
    reconnect->setText(connecting ? "Reconnect" : "Reconnect guest");
    // The connecting side can try again at any time; a host has something to reconnect only while
    // a guest is connected.
    reconnect->setEnabled(connecting || c.connected);
  });
}

}  // namespace brv
