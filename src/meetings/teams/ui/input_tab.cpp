/*
 * Builds the settings tab of one Teams input and keeps it in step with the service. Data runs in a
 * loop: an operator's pick in a combo box goes to the service for the input's key, and a poll on
 * the service's version then calls redraw, which reads status, participants and parameters back
 * into the widgets. The handlers and the poll share one Tab struct, so its widgets must be set
 * before the poll first runs.
 */
#include "meetings/teams/ui/input_tab.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <nlohmann/json.hpp>

#include "meetings/kit/ui/form_parts.h"
#include "meetings/kit/ui/windows.h"
#include "meetings/teams/teams_service.h"
#include "meetings/teams/ui/teams_ui.h"
#include "ui/kit/stored_choice.h"

namespace brv::teams {
namespace {

// Shared by the handlers and the poll through a shared_ptr. The widgets belong to the tab through
// its layout, so these raw pointers are good as long as the tab exists.
struct Tab {
  std::string key;
  QLabel* status = nullptr;
  QComboBox* participant = nullptr;
  QComboBox* data = nullptr;
  QComboBox* resolution = nullptr;
  QComboBox* audio = nullptr;
};

// Overwrites what the widgets show with the stored values. This does not write back to the
// service, because the handlers listen to activated, which Qt emits for a user's pick and not for
// a change made in code.
void redraw(const Tab& t) {
  const nlohmann::json params = paramsOf(t.key);
  const Participant shown = participantOf(t.key);
  QString line = status().text;
  if (!shown.id.empty()) line += QStringLiteral(" \u00B7 showing ") + QString::fromStdString(shown.name);
  t.status->setText(line);
  const std::string stored = meet::textParam(params, "participant", "");
  std::vector<std::string> names;
  for (const Participant& p : participants()) names.push_back(p.name);
  t.participant->clear();
  for (const meet::ParticipantChoice& c : meet::participantChoices(names, stored))
    t.participant->addItem(c.label, QString::fromStdString(c.name));
  // Looked up by the name kept as item data, as the label may differ from it. findData gives -1
  // for a name not in the list, and the first entry is then selected.
  const int at = t.participant->findData(QString::fromStdString(stored));
  t.participant->setCurrentIndex(at >= 0 ? at : 0);
  // An input with no stored video type shows as "Video"; one with no stored resolution, below,
  // shows the resolution of its meeting setup.
  selectStoredValue(t.data, QString::fromStdString(meet::textParam(params, "data", "Video")));
  selectStoredValue(t.resolution, QString::fromStdString(meet::textParam(
                                      params, "resolution", setupOf(t.key).resolution)));
  meet::selectText(t.audio, QStringLiteral("Mixed"));
}

}  // namespace

QWidget* inputTab(const std::string& key) {
  auto* tab = new QWidget;
  tab->setProperty("light", true);
  auto* grid = new QGridLayout(tab);
  grid->setContentsMargins(14, 12, 14, 12);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  auto t = std::make_shared<Tab>();
  t->key = key;
  t->status = new QLabel;
  t->status->setWordWrap(true);
  t->participant = new QComboBox;
  t->data = meet::listCombo({QStringLiteral("Video"), QStringLiteral("Share"), QStringLiteral("Auto")}, {});
  t->resolution = meet::listCombo(resolutions(), {});
  t->audio = meet::listCombo({QStringLiteral("Mixed")}, {});
  const char* labels[] = {"Status", "Participant Source", "Video Type", "Participant Resolution", "Audio Source"};
  // The labels fill rows 0 to 4, so their order must match the rows given to the fields below.
  for (int row = 0; row < 5; ++row) grid->addWidget(new QLabel(QString::fromUtf8(labels[row])), row, 0);
  grid->addWidget(t->status, 0, 1, 1, 2);
  grid->addWidget(t->participant, 1, 1);
  grid->addWidget(t->data, 2, 1);
  grid->addWidget(t->resolution, 3, 1);
  grid->addWidget(t->audio, 4, 1);
  // In the theme's text colour: the tab is drawn in the theme's colours.
  auto* mixNote = meet::hintLabel(QStringLiteral("Mixed: everybody in the meeting (Teams sends one mix)."));
  mixNote->setStyleSheet(QStringLiteral("font-size:12px;"));
  grid->addWidget(mixNote, 5, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  auto* setup = new QPushButton(QStringLiteral("Teams Setup\u2026"));
  auto* manager = new QPushButton(QStringLiteral("Teams Manager"));
  buttons->addWidget(setup);
  buttons->addWidget(manager);
  buttons->addStretch(1);
  grid->addLayout(buttons, 6, 0, 1, 3);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(7, 1);
  QObject::connect(setup, &QPushButton::clicked, tab, [key] { openSetup(key); });
  QObject::connect(manager, &QPushButton::clicked, tab, [] { openManager(); });
  QObject::connect(t->participant, &QComboBox::activated, tab, [t](int i) {
    selectParticipant(t->key, t->participant->itemData(i).toString().toStdString());
  });
  QObject::connect(t->data, &QComboBox::activated, tab,
                   [t](int i) { setParam(t->key, "data", t->data->itemText(i).toStdString()); });
  QObject::connect(t->resolution, &QComboBox::activated, tab,
                   [t](int i) { setParam(t->key, "resolution", t->resolution->itemText(i).toStdString()); });
  QObject::connect(t->audio, &QComboBox::activated, tab,
                   [t](int i) { setParam(t->key, "audio", t->audio->itemText(i).toStdString()); });
  auto* poll = new meet::ChangePoll(
      tab, 500, [] { return QString::number(meet::changeKey(version())); }, [t] { redraw(*t); });
  // Not while the operator has the participant list open.
  poll->setReady([t] { return !(t->participant->view() && t->participant->view()->isVisible()); });
  // Polls once by hand so the first fill need not wait for the timer.
  poll->poll();
  return tab;
}

}  // namespace brv::teams
