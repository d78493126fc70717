// The Zoom Manager: the meeting's state, its participants with the inputs
// that show them, its chat, and the buttons that drive the meeting. It
// redraws only when the service's revision or the production moved.
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "app/store.h"
#include "engine/engine.h"
#include "meetings/kit/ui/windows.h"
#include "meetings/zoom/service.h"
#include "meetings/zoom/ui/zoom_windows.h"
#include "meetings/zoom/zoom.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/tree_refill.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::zoom {

namespace {

// Builds the window that drives a running meeting and keeps it current by polling. buildManager
// lays out the widgets, wires the buttons to the service's free functions and gives one redraw
// closure to a ChangePoll, which fills everything again from status(), participants() and chat().
// The meeting buttons don't touch the labels or the tree themselves, so their effect shows once
// the poll sees a change. The pointer here is the shared state: openManager hands it to showOnce,
// managerWindow returns it, and as a QPointer it turns null by itself when the window is
// destroyed.
QPointer<Window> g_manager;

// Decides both the label of the Connect button and what a click on it does, so the two follow one
// rule. Reconnecting counts as active, so the button then offers to leave. An unknown or empty
// state counts as inactive.
bool active(const std::string& state) {
  return state == "connected" || state == "joining" || state == "reconnecting";
}

// Copies the "meeting" block from the first Zoom input, so that the new input belongs to the same
// meeting. With no Zoom input yet, the key is left out instead of being stored as null.
void addAsNewInput(const std::string& participant) {
  const std::vector<std::string> keys = zoomInputKeys();
  nlohmann::json params = nlohmann::json::object();
  if (!keys.empty()) {
    const nlohmann::json first = paramsOf(keys.front());
    if (first.contains("meeting")) params["meeting"] = first["meeting"];
  }
  // The participant is stored by name, not by id, which is why names have to be unique in the
  // meeting.
  params["participant"] = participant;
  InputSource source;
  source.params = params;
  // Without a running service nothing is added.
  if (Service* s = service()) s->engine_.inputList().add("Zoom", source, participant);
}

Window* buildManager() {
  auto* window = new Window("Zoom Manager", 860, 600, MainWindow::instance(), true);
  window->setSizeGripEnabled(true);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  auto* statusLabel = new QLabel;
  statusLabel->setWordWrap(true);
  statusLabel->setTextFormat(Qt::RichText);
  statusLabel->setStyleSheet("color:#D8DADD;font-size:14px;");
  top->addWidget(statusLabel, 1);
  auto* plugin = new Btn("Zoom Plugin");
  auto* setup = new Btn("Zoom Setup");
  auto* connect = new Btn("Connect");
  auto* mute = new Btn("Mute Self");
  auto* permission = new Btn("Request Permission");
  for (Btn* b : {plugin, setup, connect, mute, permission}) top->addWidget(b);
  window->bodyLayout->addLayout(top);
  auto* banner = new QLabel;
  banner->setWordWrap(true);
  banner->setTextFormat(Qt::RichText);
  banner->setStyleSheet(
      "background:#5A3E00;color:#FFE7B0;border:1px solid #B07A00;padding:8px 10px;font-size:13px;");
  banner->hide();
  window->bodyLayout->addWidget(banner);
  auto* tree = new QTreeWidget;
  tree->setColumnCount(5);
  tree->setHeaderLabels({"Participant", "Camera", "Audio", "Share", "Inputs"});
  tree->setRootIsDecorated(false);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree->setStyleSheet(
      "QTreeWidget{background:#0A0F14;color:#D8DADD;border:1px solid #3E4854;font-size:13px;} "
      "QHeaderView::section{background:#1B232C;color:#AEB4BA;border:none;padding:4px;}");
  window->bodyLayout->addWidget(tree, 3);
  auto* hint = new QLabel(
      "Right-click a participant to add them as a new input or show them on a Zoom input. Every "
      "participant needs a unique name.");
  hint->setStyleSheet("color:#AEB4BA;font-size:12px;");
  window->bodyLayout->addWidget(hint);
  auto* chatList = new QListWidget;
  chatList->setWordWrap(true);
  chatList->setStyleSheet(
      "QListWidget{background:#0A0F14;color:#D8DADD;border:1px solid #3E4854;font-size:13px;} "
      "QListWidget::item{padding:3px 6px;}");
  window->bodyLayout->addWidget(chatList, 2);
  auto* chatRow = new QHBoxLayout;
  chatRow->setSpacing(6);
  auto* edit = new QLineEdit;
  edit->setPlaceholderText("Message to everyone in the meeting\u2026");
  chatRow->addWidget(edit, 1);
  auto* send = new Btn("Send");
  chatRow->addWidget(send);
  window->bodyLayout->addLayout(chatRow);
  Btn* close = window->addFooterButton("Close", true);
  QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);

