/*
 * Builds the settings tab for one input and keeps it up to date by polling. A timer on the tab
 * calls refresh, which compares a stamp of the service version and the store's change count and
 * refills the widgets only when it has moved. Choices made by the user go straight to the facade,
 * and the resulting change comes back through the next refresh. The timer and the button and list
 * handlers are tied to the tab's lifetime.
 */
#include "meetings/telemost/ui/input_tab.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "meetings/telemost/facade.h"
#include "meetings/telemost/ui/manager.h"
#include "ui/kit/stored_choice.h"

namespace brv::telemost {
namespace {

// Gives the fallback for a non-object, a missing key or a value that is not a string, so odd
// stored parameters do not throw.
std::string textOf(const nlohmann::json& o, const char* key, const std::string& fallback) {
  const auto it = o.is_object() ? o.find(key) : o.end();
  return o.is_object() && it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// What refresh needs between ticks. The widgets belong to the tab's layout; these are plain
// pointers to them.
struct Tab {
  std::string key;
  // Starts at -1 so that the first refresh does not take the tab for up to date.
  std::int64_t stamp = -1;
  QLabel* status = nullptr;
  QComboBox* participant = nullptr;
  QComboBox* data = nullptr;
  QComboBox* resolution = nullptr;
};

// Shows a stored choice; one the list does not know is added and shown.
void selectText(QComboBox* box, const QString& text) { selectStoredValue(box, text); }

void refresh(Tab& t) {
  // Joins two counters in one number: version 5 with change count 2 gives 5 ^ 2097152 = 2097157. A
  // step in either one changes the stamp.
  const auto stamp = std::int64_t(version() ^ (Store::get().changeCount() << 20));
  if (stamp == t.stamp) return;
  // Not while the operator has the participant list open.
  if (t.participant->view() && t.participant->view()->isVisible()) return;
  // Stored only after the open-list check, so a refresh put off by an open list is tried again on
  // the next tick.
  t.stamp = stamp;
  const nlohmann::json params = paramsOf(t.key);
  const Participant shown = participantOf(t.key);
  QString line = status().text;
  if (!shown.id.empty()) line += QStringLiteral(" · showing ") + QString::fromStdString(shown.name);
  t.status->setText(line);
  const std::string stored = textOf(params, "participant", "");
  t.participant->clear();
  t.participant->addItem(QStringLiteral("First Participant"), QString());
  std::vector<std::string> names;
  // Participants are chosen by name here, so people who share a name get one entry, in order of
  // first appearance.
  for (const Participant& p : participants())
    if (std::find(names.begin(), names.end(), p.name) == names.end()) names.push_back(p.name);
  for (const std::string& n : names) t.participant->addItem(QString::fromStdString(n), QString::fromStdString(n));
  // A stored participant who is absent keeps an entry of their own; without it the list would show
  // "First Participant" although the input is still set to that name. The item data holds the bare
  // name, without the note.
  if (!stored.empty() && std::find(names.begin(), names.end(), stored) == names.end())
    t.participant->addItem(QString::fromStdString(stored) + QStringLiteral(" (not in the meeting)"),
                           QString::fromStdString(stored));
  // The first entry carries an empty string as data, so an input with no stored participant finds
  // index 0.
  const int at = t.participant->findData(QString::fromStdString(stored));
  t.participant->setCurrentIndex(at >= 0 ? at : 0);
  selectText(t.data, QString::fromStdString(textOf(params, "data", "Video")));
  selectText(t.resolution, QString::fromStdString(textOf(params, "resolution", setupOf(t.key).resolution)));
}

}  // namespace

QWidget* inputTab(const std::string& key) {
  auto* tab = new QWidget;
  tab->setProperty("light", true);
  auto* grid = new QGridLayout(tab);
  grid->setContentsMargins(14, 12, 14, 12);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  // Shared by the handlers and the timer below, which keep it alive after this function returns.
  auto t = std::make_shared<Tab>();
  t->key = key;
  t->status = new QLabel;
  t->status->setWordWrap(true);
  t->participant = new QComboBox;
  t->data = new QComboBox;
  t->data->addItems({QStringLiteral("Video"), QStringLiteral("Share"), QStringLiteral("Auto")});
  t->resolution = new QComboBox;
  for (const std::string& r : resolutions()) t->resolution->addItem(QString::fromStdString(r));
  // Has a single entry and no handler, because the meeting's sound comes as one mix.
  auto* audio = new QComboBox;
  audio->addItem(QStringLiteral("Mixed"));
  const char* names[] = {"Status", "Participant Source", "Video Type", "Participant Resolution", "Audio Source"};
  for (int row = 0; row < 5; ++row) grid->addWidget(new QLabel(QString::fromUtf8(names[row])), row, 0);
  grid->addWidget(t->status, 0, 1, 1, 2);
  grid->addWidget(t->participant, 1, 1);
  grid->addWidget(t->data, 2, 1);
  grid->addWidget(t->resolution, 3, 1);
  grid->addWidget(audio, 4, 1);
  auto* hint = new QLabel(QStringLiteral(
      "Telemost sends the meeting's sound as one mix of the speakers, not per participant: every Telemost input "
      "carries that mix."));
  hint->setWordWrap(true);
  grid->addWidget(hint, 5, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  auto* setup = new QPushButton(QStringLiteral("Telemost Setup…"));
  auto* manager = new QPushButton(QStringLiteral("Telemost Manager"));
  buttons->addWidget(setup);
  buttons->addWidget(manager);
  buttons->addStretch(1);
  grid->addLayout(buttons, 6, 0, 1, 3);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(7, 1);
  QObject::connect(setup, &QPushButton::clicked, tab, [] { DialogRegistry::open(QStringLiteral("telemostSetup")); });
  QObject::connect(manager, &QPushButton::clicked, tab, [] { openManager(); });
  // The activated signal comes only from a user's choice, so the index that refresh sets is not
  // written back as a new setting. The item data is used, not the text, so "First Participant"
  // passes an empty name.
  QObject::connect(t->participant, &QComboBox::activated, tab, [t](int i) {
    selectParticipant(t->key, t->participant->itemData(i).toString().toStdString());
  });
  QObject::connect(t->data, &QComboBox::activated, tab,
                   [t](int i) { setParam(t->key, "data", t->data->itemText(i).toStdString()); });
  QObject::connect(t->resolution, &QComboBox::activated, tab,
                   [t](int i) { setParam(t->key, "resolution", t->resolution->itemText(i).toStdString()); });
  auto* timer = new QTimer(tab);
  timer->setInterval(500);
  QObject::connect(timer, &QTimer::timeout, tab, [t] { refresh(*t); });
  timer->start();
  // Fills the tab at once instead of leaving it blank for the first 500 ms.
  refresh(*t);
  return tab;
}

}  // namespace brv::telemost
