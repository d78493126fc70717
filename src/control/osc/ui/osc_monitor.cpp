// The OSC Monitor: the server's log as a live table with filters, pause and
// clear, and a line that sends a message by hand.
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "control/osc/osc_server.h"
#include "control/osc/ui/osc_ui.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/kit/window_registry.h"
#include "ui/main_window.h"

namespace brv {

namespace {

// Shows the OSC server's log in a table that a 100 ms timer keeps current by appending the entries
// newer than the last sequence number seen. Changing a filter or resuming after a pause refills
// the table from the log instead, because the table keeps no trace of entries that were filtered
// out. The server is looked up again for each operation, so the window copes with having none. One
// window at a time is kept in a guarded pointer, which openOscMonitor reuses.
constexpr int kMaxRows = 1000;

class OscMonitor : public Window {
 public:
  explicit OscMonitor(QWidget* parent);

  void rebuild();
  void follow();

 private:
  bool passes(const OscServer::LogEntry& e) const;
  void addRow(const OscServer::LogEntry& e);
  void send();

  // The running server, asked each time: the module's shutdown ends it
  // while this window may still be open.
  static OscServer* server() { return OscServer::instance(); }

  // Compared with the current server's address but never dereferenced, so it may outlive the
  // server it names.
  const OscServer* shown_ = nullptr;  // the server whose log the table holds
  QLabel* status_;
  QCheckBox* incoming_;
  QCheckBox* outgoing_;
  QCheckBox* meters_;
  QLineEdit* filter_;
  Btn* pause_;
  QTableWidget* table_;
  QLineEdit* sendLine_;
  QLabel* error_;
  // The server's logSeq when the table was last brought up to date. Filtered-out entries count as
  // seen too, so follow() does not test them again.
  std::uint64_t lastSeen_ = 0;
};

// Turns null by itself when the window is destroyed, so the next openOscMonitor builds a new one.
QPointer<OscMonitor> gMonitor;

OscMonitor::OscMonitor(QWidget* parent)
    : Window(QStringLiteral("OSC Monitor"), 940, 540, parent, true) {
  setSizeGripEnabled(true);
  // The server's status has a row of its own: beside the filters it was cut
  // ("Listening on UDP port 9000 · 120 received · …", a bind error).
  status_ = new QLabel;
  status_->setObjectName("oscStatus");
  status_->setStyleSheet("color:#AEB4BA;");
  bodyLayout->addWidget(status_);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addStretch(1);
  incoming_ = new QCheckBox("Incoming");
  incoming_->setChecked(true);
  outgoing_ = new QCheckBox("Outgoing");
  outgoing_->setChecked(true);
  meters_ = new QCheckBox("Meters");
  meters_->setToolTip(QString::fromUtf8("Show /brv/\u2026/meter messages"));
  filter_ = new QLineEdit;
  filter_->setPlaceholderText("Filter address / arguments");
  filter_->setFixedWidth(200);
  filter_->setClearButtonEnabled(true);
  pause_ = new Btn("Pause");
  pause_->setCheckable(true);
  pause_->setMinimumWidth(64);
  auto* clear = new Btn("Clear");
  clear->setMinimumWidth(64);
  for (QWidget* w : {static_cast<QWidget*>(incoming_), static_cast<QWidget*>(outgoing_),
                     static_cast<QWidget*>(meters_), static_cast<QWidget*>(filter_),
                     static_cast<QWidget*>(pause_), static_cast<QWidget*>(clear)})
    top->addWidget(w);
  bodyLayout->addLayout(top);

  table_ = new QTableWidget(0, 6);
  table_->setHorizontalHeaderLabels({"Time", "", "Peer", "Address", "Types", "Arguments"});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->setDefaultSectionSize(19);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setWordWrap(false);
  const int widths[] = {92, 40, 150, 230, 56};
  // Five widths for six columns: the stretched last section gives Arguments whatever room is left.
  for (int c = 0; c < 5; ++c) table_->setColumnWidth(c, widths[c]);
  QFont font("Menlo");
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(11);
  table_->setFont(font);
  bodyLayout->addWidget(table_, 1);

  auto* sendRow = new QHBoxLayout;
  sendRow->setSpacing(6);
  sendRow->addWidget(new QLabel("Send"));
  sendLine_ = new QLineEdit;
  sendLine_->setPlaceholderText(
      "host:port /address arguments   (e.g. 127.0.0.1:53000 /cue/1/go  or  /brv/state to the targets)");
  sendRow->addWidget(sendLine_, 1);
  auto* sendButton = new Btn("Send");
  sendButton->setMinimumWidth(64);
  sendRow->addWidget(sendButton);
  bodyLayout->addLayout(sendRow);
  error_ = new QLabel;
  error_->setStyleSheet("color:#FF6B6B;");
  bodyLayout->addWidget(error_);

  connect(addFooterButton("OSC Settings", false, true), &QPushButton::clicked, this,
          [] { openSettings(QStringLiteral("OSC")); });
  connect(addFooterButton("Close", true), &QPushButton::clicked, this, &QDialog::close);

  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] { follow(); });
  timer->start(100);

