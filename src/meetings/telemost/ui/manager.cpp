/*
 * Shows the one manager window and keeps its status line, buttons and participant tree in step
 * with the service by polling. A timer calls refreshManager, which rebuilds the tree only when the
 * service version or the store has changed. The buttons and the row menu act through the facade,
 * and their effect shows on a later tick. Adding a participant as an input goes through a
 * replaceable function, so this code does not need the input list itself.
 */
#include "meetings/telemost/ui/manager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "meetings/kit/ui/manager_frame.h"
#include "meetings/telemost/facade.h"
#include "state/input_state.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/tree_refill.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::telemost {
namespace {

// A QPointer turns null when the window is deleted, so after a close the next openManager builds a
// new one.
QPointer<Window>& openWindow() {
  static QPointer<Window> w;
  return w;
}

// The state of one window between ticks; the widgets are owned by the window.
struct Refresh {
  std::uint64_t stamp = 0;
  QLabel* status = nullptr;
  Btn* connect = nullptr;
  Btn* mute = nullptr;
  QTreeWidget* tree = nullptr;
};

// The states from which a new join makes sense. Both the button's label and its click handler use
// this test, so they follow the same rule.
bool joinable(const QString& state) { return state == QLatin1String("idle") || state == QLatin1String("failed"); }

// Returns early while nothing has changed, which avoids rebuilding the rows on every tick.
void refreshManager(Refresh& r) {
  const std::uint64_t stamp = version() ^ (Store::get().changeCount() << 20);
  if (stamp == r.stamp) return;
  r.stamp = stamp;
  const MeetingStatus s = status();
  QString line = QStringLiteral("<b>") + s.text.toHtmlEscaped() + QStringLiteral("</b>");
  if (!s.meeting.isEmpty()) line += QStringLiteral("  ·  Meeting ") + s.meeting;
  const bool connected = s.state == QLatin1String("connected");
  if (connected && !s.network.isEmpty()) line += QStringLiteral("  ·  connection: ") + qualityWord(s.network.toStdString());
  if (connected && s.direct) line += QStringLiteral("  ·  media past the VPN");
  r.status->setText(line);
  r.connect->setText(joinable(s.state) ? QStringLiteral("Connect") : QStringLiteral("Leave Meeting"));
  r.mute->setText(s.mutedSelf ? QStringLiteral("Unmute Self") : QStringLiteral("Mute Self"));
  // Turns the input bindings round, from participant id to the numbers of the inputs showing them.
  // A participant shown on inputs 1 and 4 gets "1, 4" in the last column.
  std::map<std::string, QStringList> shownOn;
  for (const std::string& key : inputKeys()) {
    const Participant p = participantOf(key);
    // Inputs with no participant bound, or no longer in the store, are left out.
    if (const InputState* in = std::as_const(Store::get()).input(key); in && !p.id.empty())
      shownOn[p.id] << QString::number(in->number);
  }
  // Opened before the clear and finished after the last row, so it spans the whole rebuild.
  TreeRefill refill(r.tree);
  r.tree->clear();
  for (const Participant& p : participants()) {
    auto* row = new QTreeWidgetItem(r.tree);
    // The id is kept on the row itself, since names need not be unique.
    row->setData(0, Qt::UserRole, QString::fromStdString(p.id));
    row->setText(0, QString::fromStdString(p.name));
    row->setText(1, p.video ? QStringLiteral("On") : QStringLiteral("Off"));
    row->setText(2, p.muted ? QStringLiteral("Muted") : QStringLiteral("On"));
    row->setText(3, p.share ? QStringLiteral("Sharing") : QString());
    row->setText(4, qualityWord(p.network));
    if (p.network == "POOR") row->setForeground(4, QColor(0xE0, 0xA0, 0x30));
    // Indexing adds an empty list for a participant no input shows, which joins to an empty cell.
    row->setText(5, shownOn[p.id].join(QStringLiteral(", ")));
  }
  refill.done();
}

void treeMenu(QTreeWidget* tree, const QPoint& at) {
  meet::participantRowMenu(tree, at, inputKeys(),
                           [](const std::string& name) { addParticipantInput(name); });
}

}  // namespace

