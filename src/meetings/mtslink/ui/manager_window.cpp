// The MTS Link Manager: the meeting's state and participants, connect,
// leave, mute, and participants made into inputs.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <map>

#include "app/store.h"
#include "engine/inputs/input_list.h"
#include "meetings/kit/ui/manager_frame.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/service.h"
#include "meetings/mtslink/ui/mtslink_ui.h"
#include "meetings/mtslink/ui/ui_inputs.h"
#include "state/input_state.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/tree_refill.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::mtslink {
namespace {

// The QPointer turns null by itself when the window is deleted, so managerWindow() answers null
// after a close and openManagerWindow() builds a new one.
QPointer<Window>& managerSlot() {
  static QPointer<Window> slot;
  return slot;
}

// Copies only the "meeting" value of the first MTS Link input, so the new input belongs to the
// same meeting; the other parameters of that input are not taken over. With no input yet, just the
// participant is set.
void addAsInput(const std::string& name) {
  nlohmann::json params = nlohmann::json::object();
  const std::vector<std::string> keys = inputKeys();
  if (!keys.empty()) {
    const nlohmann::json first = paramsOf(keys.front());
    if (first.contains("meeting")) params["meeting"] = first["meeting"];
  }
  params["participant"] = name;
  InputSource source;
  source.params = params;
  // The list is null until registerUi has run; then nothing is added.
  if (InputList* list = uiInputs()) list->add("MtsLink", source, name);
}

// `at` is in viewport coordinates, which is what itemAt expects and why the menu position is
// mapped through the viewport. A click below the last row finds no item and opens no menu.
void participantMenu(QTreeWidget* tree, const QPoint& at) {
  QTreeWidgetItem* item = tree->itemAt(at);
  if (!item) return;
  // Copied before the menu runs, since a refill of the tree deletes its items; nothing after the
  // menu touches `item`.
  const std::string name = item->text(0).toStdString();
  QMenu menu;
  QAction* add = menu.addAction(QStringLiteral("Add as New Input"));
  QMenu* show = menu.addMenu(QStringLiteral("Show on Input"));
  // Leads from the chosen action back to the input key, as the action's text holds only number and
  // title.
  std::map<QAction*, std::string> targets;
  std::vector<std::string> keys = inputKeys();
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys)
    if (const InputState* in = std::as_const(Store::get()).input(key))
      targets[show->addAction(QStringLiteral("%1 %2").arg(in->number).arg(QString::fromStdString(in->title)))] = key;
  QAction* chosen = runMenu(menu, tree->viewport()->mapToGlobal(at));
  if (!chosen) return;
  if (chosen == add) return addAsInput(name);
  // The choice goes by name, the form in which an input stores its participant.
  if (const auto it = targets.find(chosen); it != targets.end()) selectParticipant(it->second, name);
}

}  // namespace

QWidget* managerWindow() { return managerSlot().data(); }