  QObject::connect(plugin, &QPushButton::clicked, [] { openPluginInstaller(); });
  QObject::connect(setup, &QPushButton::clicked, [] { openSetup(""); });
  // The state is read at the moment of the click, not taken from the label, which can lag behind
  // by one poll.
  QObject::connect(connect, &QPushButton::clicked, [] {
    if (active(status().state))
      leaveMeeting();
    else
      connectMeeting();
  });
  QObject::connect(mute, &QPushButton::clicked, [] { muteSelf(!status().mutedSelf); });
  QObject::connect(permission, &QPushButton::clicked, [] { requestPermission(); });
  // Shared by the Send button and the Return key. The field is cleared straight after the call,
  // without waiting for an outcome.
  auto sendChatLine = [edit] {
    sendChat(edit->text().toStdString());
    edit->clear();
  };
  QObject::connect(send, &QPushButton::clicked, window, sendChatLine);
  QObject::connect(edit, &QLineEdit::returnPressed, window, sendChatLine);
  QObject::connect(tree, &QWidget::customContextMenuRequested, window, [tree](const QPoint& at) {
    // The position is in viewport coordinates, which itemAt expects and which is why the viewport
    // maps it to the screen below. A click under the last row finds no item and opens no menu.
    QTreeWidgetItem* item = tree->itemAt(at);
    if (!item) return;
    // The name is copied before the menu runs, because a redraw deletes every tree item and the
    // item pointer must not be used afterwards.
    const std::string name = item->text(0).toStdString();
    QMenu menu;
    QAction* add = menu.addAction("Add as New Input");
    QMenu* show = menu.addMenu("Show on Input");
    // Leads from each menu action back to its input key. A null result from the menu is neither
    // the add action nor in this map, so nothing happens.
    std::map<QAction*, std::string> targets;
    for (const std::string& key : zoomInputKeys())
      if (const InputState* input = std::as_const(Store::get()).input(key))
        targets[show->addAction(
            QString("%1 %2").arg(input->number).arg(QString::fromStdString(input->title)))] = key;
    QAction* chosen = runMenu(menu, tree->viewport()->mapToGlobal(at));
    if (chosen == add)
      addAsNewInput(name);
    else if (targets.count(chosen))
      selectParticipant(targets[chosen], name);
  });