QString qualityWord(const std::string& network) {
  if (network == "EXCELLENT") return QStringLiteral("Excellent");
  if (network == "GOOD") return QStringLiteral("Good");
  if (network == "POOR") return QStringLiteral("Poor");
  return {};
}

// Returns a reference to one shared function, so the caller that assigns it and
// addParticipantInput see the same object. It is empty until assigned.
std::function<void(const std::string&, const nlohmann::json&, const std::string&)>& inputAdder() {
  static std::function<void(const std::string&, const nlohmann::json&, const std::string&)> f;
  return f;
}

void addParticipantInput(const std::string& name) {
  nlohmann::json params = nlohmann::json::object();
  const std::vector<std::string> keys = inputKeys();
  // Copies the meeting setup only when the first input has one stored; otherwise the new input
  // gets just the participant's name.
  if (!keys.empty())
    if (const nlohmann::json first = paramsOf(keys.front()); first.contains("meeting")) params["meeting"] = first["meeting"];
  params["participant"] = name;
  // Does nothing while no adder has been set.
  if (inputAdder()) inputAdder()("Telemost", params, name);
}

QWidget* managerWindow() { return openWindow().data(); }

// Keeps to one window: a second call raises the open one and returns before anything is built.
void openManager() {
  if (Window* w = openWindow()) {
    w->raise();
    w->activateWindow();
    return;
  }
  meet::ManagerFrameConfig config;
  config.title = QStringLiteral("Telemost Manager");
  config.setupButton = QStringLiteral("Telemost Setup");
  config.columns = {QStringLiteral("Participant"), QStringLiteral("Camera"),
                    QStringLiteral("Microphone"),  QStringLiteral("Screen"),
                    QStringLiteral("Connection"),  QStringLiteral("Inputs")};
  config.hint = QStringLiteral(
      "Right-click a participant to add them as a new input or show them on a Telemost input. The "
      "meeting's sound "
      "is one mix (Audio Source ▸ Mixed) on every Telemost input.");
  const meet::ManagerFrame frame = meet::buildManagerFrame(config);
  Window* w = frame.window;
  // Closing deletes the window, which clears the pointer in openWindow and takes the timer, its
  // child, with it.
  w->setAttribute(Qt::WA_DeleteOnClose);
  openWindow() = w;
  // Held by the timer's handler, so it lives as long as that connection does.
  auto r = std::make_shared<Refresh>();
  r->status = frame.status;
  r->connect = frame.join;
  r->mute = frame.mute;
  r->tree = frame.tree;
  Btn* setupButton = frame.setup;
  QObject::connect(setupButton, &QPushButton::clicked, w, [] { DialogRegistry::open(QStringLiteral("telemostSetup")); });
  // Reads the state at the moment of the click, not the label, which may be up to one tick old.
  QObject::connect(r->connect, &QPushButton::clicked, w, [] {
    if (joinable(status().state))
      connectMeeting();
    else
      leaveMeeting();
  });
  // Flips the current mute state, again read at the click.
  QObject::connect(r->mute, &QPushButton::clicked, w, [] { muteSelf(!status().mutedSelf); });
  QTreeWidget* tree = r->tree;
  QObject::connect(tree, &QWidget::customContextMenuRequested, w, [tree](const QPoint& at) { treeMenu(tree, at); });
  auto* timer = new QTimer(w);
  timer->setInterval(300);
  QObject::connect(timer, &QTimer::timeout, w, [r] { refreshManager(*r); });
  timer->start();
  // Fills the window before it is first shown.
  refreshManager(*r);
  w->show();
}

}  // namespace brv::telemost
