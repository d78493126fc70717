// The "MTS Link" tab of an MTS Link input's settings and the four per-input
// submenus of its context menu: participant, picture, size and sound.
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <memory>
#include <set>

#include "app/store.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/service.h"
#include "meetings/mtslink/ui/mtslink_ui.h"
#include "meetings/mtslink/ui/ui_parts.h"
#include "meetings/mtslink/ui_hooks.h"
#include "ui/kit/button.h"
#include "ui/kit/stored_choice.h"

namespace brv::mtslink {
namespace {

// Answers the fallback both when the key is missing and when its value is not a string, so a
// number or null in the stored parameters does not throw from get().
std::string textParam(const nlohmann::json& p, const char* key, const std::string& fallback) {
  const auto it = p.find(key);
  return it != p.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Participant names in list order, each once.
std::vector<std::string> participantNames() {
  std::vector<std::string> names;
  // The set decides what is new and the vector keeps the order. An input stores its participant by
  // name, so names Ann, Bob, Ann give two choices, Ann and Bob.
  std::set<std::string> seen;
  for (const Participant& p : participants())
    if (seen.insert(p.name).second) names.push_back(p.name);
  return names;
}

// The input's own choice wins; without one the resolution of its meeting setup is shown.
std::string resolutionOf(const std::string& key, const nlohmann::json& params) {
  return textParam(params, "resolution", setupOf(key).resolution);
}

// The menu is the context of the connection, so the callback goes away with it. An empty `run` is
// allowed and makes an entry that only shows a state.
QAction* checkable(QMenu& menu, const QString& text, bool checked, std::function<void()> run) {
  QAction* a = menu.addAction(text);
  a->setCheckable(true);
  a->setChecked(checked);
  QObject::connect(a, &QAction::triggered, &menu, [run = std::move(run)] {
    if (run) run();
  });
  return a;
}

// Shared by the tab's signal handlers and its timer, each holding it through a shared_ptr. The
// widgets belong to the tab by Qt parentage, not to this struct, so the pointers are good only
// while the tab lives.
struct TabState {
  std::string key;
  // All bits set, a value the real signature does not reach in practice, so the first refresh
  // fills the tab.
  std::uint64_t signature = ~std::uint64_t(0);
  QLabel* status = nullptr;
  QComboBox* participant = nullptr;
  QComboBox* data = nullptr;
  QComboBox* resolution = nullptr;
  QComboBox* audio = nullptr;
};

// Brings the tab in line with the service and the store. It runs on every timer tick, so it leaves
// early when neither has changed.
void refreshTab(TabState& t) {
  // The shift keeps the two counters apart. Without it, version 4 with count 2 and version 5 with
  // count 3 would both give 6 and the change would be missed; shifted, they give 2097156 and
  // 3145733.
  const std::uint64_t now = version() ^ (Store::get().changeCount() << 20);
  if (now == t.signature) return;
  // Refilling would pull the open list from under the user. This must come before the signature is
  // stored, so that a skipped refresh is tried again on the next tick.
  if (t.participant->view()->isVisible()) return;
  t.signature = now;
  const nlohmann::json p = paramsOf(t.key);
  const Participant shown = participantOf(t.key);
  QString text = status().text;
  if (!shown.id.empty()) text += QStringLiteral(" · showing ") + QString::fromStdString(shown.name);
  t.status->setText(text);
  const std::string wanted = textParam(p, "participant", "");
  t.participant->clear();
  t.participant->addItem(QStringLiteral("First Participant"), QString());
  bool present = false;
  for (const std::string& n : participantNames()) {
    t.participant->addItem(QString::fromStdString(n), QString::fromStdString(n));
    present = present || n == wanted;
  }
  // A chosen participant who is absent stays in the list, so the box does not claim another
  // choice. The suffix is in the text only; the item data holds the bare name, which the search
  // below and the selection handler use.
  if (!wanted.empty() && !present)
    t.participant->addItem(QString::fromStdString(wanted) + QStringLiteral(" (not in the meeting)"),
                           QString::fromStdString(wanted));
  // Searches the item data, not the text, and tells "ann" from "Ann". With no stored name the
  // result is the first entry, First Participant.
  const int at = t.participant->findData(QString::fromStdString(wanted), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  t.participant->setCurrentIndex(at >= 0 ? at : 0);
  selectStoredValue(t.data, QString::fromStdString(textParam(p, "data", "Video")));
  selectStoredValue(t.resolution, QString::fromStdString(resolutionOf(t.key, p)));
  t.audio->setCurrentIndex(0);
}

}  // namespace

// The widget is returned without a parent, so the caller takes it over. The layouts hand the
// labels, boxes and buttons to it, and they are deleted together with it.
QWidget* buildInputTab(const std::string& key) {
  auto* w = new QWidget;
  w->setProperty("light", true);
  auto* g = new QGridLayout(w);
  g->setContentsMargins(14, 12, 14, 12);
  g->setHorizontalSpacing(10);
  g->setVerticalSpacing(8);
  auto t = std::make_shared<TabState>();
  t->key = key;
  t->status = new QLabel;
  t->status->setObjectName(QStringLiteral("mtslinkTabStatus"));
  t->status->setWordWrap(true);
  t->participant = new QComboBox;
  t->participant->setObjectName(QStringLiteral("mtslinkParticipant"));
  t->data = textCombo({"Video", "Share", "Auto"}, "Video");
  t->resolution = textCombo(resolutions(), "720P");
  t->audio = textCombo({"Mixed"}, "Mixed");
  g->addWidget(new QLabel(QStringLiteral("Status")), 0, 0);
  g->addWidget(t->status, 0, 1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Participant Source")), 1, 0);
  g->addWidget(t->participant, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Video Type")), 2, 0);
  g->addWidget(t->data, 2, 1);
  g->addWidget(new QLabel(QStringLiteral("Participant Resolution")), 3, 0);
  g->addWidget(t->resolution, 3, 1);
  g->addWidget(new QLabel(QStringLiteral("Audio Source")), 4, 0);
  g->addWidget(t->audio, 4, 1);
  // In the theme's text colour: the tab is drawn in the theme's colours.
  auto* mixNote = noteLabel(QStringLiteral("Mixed: everybody in the meeting (MTS Link sends one mix)."));
  mixNote->setStyleSheet(QStringLiteral("font-size:12px;"));
  g->addWidget(mixNote, 5, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  auto* setupButton = new Btn(QStringLiteral("MTS Link Setup…"));
  auto* managerButton = new Btn(QStringLiteral("MTS Link Manager"));
  buttons->addWidget(setupButton);
  buttons->addWidget(managerButton);
  buttons->addStretch();
  g->addLayout(buttons, 6, 0, 1, 3);
  g->setColumnStretch(2, 1);
  g->setRowStretch(7, 1);
  // activated fires only when the user picks an entry, not on setCurrentIndex. That keeps
  // refreshTab, which sets the boxes itself, from writing its values back to the store.
  QObject::connect(t->participant, &QComboBox::activated, w, [t](int i) {
    selectParticipant(t->key, t->participant->itemData(i).toString().toStdString());
  });
  QObject::connect(t->data, &QComboBox::activated, w,
                   [t](int i) { setParam(t->key, "data", t->data->itemText(i).toStdString()); });
  QObject::connect(t->resolution, &QComboBox::activated, w,
                   [t](int i) { setParam(t->key, "resolution", t->resolution->itemText(i).toStdString()); });
  QObject::connect(t->audio, &QComboBox::activated, w,
                   [t](int i) { setParam(t->key, "audio", t->audio->itemText(i).toStdString()); });
  QObject::connect(setupButton, &QPushButton::clicked, w, [key] { openSetup(key); });
  QObject::connect(managerButton, &QPushButton::clicked, w, [] { openManager(); });
  // The timer is a child of the tab and stops with it. The direct call below fills the boxes at
  // once instead of after the first 500 ms.
  auto* timer = new QTimer(w);
  timer->setInterval(500);
  QObject::connect(timer, &QTimer::timeout, w, [t] { refreshTab(*t); });
  timer->start();
  refreshTab(*t);
  return w;
}

// Filled from the state at the time of the call and not updated afterwards. An empty stored name
// means First Participant, which is also what choosing that entry writes.
void fillParticipantMenu(QMenu& menu, const std::string& key) {
  const std::string wanted = textParam(paramsOf(key), "participant", "");
  checkable(menu, QStringLiteral("First Participant"), wanted.empty(), [key] { selectParticipant(key, ""); });
  menu.addSeparator();
  bool present = false;
  for (const std::string& n : participantNames()) {
    present = present || n == wanted;
    checkable(menu, QString::fromStdString(n), n == wanted, [key, n] { selectParticipant(key, n); });
  }
  // Ticked but without a callback: the entry shows the present choice, and picking it again
  // changes nothing.
  if (!wanted.empty() && !present)
    checkable(menu, QString::fromStdString(wanted) + QStringLiteral(" (not in the meeting)"), true, {});
}

void fillVideoTypeMenu(QMenu& menu, const std::string& key) {
  const std::string v = textParam(paramsOf(key), "data", "Video");
  // The label on the left is for the user, the value on the right is what gets stored under
  // "data". With nothing stored, Camera is ticked because the fallback above is "Video".
  const std::pair<const char*, const char*> items[] = {{"Camera (Video)", "Video"},
                                                       {"Screen Share", "Share"},
                                                       {"Auto (Share while sharing, else Camera)", "Auto"}};
  for (const auto& [text, value] : items) {
    // Copied into a string so that the callback owns its value after this loop has ended.
    const std::string val = value;
    checkable(menu, QString::fromUtf8(text), v == val, [key, val] { setParam(key, "data", val); });
  }
}

// The tick follows resolutionOf, so an input without its own choice shows the one of its setup;
// picking an entry stores it on the input itself.
void fillResolutionMenu(QMenu& menu, const std::string& key) {
  const std::string current = resolutionOf(key, paramsOf(key));
  for (const std::string& r : resolutions())
    checkable(menu, QString::fromStdString(r), r == current, [key, r] { setParam(key, "resolution", r); });
}

// There is one mix for the whole meeting, so the entry is ticked whatever is stored.
void fillAudioMenu(QMenu& menu, const std::string& key) {
  checkable(menu, QStringLiteral("Mixed"), true, [key] { setParam(key, "audio", "Mixed"); });
}

}  // namespace brv::mtslink