  for (QCheckBox* box : {incoming_, outgoing_, meters_})
    connect(box, &QCheckBox::toggled, this, [this] { rebuild(); });
  connect(filter_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  // While the button is down follow() adds no rows; on release rebuild() fetches what was logged
  // meanwhile, as far as the log still holds it.
  connect(pause_, &QPushButton::toggled, this, [this](bool down) {
    pause_->setText(down ? "Resume" : "Pause");
    pause_->setOn(down);
    if (!down) rebuild();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    if (OscServer* s = server()) s->clearLog();
    table_->setRowCount(0);
    // Read after the clear, so whatever clearLog does to the counter, the next tick finds equal
    // numbers and adds nothing until a new entry comes.
    lastSeen_ = server() ? server()->logSeq : 0;
  });
  connect(sendButton, &QPushButton::clicked, this, [this] { send(); });
  connect(sendLine_, &QLineEdit::returnPressed, this, [this] { send(); });

  // rebuild() goes first because it sets shown_; follow() then only has to fill in the status
  // text, which rebuild() leaves alone.
  rebuild();
  follow();
}

// An entry whose direction is neither '<' nor '>' passes both direction boxes, so errors stay
// visible with Incoming and Outgoing unticked. One hit in address, arguments or peer is enough:
// "MUTE" finds /brv/input/1/mute, as case counts for the peer alone.
bool OscMonitor::passes(const OscServer::LogEntry& e) const {
  if (e.dir == '<' && !incoming_->isChecked()) return false;
  if (e.dir == '>' && !outgoing_->isChecked()) return false;
  if (e.meter && !meters_->isChecked()) return false;
  const QString f = filter_->text().trimmed();
  if (f.isEmpty()) return true;
  return e.address.contains(f, Qt::CaseInsensitive) || e.args.contains(f, Qt::CaseInsensitive) ||
         e.peer.contains(f, Qt::CaseSensitive);
}

void OscMonitor::addRow(const OscServer::LogEntry& e) {
  const QColor kind(e.dir == '<' ? "#0B6E0B" : e.dir == '>' ? "#0050A0" : "#B3261E");
  // An error row is red all through; in other rows just the direction cell is coloured.
  const QColor other = e.dir == '!' ? kind : QColor("#000");
  const int row = table_->rowCount();
  table_->insertRow(row);
  const QString cells[] = {QDateTime::fromMSecsSinceEpoch(e.time).toString("HH:mm:ss.zzz"),
                           e.dir == '<' ? "IN" : e.dir == '>' ? "OUT" : "ERR",
                           e.peer,
                           e.address,
                           e.types,
                           e.args};
  for (int c = 0; c < 6; ++c) {
    auto* item = new QTableWidgetItem(cells[c]);
    item->setForeground(c == 1 ? kind : other);
    if (c == 5) item->setToolTip(cells[c]);
    table_->setItem(row, c, item);
  }
}

void OscMonitor::rebuild() {
  table_->setRowCount(0);
  OscServer* s = server();
  // Stored even when null, so that a server started later differs from it and follow() loads its
  // log.
  shown_ = s;
  if (!s) return;
  const auto& log = s->log;
  const std::size_t count = std::min<std::size_t>(kMaxRows, log.size());
  // The row limit is applied before the filters: with 1500 entries the loop starts at index 500,
  // and fewer than 1000 rows may result.
  for (std::size_t k = log.size() - count; k < log.size(); ++k)
    if (passes(log[k])) addRow(log[k]);
  lastSeen_ = s->logSeq;
  table_->scrollToBottom();
}

void OscMonitor::follow() {
  OscServer* s = server();
  if (!s) return;
  // Set before the pause check, so the status line keeps moving while the table stands still.
  status_->setText(s->status());
  if (pause_->isChecked()) return;
  if (s != shown_) {  // a server started since: its log from the start
    rebuild();
    return;
  }
  if (s->logSeq == lastSeen_) return;
  QScrollBar* bar = table_->verticalScrollBar();
  // Must be measured before rows are added, since they raise the maximum. A reader who has
  // scrolled up is then left in place instead of being pulled to the end.
  const bool atBottom = bar->value() >= bar->maximum() - 2;
  table_->setUpdatesEnabled(false);
  const auto& log = s->log;
  // Finds the first entry with a seq above lastSeen_, which needs the log in ascending seq order.
  // With lastSeen_ 40 and entries 38 to 43, rows are added from 41 on.
  auto it = std::upper_bound(log.begin(), log.end(), lastSeen_,
                             [](std::uint64_t seq, const OscServer::LogEntry& e) { return seq < e.seq; });
  for (; it != log.end(); ++it)
    if (passes(*it)) addRow(*it);
  lastSeen_ = s->logSeq;
  if (table_->rowCount() > kMaxRows) {
    // Drops the oldest rows from the top: of 1030 rows the first 30 go.
    table_->model()->removeRows(0, table_->rowCount() - kMaxRows);
  }
  table_->setUpdatesEnabled(true);
  if (atBottom) table_->scrollToBottom();
}

// A line that cannot be sent comes back as an exception, whose text goes to the red label; the
// next success clears it. The typed line stays in the field either way, ready to be corrected or
// repeated.
void OscMonitor::send() {
  OscServer* s = server();
  if (!s) return;
  try {
    s->sendCommand(sendLine_->text().toStdString());
    error_->clear();
  } catch (const std::exception& e) {
    error_->setText(QString::fromUtf8(e.what()));
  }
}

}  // namespace

void openOscMonitor() {
  if (gMonitor) {
    gMonitor->raise();
    gMonitor->activateWindow();
    return;
  }
  gMonitor = new OscMonitor(MainWindow::instance());
  gMonitor->show();
}

QWidget* oscMonitorWindow() { return gMonitor.data(); }

}  // namespace brv
