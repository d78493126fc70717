// The settings page "OSC": edits a pending copy of the OSC settings, which
// the Settings window's OK stores.
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>

#include "app/registries/door_states.h"
#include "control/osc/osc_config.h"
#include "control/osc/osc_server.h"
#include "control/osc/ui/osc_ui.h"

namespace brv {

namespace {

// Builds the page around one pending copy of the settings: buildOscSettings loads it, and the
// editing widgets write each change into it at once. Nothing is stored until saveOscSettings, and
// oscSettingsRefusal can be asked beforehand whether the pending port can be bound. The copy is
// shared by the whole file, so building the page again discards unsaved edits and starts from the
// stored settings. A timer refreshes the status line from the running server, not from the pending
// copy.
OscConfig gPending;
// Null until a page is built and again once it is destroyed; saving and the port check both take
// null to mean there is nothing to do.
QPointer<QWidget> gPage;

// Shown as rich text, so angle brackets meant to be read must be written as entities; a bare one
// would be taken for the start of a tag and its word would disappear.
const char* const kHelp =
    "<b>Incoming</b> (n = input number or name, ch = overlay 1-8, bus = A-G; OSC patterns such as "
    "<code>/brv/input/*/mute</code> are expanded)<br>"
    "<code>/brv/function/&lt;Name&gt; [input] [value] [duration]</code> &middot;&nbsp; any function, e.g. "
    "<code>/brv/function/Cut ,s \"2\"</code> or <code>/brv/function/SetVolume ,si \"Mic\" 80</code>; string "
    "arguments Key=Value set named parameters (SelectedName=, Mix= &hellip;)<br>"
    "<code>/brv/cut [input]</code> &middot;&nbsp; <code>/brv/fade [ms] [input]</code> &middot;&nbsp; "
    "<code>/brv/transition/&lt;1-4&gt; [input]</code> &middot;&nbsp; <code>/brv/quickplay &lt;n&gt;</code><br>"
    "<code>/brv/preview &lt;n&gt;</code> &middot;&nbsp; <code>/brv/active &lt;n&gt;</code> &middot;&nbsp; "
    "<code>/brv/tbar &lt;0..1&gt;</code> &middot;&nbsp; <code>/brv/ftb [0|1]</code><br>"
    "<code>/brv/input/&lt;n&gt;/volume &lt;0..1 float or 0..100&gt;</code> &middot;&nbsp; "
    "<code>/brv/input/&lt;n&gt;/mute [0|1]</code> &middot;&nbsp; <code>&hellip;/solo</code> &middot;&nbsp; "
    "<code>&hellip;/balance &lt;-1..1&gt;</code><br>"
    "<code>/brv/input/&lt;n&gt;/</code><code>preview</code>, <code>cut</code>, <code>fade [ms]</code>, "
    "<code>quickplay</code>, <code>play</code>, <code>pause</code>, <code>restart</code>, "
    "<code>overlay/&lt;ch&gt;</code><br>"
    "<code>/brv/master/volume</code> &middot;&nbsp; <code>/brv/master/mute [0|1]</code> &middot;&nbsp; "
    "<code>/brv/bus/&lt;bus&gt;/volume</code> &middot;&nbsp; <code>/brv/bus/&lt;bus&gt;/mute [0|1]</code><br>"
    "<code>/brv/overlay/&lt;ch&gt; &lt;input|0&gt;</code> &middot;&nbsp; <code>/brv/recording [0|1]</code> "
    "&middot;&nbsp; <code>/brv/streaming [0|1]</code> &middot;&nbsp; <code>/brv/external</code> &middot;&nbsp; "
    "<code>/brv/ziredavazoz</code> (no argument toggles)<br>"
    "<code>/brv/deck/press &lt;page&gt; &lt;button&gt;|&lt;label&gt;</code> &middot;&nbsp; "
    "<code>/brv/deck/page &lt;n&gt;</code> &middot;&nbsp; <code>/brv/state</code> (full feedback dump) "
    "&middot;&nbsp; <code>/brv/subscribe [port]</code> &middot;&nbsp; <code>/brv/unsubscribe</code> "
    "&middot;&nbsp; <code>/brv/ping</code><br>"
    "<b>Feedback</b> (on change)<br>"
    "<code>/brv/tally/&lt;n&gt; i</code> (0 off, 1 program, 2 preview) &middot;&nbsp; <code>/brv/active i</code> "
    "&middot;&nbsp; <code>/brv/preview i</code> &middot;&nbsp; <code>/brv/inputs i</code><br>"
    "<code>/brv/input/&lt;n&gt;/volume f</code> (0..1) &middot;&nbsp; <code>/brv/input/&lt;n&gt;/name s</code> "
    "&middot;&nbsp; <code>/brv/input/&lt;n&gt;/mute i</code> &middot;&nbsp; <code>/brv/master/volume f</code> "
    "&middot;&nbsp; <code>/brv/master/mute i</code><br>"
    "<code>/brv/overlay/&lt;ch&gt; i</code> &middot;&nbsp; <code>/brv/ftb i</code> &middot;&nbsp; "
    "<code>/brv/tbar f</code> &middot;&nbsp; <code>/brv/recording i</code> &middot;&nbsp; "
    "<code>/brv/streaming i</code> &middot;&nbsp; <code>/brv/external i</code> &middot;&nbsp; "
    "<code>/brv/ziredavazoz i</code> &middot;&nbsp; <code>/brv/deck/page i</code><br>"
    "<code>/brv/master/meter ff</code> &middot;&nbsp; <code>/brv/input/&lt;n&gt;/meter ff</code> (linear peak L R, "
    "about 10 per second, when meters are on). Errors: <code>/brv/error ss</code> to the sender.<br>"
    "<b>Sending</b>: function OSCSend, Value = <code>host:port /address arg1 arg2</code> (5 &rarr; int, 0.5 "
    "&rarr; float, text or \"quoted text\" &rarr; string, true / false, i:5 f:1 s:12 force a type).";

// Title and rule share a frame with its own tight spacing, which keeps them together whatever
// spacing the page uses. The section's rows go into the page layout after it, not into the frame.
void addSection(QVBoxLayout* layout, const QString& title) {
  layout->addSpacing(8);
  auto* frame = new QFrame;
  auto* v = new QVBoxLayout(frame);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  auto* label = new QLabel(title);
  label->setStyleSheet("font-weight:600;font-size:12px;");
  v->addWidget(label);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet("color:#E2E2E2;");
  v->addWidget(line);
  layout->addWidget(frame);
}

// The row already belongs to the layout when it is returned; the caller only fills it.
QHBoxLayout* addRow(QVBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->setContentsMargins(0, 1, 0, 1);
  layout->addLayout(row);
  return row;
}

// What updateOscStatus needs on each call. The pointers are not owned: the widgets belong to the
// page, and the connections that use them have the page as context, so they end with it.
struct PageParts {
  QLabel* status;
  QLabel* hint;
  QSpinBox* port;
  QStringList addresses;
};

void updateOscStatus(const PageParts& parts) {
  const OscServer* server = OscServer::instance();
  const QString text = server ? server->status() : QStringLiteral("OSC disabled");
  parts.status->setText(text);
  // Failure is recognised by the first word of the server's own text, so that wording and this
  // test must change together. It is tested before the enabled flag because a server can be
  // enabled and still fail to listen, which would otherwise show green.
  if (text.startsWith("Unable"))
    parts.status->setStyleSheet("color:#FF6B6B;");
  else if (server && server->config.enabled)
    parts.status->setStyleSheet("color:#3CC83C;");
  else
    parts.status->setStyleSheet(QString());
  const QString hosts = parts.addresses.isEmpty() ? QStringLiteral("127.0.0.1") : parts.addresses.join(" / ");
  parts.hint->setText(QStringLiteral("Point your controller at %1, port %2.").arg(hosts).arg(parts.port->value()));
}

// A "host:port" text with something before the last colon and a port of
// 1 to 65535 after it.
bool validTarget(const QString& text) {
  const qsizetype colon = text.lastIndexOf(':');
  // No colon gives -1 and a leading one 0, so ":9000" stops here. "host:" fails in toInt on the
  // empty rest, and "host:70000" fails the range. The host part itself is not examined.
  if (colon < 1) return false;
  bool ok = false;
  const int port = text.mid(colon + 1).toInt(&ok, 10);
  return ok && port >= 1 && port <= 65535;
}

}  // namespace

QWidget* buildOscSettings() {
  // Must come before the widgets are made, as they take their first values from this copy.
  gPending = OscConfig::load();
  auto* page = new QWidget;
  gPage = page;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(4);

  addSection(layout, "OSC Server");
  QHBoxLayout* serverRow = addRow(layout);
  auto* enabled = new QCheckBox("Enabled");
  enabled->setChecked(gPending.enabled);
  serverRow->addWidget(enabled);
  serverRow->addSpacing(16);
  serverRow->addWidget(new QLabel("Listen Port (UDP)"));
  auto* port = new QSpinBox;
  port->setRange(1, 65535);
  port->setValue(gPending.port);
  port->setFixedWidth(80);
  // oscSettingsRefusal returns this name to point at the field, so the two strings must stay the
  // same.
  port->setObjectName("oscPort");
  serverRow->addWidget(port);
  serverRow->addStretch();
  auto* status = new QLabel;
  status->setStyleSheet("color:#0B6E0B;");
  layout->addWidget(status);
  auto* hint = new QLabel;
  hint->setWordWrap(true);
  layout->addWidget(hint);

  addSection(layout, "Feedback");
  auto* feedbackHint = new QLabel(QString::fromUtf8(
      "State changes (tally, active / preview, volumes, outputs \u2026) are sent to these receivers, as "
      "host:port (e.g. 192.168.1.20:9001)."));
  feedbackHint->setWordWrap(true);
  layout->addWidget(feedbackHint);
  QHBoxLayout* targetRow = addRow(layout);
  auto* list = new QListWidget;
  list->setFixedSize(300, 96);
  for (const std::string& t : gPending.targets) list->addItem(QString::fromStdString(t));
  targetRow->addWidget(list);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* edit = new QLineEdit;
  edit->setPlaceholderText("host:port");
  edit->setFixedWidth(180);
  column->addWidget(edit);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  auto* add = new QPushButton("Add");
  auto* remove = new QPushButton("Remove");
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch();
  column->addLayout(buttons);
  auto* bad = new QLabel;
  bad->setObjectName("oscBad");
  bad->setStyleSheet("color:#B3261E;");
  column->addWidget(bad);
  column->addStretch();
  targetRow->addLayout(column);
  targetRow->addStretch();

  auto* reply = new QCheckBox("Also reply to the sender of the last message received");
  reply->setChecked(gPending.replyToSender);
  layout->addWidget(reply);
  QHBoxLayout* rateRow = addRow(layout);
  rateRow->addWidget(new QLabel("Feedback Rate"));
  auto* rate = new QSpinBox;
  rate->setRange(1, 60);
  rate->setValue(gPending.rate);
  rate->setFixedWidth(60);
  rateRow->addWidget(rate);
  rateRow->addWidget(new QLabel("updates per second (maximum)"));
  rateRow->addStretch();
  auto* meters = new QCheckBox("Send meters (/brv/master/meter, about 10 per second)");
  meters->setChecked(gPending.meters);
  layout->addWidget(meters);
  QHBoxLayout* inputMeterRow = addRow(layout);
  inputMeterRow->addSpacing(20);
  auto* inputMeters = new QCheckBox("Include input meters (/brv/input/<n>/meter)");
  inputMeters->setChecked(gPending.inputMeters);
  // Set here for the stored state and by the meters box's handler afterwards. Disabling leaves the
  // tick alone, so the choice is still there when meters are switched on again.
  inputMeters->setEnabled(gPending.meters);
  inputMeterRow->addWidget(inputMeters);
  inputMeterRow->addStretch();
  QHBoxLayout* monitorRow = addRow(layout);
  auto* monitor = new QPushButton(QString::fromUtf8("OSC Monitor\u2026"));
  monitorRow->addWidget(monitor);
  monitorRow->addStretch();

  addSection(layout, "Address Space");
  auto* help = new QLabel(QString::fromUtf8(kHelp));
  help->setTextFormat(Qt::RichText);
  help->setWordWrap(true);
  help->setTextInteractionFlags(Qt::TextSelectableByMouse);
  help->setStyleSheet("line-height:140%;");
  help->setMaximumWidth(700);
  layout->addWidget(help);
  layout->addStretch();

  // Shared ownership, because the timer's and the port field's lambdas go on using the struct
  // after this function has returned.
  auto parts = std::make_shared<PageParts>(PageParts{status, hint, port, {}});
  // Gathered once per page: IPv4 addresses other than loopback, which a controller on another
  // machine could not use.
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) parts->addresses << a.toString();
  auto* timer = new QTimer(page);
  QObject::connect(timer, &QTimer::timeout, page, [parts] { updateOscStatus(*parts); });
  timer->start(500);

