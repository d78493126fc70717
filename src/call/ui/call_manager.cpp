/*
 * Builds the window that shows each VideoCall input as a coloured panel and a link row, above a
 * chat with the guests. It polls: one timer refreshes panels and header every second, a faster one
 * the chat. Each refresh of panels or rows compares the inputs' keys with the widgets at hand,
 * rebuilds them only when the set differs, then writes the current values into them. Frame and
 * packet rates come from counter differences between two refreshes, kept outside the window.
 * openCallManager reuses a window that still exists.
 */
#include "call/ui/call_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <set>

#include "app/store.h"
#include "call/call_api.h"
#include "call/call_service.h"
#include "call/client_target.h"
#include "engine/catalog_slots.h"
#include "state/input_state.h"
#include "ui/kit/button.h"
#include "ui/kit/toast.h"
#include "ui/main_window.h"

namespace brv::call {

namespace {

// The counters seen at the last refresh of a connected input and the rates worked out from them.
// lastMs stays 0 until a first refresh has stored a baseline, so no rate is computed from the
// totals of a call that was already running.
struct PanelRate {
  std::uint64_t lastFrames = 0;
  std::uint64_t lastAudioPackets = 0;
  std::uint64_t lastDamaged = 0;
  std::int64_t lastMs = 0;
  double fps = 0;
  double audioRate = 0;
  bool damageRising = false;
};

// Outlives the window: when it is reopened during the same call, the first rate is the average
// over the time it was closed, so 1800 frames in 60 s show as 30 fps.
std::map<std::string, PanelRate>& panelRates() {
  static std::map<std::string, PanelRate> rates;
  return rates;
}

QPointer<CallManagerWindow>& openWindow() {
  static QPointer<CallManagerWindow> w;
  return w;
}

// True also means source.call is set; refreshHeader relies on that when it reads connectId for an
// outgoing call.
bool callsOut(const InputState& input) {
  return input.source.call && input.source.call->tab == "Connect to Call";
}

// The pointers lead into the store's own input list: use them within one refresh and fetch them
// anew for the next, as a change of the list can leave them dangling.
std::vector<const InputState*> callInputs() {
  std::vector<const InputState*> out;
  for (const InputState& input : std::as_const(Store::get().production.inputs))
    if (input.type == "VideoCall") out.push_back(&input);
  return out;
}

// An empty slot gives an empty string, which callers read as nothing to report: no Call ID, no
// server problem or no status.
template <typename Slot, typename... A>
std::string slotText(Slot& slot, A&&... args) {
  return slot ? slot(std::forward<A>(args)...) : std::string();
}

QString esc(const QString& s) { return s.toHtmlEscaped(); }

}  // namespace

// One mode for all panels, handed out by reference so a click can advance it: 0 shows the password
// or the called address, 1 the input's number and title, 2 neither. The new label appears with the
// next refresh.
int& callManagerLabelMode() {
  static int mode = 0;
  return mode;
}

CallManagerWindow* CallManagerWindow::current() { return openWindow().data(); }

CallManagerWindow::CallManagerWindow(QWidget* parent)
    : Window(QStringLiteral("Call Manager"), 900, 560, parent, true) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setFixedHeight(122);
  strip_ = new QWidget;
  stripLayout_ = new QHBoxLayout(strip_);
  stripLayout_->setContentsMargins(0, 0, 0, 0);
  stripLayout_->setSpacing(8);
  scroll->setWidget(strip_);
  bodyLayout->addWidget(scroll);

  empty = new QLabel(
      QStringLiteral("No Brivane Call inputs. Add Input ▸ Video Call, then send the guest link."));
  empty->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  bodyLayout->addWidget(empty);

  header = new QLabel;
  header->setStyleSheet(QStringLiteral("color:#D8DADD;font-size:14px;"));
  header->setWordWrap(true);
  header->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bodyLayout->addWidget(header);

  auto* rows = new QWidget;
  rowsLayout_ = new QVBoxLayout(rows);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(4);
  bodyLayout->addWidget(rows);
  showPasswords = new QCheckBox(QStringLiteral("Show"));
  showPasswords->setToolTip(QStringLiteral("Show the inputs' passwords"));
  showPasswords->setStyleSheet(QStringLiteral("color:#D8DADD;"));
  bodyLayout->addWidget(showPasswords, 0, Qt::AlignRight);
  connect(showPasswords, &QCheckBox::toggled, this, [this] {
    refreshPanels();
    refreshHeader();
  });