  // The number of chat lines already listed. It is held through a shared pointer because redraw
  // captures by value and may be copied: the copies then share one count, and the const closure
  // can still write it.
  auto chatCount = std::make_shared<std::size_t>(0);
  // Runs when the poll key changes. The key shifts the store's count by 20 bits before the XOR, so
  // that steps in both counters don't cancel out: going from 2 and 2 to 3 and 3 would give 0 both
  // times without the shift.
  auto redraw = [=] {
    const Status s = status();
    // The label renders rich text, so the status text and the topic are escaped, or a "<" in them
    // would be read as markup.
    QString text = "<b>" + QString::fromStdString(s.text).toHtmlEscaped() + "</b>";
    if (!s.meeting.empty())
      text += "  \u00B7  " +
              (s.topic.empty() ? QString()
                               : QString::fromStdString(s.topic).toHtmlEscaped() + " \u00B7 ") +
              "Meeting " + QString::fromStdString(s.meeting);
    if (s.sim) text += "  \u00B7  <span style='color:#E0A030'>simulated</span>";
    statusLabel->setText(text);
    connect->setText(active(s.state) ? "Leave Meeting" : "Connect");
    mute->setText(s.mutedSelf ? "Unmute Self" : "Mute Self");
    mute->setEnabled(s.state == "connected");
    permission->setEnabled(s.state == "connected" && !s.permission && !s.host);
    // Unlike the button above, the banner does not look at whether Brivane is the host.
    const bool showBanner = s.state == "connected" && !s.permission;
    banner->setVisible(showBanner);
    if (showBanner) banner->setText(permissionHelp(s, setupOf("").capture));
    // Collects input numbers by participant id. If inputs 1 and 3 both show id 7, that
    // participant's row reads "1, 3".
    std::map<std::uint32_t, QStringList> shown;
    for (const std::string& key : zoomInputKeys()) {
      const Participant p = participantOf(key);
      // Id 0 stands for an input that shows nobody. A key the store no longer knows is skipped
      // too.
      if (const InputState* input = std::as_const(Store::get()).input(key); p.id != 0 && input)
        shown[p.id] << QString::number(input->number);
    }
    // Has to exist before the tree is cleared, and done() has to follow the last row.
    TreeRefill refill(tree);
    tree->clear();
    for (const Participant& p : participants()) {
      auto* item = new QTreeWidgetItem(tree);
      item->setData(0, Qt::UserRole, QString::number(p.id));
      item->setText(0, QString::fromStdString(p.name));
      item->setToolTip(0, QString::fromStdString(p.name) + (p.me ? " (Brivane)" : "") +
                              (p.host     ? " \u00B7 host"
                               : p.cohost ? " \u00B7 co-host"
                                          : ""));
      item->setText(1, p.video ? "On" : "Off");
      // Muted is tested first, so it wins when a participant is flagged as talking as well.
      item->setText(2, p.muted ? "Muted" : p.talking ? "Speaking" : "On");
      item->setText(3, p.share ? "Sharing" : "");
      // The lookup creates an empty list for a participant on no input, which leaves the cell
      // blank.
      item->setText(4, shown[p.id].join(", "));
      if (p.me || p.talking)
        for (int c = 0; c < 5; ++c) item->setForeground(c, QColor(p.me ? "#7FA7D9" : "#39C46A"));
    }
    refill.done();
    const std::vector<ChatLine> lines = chat();
    // Fewer lines than listed means the chat started over, so the list does too. Otherwise only
    // the tail is appended: with 3 listed and 5 present, the loop adds indexes 3 and 4.
    if (lines.size() < *chatCount) {
      chatList->clear();
      *chatCount = 0;
    }
    for (std::size_t i = *chatCount; i < lines.size(); ++i) {
      const ChatLine& line = lines[i];
      const QString time = QDateTime::fromMSecsSinceEpoch(line.ms).toString("HH:mm");
      auto* item = new QListWidgetItem(chatList);
      // A line without a sender is a notice: it gets no name and is greyed.
      if (line.from.empty()) {
        item->setText(time + "  " + QString::fromStdString(line.text));
        item->setForeground(QColor("#AEB4BA"));
      } else {
        item->setText(time + "  " + QString::fromStdString(line.from) +
                      (line.isPrivate ? " (private)" : "") + ": " +
                      QString::fromStdString(line.text));
        if (line.mine) item->setForeground(QColor("#7FA7D9"));
      }
    }
    // Compared before the count is updated, since afterwards the two are equal. A redraw without
    // new lines leaves the scroll position alone.
    if (lines.size() > *chatCount) chatList->scrollToBottom();
    *chatCount = lines.size();
  };
  // Redrawn only when the service or the production moved.
  new meet::ChangePoll(
      window, 300, [] { return QString::number(version() ^ (Store::get().changeCount() << 20)); },
      redraw);
  return window;
}

}  // namespace

void openManager() {
  meet::showOnce<Window>(g_manager, [] { return buildManager(); });
}

// Null while no manager window exists.
QWidget* managerWindow() { return g_manager; }

}  // namespace brv::zoom