  // The list widget is the master copy: the pending targets are rewritten whole from it after each
  // change, so their order and content match what is shown.
  auto rebuildTargets = [list] {
    gPending.targets.clear();
    for (int k = 0; k < list->count(); ++k) gPending.targets.push_back(list->item(k)->text().toStdString());
  };
  // Serves both the Add button and the Return key. A refused text stays in the field to be
  // corrected, while a duplicate is not added again but the field is cleared as after a normal
  // add.
  auto addTarget = [list, edit, bad, rebuildTargets] {
    const QString text = edit->text().trimmed();
    if (!validTarget(text)) {
      bad->setText("Enter host:port");
      return;
    }
    bad->clear();
    if (list->findItems(text, Qt::MatchExactly).isEmpty()) list->addItem(text);
    edit->clear();
    rebuildTargets();
  };
  // The handlers are connected after the widgets have their first values, so filling in the page
  // does not run them.
  QObject::connect(enabled, &QCheckBox::toggled, page, [](bool on) { gPending.enabled = on; });
  QObject::connect(port, &QSpinBox::valueChanged, page, [parts](int v) {
    gPending.port = v;
    // Brings the hint to the new port at once instead of at the next half-second tick.
    updateOscStatus(*parts);
  });
  QObject::connect(add, &QPushButton::clicked, page, addTarget);
  QObject::connect(edit, &QLineEdit::returnPressed, page, addTarget);
  QObject::connect(remove, &QPushButton::clicked, page, [list, rebuildTargets] {
    // Deleting a QListWidgetItem also takes it out of its list, so the rebuild that follows must
    // come after it to see the shorter list. With no current item the targets are simply rewritten
    // unchanged.
    if (QListWidgetItem* item = list->currentItem()) delete item;
    rebuildTargets();
  });
  QObject::connect(reply, &QCheckBox::toggled, page, [](bool on) { gPending.replyToSender = on; });
  QObject::connect(rate, &QSpinBox::valueChanged, page, [](int v) { gPending.rate = v; });
  QObject::connect(meters, &QCheckBox::toggled, page, [inputMeters](bool on) {
    gPending.meters = on;
    inputMeters->setEnabled(on);
  });
  QObject::connect(inputMeters, &QCheckBox::toggled, page, [](bool on) { gPending.inputMeters = on; });
  QObject::connect(monitor, &QPushButton::clicked, page, [] { openOscMonitor(); });
  // Fills both labels now, as the timer first fires after 500 ms.
  updateOscStatus(*parts);
  return page;
}