  chat = new QListWidget;
  chat->setWordWrap(true);
  chat->setStyleSheet(QStringLiteral(
      "QListWidget{background:#0A0F14;color:#D8DADD;border:1px solid #3E4854;font-size:13px;} "
      "QListWidget::item{padding:3px 6px;}"));
  bodyLayout->addWidget(chat, 1);

  auto* entryRow = new QHBoxLayout;
  entryRow->setSpacing(6);
  entry = new QLineEdit;
  entry->setPlaceholderText(QStringLiteral("Message to all guests…"));
  auto* sendButton = new Btn(QStringLiteral("Send"));
  auto* clearButton = new Btn(QStringLiteral("Clear"));
  entryRow->addWidget(entry, 1);
  entryRow->addWidget(sendButton);
  entryRow->addWidget(clearButton);
  bodyLayout->addLayout(entryRow);
  connect(sendButton, &QPushButton::clicked, this, [this] { send(); });
  connect(entry, &QLineEdit::returnPressed, this, [this] { send(); });
  connect(clearButton, &QPushButton::clicked, this, [this] {
    clearChat();
    refreshChat();
  });

  Btn* close = addFooterButton(QStringLiteral("Close"), true);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  footerLayout->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);

  // Both timers are children of the window and stop when it is deleted. The chat can be polled
  // more often because refreshChat returns at once while its version is unchanged.
  auto* slow = new QTimer(this);
  slow->setInterval(1000);
  connect(slow, &QTimer::timeout, this, [this] {
    refreshPanels();
    refreshHeader();
  });
  slow->start();
  auto* fast = new QTimer(this);
  fast->setInterval(300);
  connect(fast, &QTimer::timeout, this, [this] { refreshChat(); });
  fast->start();
}

void CallManagerWindow::send() {
  const QString text = entry->text();
  if (text.trimmed().isEmpty()) return;
  // The text goes out untrimmed; only blank input is turned away. refreshChat colours the
  // producer's lines by this exact name, so both strings must change together.
  sendChat(text, QStringLiteral("Producer"));
  entry->clear();
  refreshChat();
}