void openManagerWindow() {
  // At most one manager exists: a second call brings the open one to the front and builds nothing.
  if (Window* open = managerSlot()) {
    open->raise();
    open->activateWindow();
    return;
  }
  meet::ManagerFrameConfig config;
  config.title = QStringLiteral("MTS Link Manager");
  config.setupButton = QStringLiteral("MTS Link Setup");
  config.columns = {QStringLiteral("Participant"), QStringLiteral("Camera"),
                    QStringLiteral("Microphone"),  QStringLiteral("Screen"),
                    QStringLiteral("Speaking"),    QStringLiteral("Inputs")};
  config.hint = QStringLiteral(
      "Right-click a participant to add them as a new input or show them on an MTS Link input. "
      "Each input carries "
      "the meeting's audio (everybody (Mixed).");
  config.statusObjectName = QStringLiteral("mtslinkStatus");
  config.treeObjectName = QStringLiteral("mtslinkParticipants");
  config.richStatus = true;
  const meet::ManagerFrame frame = meet::buildManagerFrame(config);
  Window* w = frame.window;
  // Closing destroys the window, and with it the timer and the connections made on it below; the
  // slot above becomes null.
  w->setAttribute(Qt::WA_DeleteOnClose);
  managerSlot() = w;
  QLabel* statusLabel = frame.status;
  Btn* setupButton = frame.setup;
  Btn* connectButton = frame.join;
  Btn* muteButton = frame.mute;
  QTreeWidget* tree = frame.tree;
  QObject::connect(setupButton, &QPushButton::clicked, w, [] { openSetup(std::string()); });
  // Decides by the state at the moment of the click, not by the button's text, which can be up to
  // one timer tick old. States such as joining or reconnecting lead to leaving, so an attempt
  // under way can be broken off.
  QObject::connect(connectButton, &QPushButton::clicked, w, [] {
    const QString s = status().state;
    if (s == QLatin1String("idle") || s == QLatin1String("failed"))
      connectMeeting();
    else
      leaveMeeting();
  });
  QObject::connect(muteButton, &QPushButton::clicked, w, [] { muteSelf(!status().muted); });
  QObject::connect(tree, &QTreeWidget::customContextMenuRequested, w,
                   [tree](const QPoint& at) { participantMenu(tree, at); });

  // On the heap because `refresh` is copied into the timer's connection: the copy and the direct
  // call below must share one remembered value, and a lambda that captures by value cannot change
  // a plain counter.
  auto signature = std::make_shared<std::uint64_t>(0);
  auto refresh = [=] {
    // Same combination as in the input tab: service version in the low bits, store changes from
    // bit 20 up, so a renumbered input also triggers a refill.
    const std::uint64_t now = version() ^ (Store::get().changeCount() << 20);
    if (now == *signature) return;
    *signature = now;
    const Status s = status();
    // The label takes rich text, so text from outside is escaped; a meeting named A<B would
    // otherwise be read as the start of a tag.
    QString text = QStringLiteral("<b>") + s.text.toHtmlEscaped() + QStringLiteral("</b>");
    if (!s.meeting.isEmpty()) text += QStringLiteral("  ·  meeting ") + s.meeting.toHtmlEscaped();
    if (s.state == QLatin1String("connected") && s.pastVpn) text += QStringLiteral("  ·  media past the VPN");
    statusLabel->setText(text);
    connectButton->setText(s.state == QLatin1String("idle") || s.state == QLatin1String("failed")
                               ? QStringLiteral("Connect")
                               : QStringLiteral("Leave Meeting"));
    muteButton->setText(s.muted ? QStringLiteral("Unmute Self") : QStringLiteral("Mute Self"));
    // Turns "input shows participant" round into participant id to input numbers. If inputs 2 and
    // 5 both show the same person, that row gets "2, 5".
    std::map<std::string, QStringList> numbers;
    for (const std::string& key : inputKeys()) {
      const Participant p = participantOf(key);
      // Inputs that show nobody have an empty id and would otherwise gather under one empty key.
      if (p.id.empty()) continue;
      if (const InputState* in = std::as_const(Store::get()).input(key))
        numbers[p.id] << QString::number(in->number);
    }
    TreeRefill refill(tree);
    // Rows are rebuilt rather than patched, so item pointers do not survive a refresh.
    tree->clear();
    for (const Participant& p : participants()) {
      auto* item = new QTreeWidgetItem(tree);
      item->setData(0, Qt::UserRole, QString::fromStdString(p.id));
      item->setText(0, QString::fromStdString(p.name));
      item->setText(1, p.video ? QStringLiteral("On") : QStringLiteral("Off"));
      item->setText(2, p.muted ? QStringLiteral("Muted") : QStringLiteral("On"));
      item->setText(3, p.sharing ? QStringLiteral("Sharing") : QString());
      item->setText(4, p.speaking ? QStringLiteral("Speaking") : QString());
      // For someone on no input, operator[] makes an empty list, which joins to an empty cell.
      item->setText(5, numbers[p.id].join(QStringLiteral(", ")));
      // The 6 in the loop is the number of column titles in the config; a new column needs both
      // changed.
      if (p.speaking)
        for (int c = 0; c < 6; ++c) item->setForeground(c, QColor("#39C46A"));
    }
    refill.done();
  };
  auto* timer = new QTimer(w);
  timer->setInterval(300);
  // The window is the context, so no refresh runs after the label, buttons and tree it captured
  // are gone.
  QObject::connect(timer, &QTimer::timeout, w, refresh);
  timer->start();
  refresh();
  w->show();
}

}  // namespace brv::mtslink
