// The Teams Manager: the meeting's state and participants, joining and
// leaving, muting the return microphone, and putting a participant on an
// input. It redraws only when the meeting or the production moved.
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "engine/inputs/input_list.h"
#include "meetings/kit/ui/form_parts.h"
#include "meetings/kit/ui/manager_frame.h"
#include "meetings/kit/ui/windows.h"
#include "meetings/teams/teams_service.h"
#include "meetings/teams/ui/teams_ui.h"
#include "state/input_state.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/tree_refill.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::teams {
namespace {

// Where the Manager adds participants as inputs: the module's, set by
// registerUi.
InputList* uiInputs = nullptr;

// The static QPointer turns null by itself when Qt destroys the window, so a Manager that was
// closed and deleted is built anew. It is returned by reference so that showOnce can work on the
// one slot.
QPointer<Window>& openWindow() {
  static QPointer<Window> w;
  return w;
}

// Decides both the button's caption and what a click does. A state such as "connecting" is not
// joinable, so the button then offers to leave.
bool joinable(const QString& state) {
  return state == QLatin1String("idle") || state == QLatin1String("failed");
}

struct View {
  QLabel* status = nullptr;
  Btn* join = nullptr;
  Btn* mute = nullptr;
  QTreeWidget* tree = nullptr;
};

void redrawManager(const View& v) {
  const Status s = status();
  // The bold tags make the label rich text, so the service's text is escaped; a "<" in it would
  // otherwise be read as markup.
  QString line = QStringLiteral("<b>") + s.text.toHtmlEscaped() + QStringLiteral("</b>");
  if (!s.meeting.isEmpty()) line += QStringLiteral("  \u00B7  meeting ") + s.meeting.toHtmlEscaped();
  if (s.state == QLatin1String("connected") && s.direct) line += QStringLiteral("  \u00B7  media past the VPN");
  v.status->setText(line);
  v.join->setText(joinable(s.state) ? QStringLiteral("Connect") : QStringLiteral("Leave Meeting"));
  v.mute->setText(s.mutedSelf ? QStringLiteral("Unmute Self") : QStringLiteral("Mute Self"));
  // Input numbers by participant id. If inputs 2 and 5 show the same participant, the last column
  // reads "2, 5"; an input with no participant or no entry in the store adds nothing.
  std::map<std::string, QStringList> shownOn;
  for (const std::string& key : inputKeys()) {
    const Participant p = participantOf(key);
    if (const InputState* in = std::as_const(Store::get()).input(key); in && !p.id.empty())
      shownOn[p.id] << QString::number(in->number);
  }
  // Made before clear() and finished after the last row, so the refill spans the whole rebuild;
  // keep that order.
  TreeRefill refill(v.tree);
  v.tree->clear();
  for (const Participant& p : participants()) {
    auto* row = new QTreeWidgetItem(v.tree);
    // The id goes with the row because names need not be unique.
    row->setData(0, Qt::UserRole, QString::fromStdString(p.id));
    row->setText(0, QString::fromStdString(p.name));
    row->setText(1, p.video ? QStringLiteral("On") : QStringLiteral("Off"));
    row->setText(2, p.muted ? QStringLiteral("Muted") : QStringLiteral("On"));
    row->setText(3, p.share ? QStringLiteral("Sharing") : QString());
    row->setText(4, p.talking ? QStringLiteral("Speaking") : QString());
    // For a participant on no input, operator[] makes an empty list, which joins to an empty cell.
    row->setText(5, shownOn[p.id].join(QStringLiteral(", ")));
    // Colours all six cells; the loop's bound must match the columns set in buildManager.
    if (p.talking)
      for (int c = 0; c < 6; ++c) row->setForeground(c, QColor(QStringLiteral("#39C46A")));
  }
  refill.done();
}

void participantMenu(QTreeWidget* tree, const QPoint& at) {
  meet::participantRowMenu(tree, at, inputKeys(),
                           [](const std::string& name) { addParticipantInput(name); });
}

Window* buildManager() {
  meet::ManagerFrameConfig config;
  config.title = QStringLiteral("Teams Manager");
  config.setupButton = QStringLiteral("Teams Setup");
  config.columns = {QStringLiteral("Participant"), QStringLiteral("Camera"),
                    QStringLiteral("Microphone"),  QStringLiteral("Screen"),
                    QStringLiteral("Speaking"),    QStringLiteral("Inputs")};
  config.hint = QStringLiteral(
      "Right-click a participant to add them as a new input or show them on a Teams input. Each "
      "input carries the "
      "meeting's audio (everybody (Mixed).");
  const meet::ManagerFrame frame = meet::buildManagerFrame(config);
  Window* w = frame.window;
  auto v = std::make_shared<View>();
  v->status = frame.status;
  v->join = frame.join;
  v->mute = frame.mute;
  v->tree = frame.tree;
  Btn* setup = frame.setup;
  QObject::connect(setup, &QPushButton::clicked, w, [] { openSetup(std::string()); });
  // The state is read at the click, not taken from the caption, which can be one poll behind.
  QObject::connect(v->join, &QPushButton::clicked, w, [] {
    if (joinable(status().state))
      connectMeeting();
    else
      leaveMeeting();
  });
  QObject::connect(v->mute, &QPushButton::clicked, w, [] { muteSelf(!status().mutedSelf); });
  QTreeWidget* tree = v->tree;
  QObject::connect(tree, &QWidget::customContextMenuRequested, w,
                   [tree](const QPoint& at) { participantMenu(tree, at); });
  auto* poll = new meet::ChangePoll(
      w, 300, [] { return QString::number(meet::changeKey(version())); },
      [v] { redrawManager(*v); });
  poll->poll();
  return w;
}

}  // namespace

// Takes over just the "meeting" value of the first Teams input, not its other parameters. With no
// Teams input yet, or no such value stored on the first, the new input starts with the participant
// alone.
void addParticipantInput(const std::string& name) {
  nlohmann::json params;
  const std::vector<std::string> keys = inputKeys();
  if (!keys.empty())
    if (const nlohmann::json first = paramsOf(keys.front()); first.is_object() && first.contains("meeting"))
      params["meeting"] = first["meeting"];
  params["participant"] = name;
  InputSource source;
  source.params = params;
  if (uiInputs) uiInputs->add("Teams", source, name, {});
}

// Keeps the address only, so the list must outlive later calls of addParticipantInput.
void setUiInputs(InputList& inputs) { uiInputs = &inputs; }

QWidget* managerWindow() { return openWindow().data(); }

void openManager() {
  meet::showOnce<Window>(openWindow(), [] { return buildManager(); });
}

}  // namespace brv::teams