void CallManagerWindow::refreshPanels() {
  std::map<std::string, CallInfo> infos;
  for (CallInfo& info : callInfos()) infos[info.key] = std::move(info);
  const std::vector<const InputState*> inputs = callInputs();
  empty->setVisible(inputs.empty());
  if (inputs.empty() && panels.empty()) return;
  // Equal counts are not enough: with inputs A and B and panels A and C the sizes match, but B has
  // no panel, so the strip is rebuilt.
  bool same = inputs.size() == panels.size();
  for (const InputState* input : inputs) same = same && panels.count(input->key);
  if (!same) {
    // Deleting a layout item does not delete its widget, so the panels are released here on their
    // own and the items, the trailing stretch included, by the loop below.
    for (auto& [key, panel] : panels) panel->deleteLater();
    panels.clear();
    while (QLayoutItem* item = stripLayout_->takeAt(0)) delete item;
    for (const InputState* input : inputs) {
      auto* panel = new CallPanel(strip_);
      panel->setFixedSize(220, 92);
      panel->setWordWrap(true);
      panel->setMargin(8);
      panel->setCursor(Qt::PointingHandCursor);
      panel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      panel->onClick = [] { callManagerLabelMode() = (callManagerLabelMode() + 1) % 3; };
      stripLayout_->addWidget(panel);
      panels[input->key] = panel;
    }
    stripLayout_->addStretch();
  }
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  // Why no guest can join, once the call server failed to start.
  const QString problem = QString::fromStdString(slotText(Catalog::callServerProblem()));
  for (const InputState* input : inputs) {
    const auto found = infos.find(input->key);
    const CallInfo* info = found == infos.end() ? nullptr : &found->second;
    const bool connected = info && info->connected;
    const bool out = callsOut(*input);
    const std::string connectId = input->source.call ? input->source.call->connectId : "";
    // An input that takes guests waits for none while the server is down.
    const bool down = !connected && !out && !problem.isEmpty();
    // The first match wins: a connected guest's name, then the address called, then the server
    // problem, and waiting only when none applies.
    QString title =
        connected ? info->name
        : out     ? QStringLiteral("Calling Brivane %1").arg(QString::fromStdString(connectId))
        : down    ? QStringLiteral("No guest can join")
                  : QStringLiteral("Waiting for guest");
    QString second;
    switch (callManagerLabelMode()) {
      case 0:
        if (out)
          second = (isCallId(connectId) ? QStringLiteral("Call ID ") : QStringLiteral("Address ")) +
                   QString::fromStdString(connectId);
        else
          second = QStringLiteral("Password ") +
                   (showPasswords->isChecked()
                        ? QString::fromStdString(input->source.call ? input->source.call->password : "")
                        : QStringLiteral("••••••"));
        break;
      case 1:
        second = QStringLiteral("Input %1 %2").arg(input->number).arg(QString::fromStdString(input->title));
        break;
      default:
        break;
    }
    QString third, background = QStringLiteral("#8B0000");
    QString tip = QStringLiteral(
        "Green: audio and video arriving · Amber: dropped frames or a stalled stream · Red: "
        "not connected. Click to change the label.");
    if (down) {
      third = QStringLiteral("The call server is not running: ") + problem;
      tip = QStringLiteral(
          "No guest can join until the call server runs: choose another Call "
          "Port (Settings ▸ Web Controller) or end the program that holds "
          "this one.");
    }
    if (!connected) {
      panelRates().erase(input->key);
    } else {
      PanelRate& rate = panelRates()[input->key];
      if (rate.lastMs != 0) {
        // The floor of 0.2 s covers a refresh that follows closely on another, as after a click on
        // Show: 2 frames in 10 ms count as 10 fps, not 200. It also keeps the divisor positive if
        // the wall clock steps back.
        const double seconds = std::max(0.2, (now - rate.lastMs) / 1000.0);
        // A new call that took over the input starts its counters again.
        rate.fps = info->framesDecoded >= rate.lastFrames
                       ? (info->framesDecoded - rate.lastFrames) / seconds : 0;
        // The last counts are unsigned: after 900, a restart at 12 would make the difference wrap
        // to a huge number, so a lower count gives 0.
        rate.audioRate = info->audioPackets >= rate.lastAudioPackets
                             ? (info->audioPackets - rate.lastAudioPackets) / seconds : 0;
        // Compares with the last refresh, not with the call's start: going from 3 to 4 damaged
        // frames turns the panel amber, and staying at 4 lets it turn green again.
        rate.damageRising = info->damagedFrames > rate.lastDamaged;
      }
      rate.lastFrames = info->framesDecoded;
      rate.lastAudioPackets = info->audioPackets;
      rate.lastDamaged = info->damagedFrames;
      rate.lastMs = now;
      // Peak to dBFS: 0.5 gives about -6. Zero has no finite logarithm, so silence is shown as
      // -99.
      const double level = info->audioPeak > 0 ? 20 * std::log10(info->audioPeak) : -99;
      // Beside the pictures that come in, the return pictures a second that
      // go out, with why fewer than the call's rate in the tool tip.
      third = QStringLiteral("%1x%2  %3 fps · return %6\naudio %4 pkt/s  %5 dBFS")
                  .arg(input->width)
                  .arg(input->height)
                  .arg(rate.fps, 0, 'f', 0)
                  .arg(rate.audioRate, 0, 'f', 0)
                  .arg(level, 0, 'f', 0)
                  .arg(info->sentFps, 0, 'f', 0);
      if (!info->rateNote.empty())
        tip += QStringLiteral("\nReturn picture: ") + QString::fromStdString(info->rateNote);
      // Green needs all three: 30 fps with 50 packets a second and no new damage passes, while 30
      // fps without sound is amber. The first refresh of a call is amber too, as both rates are
      // still 0.
      background = rate.fps > 5 && rate.audioRate > 10 && !rate.damageRising
                       ? QStringLiteral("#1F6B2E") : QStringLiteral("#8A6A00");
    }
    // A guest's name may hold markup, so each part is escaped, and newlines become break tags only
    // afterwards, or the tags would show as text. Passing the three parts in one arg() call keeps
    // a "%2" inside a name from being taken as a placeholder.
    const QString text = QStringLiteral("<b>%1</b>%2<br><span style='font-size:11px'>%3</span>")
                             .arg(esc(title), second.isEmpty() ? QString() : "<br>" + esc(second),
                                  esc(third).replace('\n', QStringLiteral("<br>")));
    CallPanel* panel = panels[input->key];
    if (panel->text() != text) panel->setText(text);
    if (panel->toolTip() != tip) panel->setToolTip(tip);
    panel->setStyleSheet(
        QStringLiteral("background:%1;color:#fff;border:1px solid #3E4854;").arg(background));
  }
}