void saveOscSettings() {
  // Without a page the copy holds defaults or leftovers of an earlier page, and saving it would
  // overwrite the stored settings with them.
  if (gPage) gPending.save();
}

// An empty pair lets OK through; otherwise the first string is the message and the second names
// the field to correct. With OSC switched off the port does not matter and is not tried.
std::pair<QString, QString> oscSettingsRefusal() {
  if (!gPage || !gPending.enabled) return {};
  // The port the server holds now is its own: only a new one is tried.
  const OscConfig now = OscConfig::load();
  const OscServer* server = OscServer::instance();
  // All of these must hold to skip the trial. A changed bind address counts like a changed port,
  // and a server with a bind error does not hold the port, so the port is tried again.
  if (now.enabled && now.port == gPending.port && now.bind == gPending.bind && server &&
      server->bindError.isEmpty())
    return {};
  const QHostAddress address(QString::fromStdString(gPending.bind));
  QUdpSocket probe;
  // The protocol test comes first, so an address that is not IPv4 is let through without a trial.
  // The probe is a local socket and gives the port back when the function returns.
  if (address.protocol() != QAbstractSocket::IPv4Protocol ||
      probe.bind(address, static_cast<quint16>(gPending.port),
                 QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
    return {};
  const QString why = listenCause(probe.error(), probe.errorString());
  QString text =
      QStringLiteral("OSC cannot listen on UDP port %1: %2.").arg(gPending.port).arg(why);
  // Looks at up to 200 ports above the refused one without passing 65535: for 9000 it tries 9001
  // to 9200, for 65500 only 65501 to 65535, and for 65535 none.
  for (int next = gPending.port + 1; next <= 65535 && next <= gPending.port + 200; ++next) {
    // A new socket for each pass, closed at its end, so the port that is suggested is not kept
    // occupied by the search.
    QUdpSocket free;
    if (!free.bind(address, static_cast<quint16>(next))) continue;
    return {text + QStringLiteral(" Give it another port: %1 is free.").arg(next),
            QStringLiteral("oscPort")};
  }
  // Reached when no port in that span could be bound; the message then names no alternative but
  // still points to the port field.
  return {text + QStringLiteral(" Give it another port."), QStringLiteral("oscPort")};
}

}  // namespace brv
