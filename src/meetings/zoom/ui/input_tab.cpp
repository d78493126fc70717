// The "Zoom" tab of a Zoom input's settings: the status for this input, the
// permission warning, and the participant, picture, resolution, sound and
// language the input takes. It redraws only when something moved, and never
// rebuilds a drop-down list that is open.
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/store.h"
#include "meetings/kit/ui/windows.h"
#include "meetings/zoom/ui/zoom_windows.h"
#include "meetings/zoom/zoom.h"
#include "ui/kit/stored_choice.h"

namespace brv::zoom {

namespace {

// Builds the tab once and then keeps it current by polling. A change in the Zoom version or the
// store's change count makes redraw() read params, participant and status again and refill the
// boxes. User choices go the other way, straight into the params through selectParticipant() and
// setParam(), and come back with a later poll. This helper falls back when a param is missing or
// isn't a string, so a malformed value can't throw.
std::string param(const nlohmann::json& p, const char* key, const std::string& fallback) {
  auto it = p.find(key);
  return it != p.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Shows a stored choice; one the list does not know is added and shown.
void selectText(QComboBox* box, const std::string& text) {
  selectStoredValue(box, QString::fromStdString(text));
}

bool open(QComboBox* box) { return box->view() && box->view()->isVisible(); }

}  // namespace

// The tab is returned without a parent, so the caller takes ownership. The widgets placed in its
// layouts become its children and go with it.
QWidget* buildInputTab(const std::string& key) {
  auto* tab = new QWidget;
  tab->setProperty("light", true);
  auto* grid = new QGridLayout(tab);
  grid->setContentsMargins(14, 12, 14, 12);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  auto* statusLabel = new QLabel;
  statusLabel->setWordWrap(true);
  auto* warning = new QLabel;
  warning->setWordWrap(true);
  warning->setTextFormat(Qt::RichText);
  warning->setStyleSheet(
      "background:#FFF4D6;color:#5A3E00;border:1px solid #E0B040;padding:6px 8px;");
  warning->hide();
  auto* participant = new QComboBox;
  auto* video = new QComboBox;
  video->addItems({"Video", "Share", "Auto"});
  auto* resolution = new QComboBox;
  for (const std::string& r : resolutions()) resolution->addItem(QString::fromStdString(r));
  auto* audio = new QComboBox;
  audio->addItems({"Isolated", "Mixed", "Share"});
  auto* language = new QComboBox;
  grid->addWidget(new QLabel("Status"), 0, 0);
  grid->addWidget(statusLabel, 0, 1, 1, 2);
  grid->addWidget(warning, 1, 0, 1, 3);
  const char* labels[] = {"Participant Source", "Video Type", "Max Participant Resolution",
                          "Audio Source", "Language"};
  QComboBox* boxes[] = {participant, video, resolution, audio, language};
  for (int i = 0; i < 5; ++i) {
    grid->addWidget(new QLabel(labels[i]), 2 + i, 0);
    grid->addWidget(boxes[i], 2 + i, 1);
  }
  auto* buttons = new QHBoxLayout;
  auto* setup = new QPushButton("Zoom Setup\u2026");
  auto* manager = new QPushButton("Zoom Manager");
  buttons->addWidget(setup);
  buttons->addWidget(manager);
  buttons->addStretch(1);
  grid->addLayout(buttons, 7, 0, 1, 3);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(8, 1);

  // The tab is the context object of these connections, so they end when it is destroyed.
  QObject::connect(setup, &QPushButton::clicked, tab, [key] { openSetup(key); });
  QObject::connect(manager, &QPushButton::clicked, tab, [] { openManager(); });
  // activated fires only for a choice by the user. The index changes made in redraw() don't
  // trigger it, so redrawing never writes params back.
  QObject::connect(participant, &QComboBox::activated, tab, [key, participant](int i) {
    // The item data is stored, not the label, because a label may carry the "not in the meeting"
    // suffix. "First Participant" has empty data and so stores an empty name.
    selectParticipant(key, participant->itemData(i).toString().toStdString());
  });
  QObject::connect(video, &QComboBox::activated, tab, [key, video](int i) {
    setParam(key, "data", video->itemText(i).toStdString());
  });
  QObject::connect(resolution, &QComboBox::activated, tab, [key, resolution](int i) {
    setParam(key, "resolution", resolution->itemText(i).toStdString());
  });
  QObject::connect(audio, &QComboBox::activated, tab, [key, audio](int i) {
    setParam(key, "audio", audio->itemText(i).toStdString());
  });
  QObject::connect(language, &QComboBox::activated, tab, [key, language](int i) {
    setParam(key, "language", language->itemData(i).toString().toStdString());
  });

  // Captures the widget pointers by value, since the local variables are gone by the time the poll
  // calls it.
  auto redraw = [=] {
    const nlohmann::json p = paramsOf(key);
    const Participant r = participantOf(key);
    const Status s = status();
    statusLabel->setText(
        QString::fromStdString(s.text + (r.id ? " \u00B7 showing " + r.name : "")));
    // A missing permission matters only once connected; in other states the status line stands
    // alone.
    const bool warn = s.state == "connected" && !s.permission;
    if (warn) warning->setText(permissionHelp(s, setupOf(key).capture));
    warning->setVisible(warn);
    const std::string wanted = param(p, "participant", "");
    participant->clear();
    participant->addItem("First Participant", QString());
    QStringList added;
    for (const Participant& q : participants()) {
      // The choice is stored by name, so two people with the same name share one entry. The
      // program's own participant is left out.
      const QString name = QString::fromStdString(q.name);
      if (q.me || added.contains(name)) continue;
      added << name;
      participant->addItem(name, name);
    }
    const QString w = QString::fromStdString(wanted);
    // A stored person who has left, or not yet joined, still gets an entry; otherwise the box
    // would show another choice than the one stored.
    if (!w.isEmpty() && !added.contains(w)) participant->addItem(w + " (not in the meeting)", w);
    const int at = participant->findData(w);
    // Row 0, "First Participant", is shown when the search finds nothing.
    participant->setCurrentIndex(at >= 0 ? at : 0);
    selectText(video, param(p, "data", "Video"));
    // An input without its own resolution shows the one from its meeting setup.
    selectText(resolution, param(p, "resolution", setupOf(key).resolution));
    selectText(audio, param(p, "audio", "Isolated"));
    const QString lang = QString::fromStdString(param(p, "language", ""));
    language->clear();
    language->addItem("Original Audio", QString());
    for (const std::string& l : languages())
      language->addItem(QString::fromStdString(l), QString::fromStdString(l));
    selectStoredValue(language, lang);
  };
  // While a drop-down list is open the signature stands still, so the
  // list is rebuilt only once it has closed.
  auto shown = std::make_shared<QString>();
  auto* poll = new meet::ChangePoll(
      tab, 500,
      [=] {
        // Only these two boxes are cleared and refilled by redraw(), so only they hold it back.
        // Both counters are mixed into one value, with the store count shifted above the low 20
        // bits, so a step in either one changes the signature.
        if (!(open(participant) || open(language)))
          *shown = QString::number(version() ^ (Store::get().changeCount() << 20));
        return *shown;
      },
      redraw);
  // Polls at once, so the tab doesn't wait for the first 500 ms interval to get its contents.
  poll->poll();
  return tab;
}

}  // namespace brv::zoom