void CallManagerWindow::refreshHeader() {
  const std::vector<const InputState*> inputs = callInputs();
  const QString id = groupedCallId(QString::fromStdString(slotText(Catalog::callId())));
  const QString status = QString::fromStdString(slotText(Catalog::callCloudStatus()));
  const QString colour = status == "online" ? QStringLiteral("#39C46A") : QStringLiteral("#E0A030");
  CallService* service = CallService::instance();
  const QString server = service ? service->callServerUrl() : QString();
  const QString direct = callDirectAddress();
  // Why the call server does not run, once it failed to start.
  const QString problem = QString::fromStdString(slotText(Catalog::callServerProblem()));
  const QString notRunning =
      problem.isEmpty() ? QString()
                        : QStringLiteral("the call server is not running: %1").arg(problem);
  const QString directShown = direct.isEmpty() && !notRunning.isEmpty() ? notRunning : direct;
  // With a Call ID the header shows it and its status; without one, the direct address, or the
  // reason when the server failed to start and there is no address.
  if (!id.isEmpty())
    header->setText(
        QStringLiteral("Your Call ID: <b>%1</b> &nbsp; <span style='color:%2'>%3</span><br><span "
                       "style='font-size:12px;color:#AEB4BA'>Send a guest the link of an input "
                       "below, or the guest opens %4 and enters this Call ID and the input's "
                       "password. Direct calls (no server): %5</span>")
            .arg(id, colour, esc(status), esc(server), esc(directShown)));
  else
    header->setText(
        notRunning.isEmpty() || !direct.isEmpty()
            ? QStringLiteral(
                  "Direct calls: <b>%1</b><br><span style='font-size:12px;color:#AEB4BA'>Send "
                  "a guest the link of an input below; another Brivane enters this address "
                  "under Connect to Call. Over the internet: forward TCP and UDP port %2 to "
                  "this computer and set its Public Address (Settings ▸ Web "
                  "Controller).</span>")
                  .arg(esc(direct))
                  .arg(Store::get().settings.web.callPort)
            : QStringLiteral(
                  "Direct calls: <b style='color:#E0A030'>%1</b><br><span "
                  "style='font-size:12px;color:#AEB4BA'>No guest can join until it runs: choose "
                  "another Call Port (Settings ▸ Web Controller) or end the program that holds "
                  "this one.</span>")
                  .arg(esc(notRunning)));
  header->setVisible(!inputs.empty());

  bool same = inputs.size() == linkRows.size();
  for (const InputState* input : inputs) same = same && linkRows.count(input->key);
  if (!same) {
    // The row layouts do not own their widgets, so the four of each row are released one by one;
    // deleting the taken items removes just the layouts.
    for (auto& [key, row] : linkRows) {
      row.label->deleteLater();
      row.link->deleteLater();
      row.copy->deleteLater();
      row.open->deleteLater();
    }
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) delete item;
    linkRows.clear();
    for (const InputState* input : inputs) {
      auto* layout = new QHBoxLayout;
      layout->setSpacing(6);
      auto* label = new QLabel;
      label->setFixedWidth(230);
      label->setStyleSheet(QStringLiteral("color:#D8DADD;"));
      auto* link = new QLineEdit;
      link->setReadOnly(true);
      auto* copy = new Btn(QStringLiteral("Copy"));
      auto* open = new Btn(QStringLiteral("Open"));
      layout->addWidget(label);
      layout->addWidget(link, 1);
      layout->addWidget(copy);
      layout->addWidget(open);
      rowsLayout_->addLayout(layout);
      // The field holds the whole link; what it shows is masked.
      connect(copy, &QPushButton::clicked, link, [link] {
        // Reads the property and not the field's text, which may be masked. Text that does not
        // start with http, such as an outgoing call's status, is ignored.
        const QString full = link->property("fullLink").toString();
        if (!full.startsWith(QStringLiteral("http"))) return;
        QApplication::clipboard()->setText(full);
        showToast(QStringLiteral("Guest link copied"), 2500);
      });
      // `link` is also the context object: the connection ends when the field is deleted, so the
      // captured pointer is not used after that.
      connect(open, &QPushButton::clicked, link, [link] {
        const QString full = link->property("fullLink").toString();
        if (full.startsWith(QStringLiteral("http"))) QDesktopServices::openUrl(QUrl(full));
      });
      linkRows[input->key] = {label, link, copy, open};
    }
  }
  for (const InputState* input : inputs) {
    const LinkRow& row = linkRows[input->key];
    const bool out = callsOut(*input);
    row.label->setText(QStringLiteral("%1 %2%3")
                           .arg(input->number)
                           .arg(QString::fromStdString(input->title),
                                out ? QStringLiteral(" (calls out)") : QString()));
    row.copy->setVisible(!out);
    row.open->setVisible(!out);
    QString full, shown;
    if (out) {
      std::string status = slotText(Catalog::callClientStatus(), input->key);
      if (status.empty()) status = "not connected";
      full = shown = QStringLiteral("Calls Brivane %1 — %2")
                         .arg(QString::fromStdString(input->source.call->connectId),
                              QString::fromStdString(status));
    } else {
      const std::string password = input->source.call ? input->source.call->password : "";
      full = QString::fromStdString(slotText(Catalog::callLink(), password));
      // Masking changes this copy alone. It cuts right after "pw=" and adds six dots whatever the
      // password's length, so the length does not show either.
      shown = full;
      // The password rides after "pw="; the field shows dots instead.
      if (const qsizetype at = shown.indexOf(QStringLiteral("pw=")); at >= 0 && !showPasswords->isChecked())
        shown = shown.left(at + 3) + QStringLiteral("••••••");
    }
    if (shown.isEmpty())
      shown = notRunning.isEmpty() ? QStringLiteral("(the call server is not running yet)")
                                   : "(" + notRunning + ")";
    // Copy and Open act on a guest link only; without one they say why.
    const bool link = full.startsWith(QStringLiteral("http"));
    const QString why =
        link ? QString()
             : QStringLiteral("No guest link: ") +
                   (notRunning.isEmpty() ? QStringLiteral("the call server is not running yet")
                                         : notRunning);
    for (QWidget* button : {row.copy, row.open}) {
      button->setEnabled(link);
      button->setToolTip(why);
    }
    // Set on each pass, outside the test below: while masked, a new password changes the link but
    // not the text shown, and Copy would otherwise hand out the old one.
    row.link->setProperty("fullLink", full);
    // setText drops the user's selection and moves the cursor, so it runs on a change only;
    // position 0 then shows the start of a long link.
    if (row.link->text() != shown) {
      row.link->setText(shown);
      row.link->setCursorPosition(0);
    }
  }
}

void CallManagerWindow::refreshChat() {
  // Read before the lines: a line that comes in between is drawn now and once more at the next
  // poll, where the other order could miss it.
  const std::uint64_t version = chatVersion();
  if (version == lastChatVersion_) return;
  lastChatVersion_ = version;
  QScrollBar* bar = chat->verticalScrollBar();
  // Taken before clear(), which resets the bar. With a maximum of 500, a value of 496 or more
  // follows new lines to the end; at 480 the reader stays at that position.
  const bool atEnd = bar->value() >= bar->maximum() - 4;
  const int kept = bar->value();
  chat->clear();
  for (const ChatLine& line : chatLines()) {
    const QString time = QDateTime::fromMSecsSinceEpoch(line.timeMs).toString(QStringLiteral("HH:mm"));
    auto* item = new QListWidgetItem;
    if (line.system) {
      item->setText(QStringLiteral("%1  — %2").arg(time, line.text));
      item->setForeground(QColor(QStringLiteral("#8A939C")));
      QFont font = item->font();
      font.setItalic(true);
      item->setFont(font);
    } else {
      item->setText(QStringLiteral("%1  %2: %3").arg(time, line.from, line.text));
      if (line.from == QStringLiteral("Producer")) item->setForeground(QColor(QStringLiteral("#7FB8FF")));
    }
    chat->addItem(item);
  }
  if (atEnd) chat->scrollToBottom();
  else bar->setValue(kept);
}

void openCallManager() {
  if (CallManagerWindow* w = openWindow()) {
    w->raise();
    w->activateWindow();
    return;
  }
  auto* w = new CallManagerWindow(MainWindow::instance());
  openWindow() = w;
  // Filled before it is shown; otherwise it would stand empty until the timers first fire, up to a
  // second later.
  w->refreshPanels();
  w->refreshHeader();
  w->refreshChat();
  w->show();
}

}  // namespace brv::call
