/*
 * Builds the Teams dialogs, the input menus and the pages for adding and editing an input, all as
 * views over the Teams service. Widgets are filled from the stored setup or parameters, and their
 * handlers write back through saveSetup, setParam or selectParticipant, so no meeting state is
 * held here. The shared state is two window pointers, which the openers pass on and the registered
 * getters read. registerUi has to run before its menus, tab and page can appear, while openSetup
 * and openManager can be called directly.
 */
#include "meet/teams/teams_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/registries/input_pages.h"
#include "app/registries/new_input.h"
#include "app/store.h"
#include "meet/kit/windows.h"
#include "meet/teams/hosts.h"
#include "meet/teams/links.h"
#include "meet/teams/teams_service.h"
#include "state/input_state.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::teams {

namespace {

// A QPointer turns null when the window it watches is destroyed, so the reference can be kept for
// the whole run without dangling.
QPointer<Window>& setupWindow() {
  static QPointer<Window> w;
  return w;
}

QPointer<Window>& managerWindow() {
  static QPointer<Window> w;
  return w;
}

QString linkPlaceholder() {
  return QStringLiteral("https://") + hostPart(hosts().consumerMeeting) +
         QStringLiteral("/meet/<id>?p=<passcode>  or  https://") +
         hostPart(hosts().enterpriseMeeting) + QStringLiteral("/l/meetup-join/…");
}

// A current value that is not among the items leaves the first one selected. Callers connect their
// handlers only after this returns, so the initial choice is not written back as an edit.
QComboBox* comboOf(const QStringList& items, const QString& current) {
  auto* c = new QComboBox;
  c->addItems(items);
  if (const int i = c->findText(current, Qt::MatchExactly); i >= 0) c->setCurrentIndex(i);
  return c;
}

QLabel* noteLabel(const QString& text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color:#555;font-size:12px;"));
  return l;
}

Window* buildSetup(const std::string& key) {
  const MeetingSetup setup = setupOf(key);
  auto* w = new Window(QStringLiteral("Teams Setup"), 620, 0, MainWindow::instance(), true);
  auto* body = new QWidget;
  body->setProperty("light", true);
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(14, 12, 14, 12);
  v->setSpacing(8);
  v->addWidget(noteLabel(QStringLiteral(
      "One Microsoft Teams meeting at a time for all Teams inputs. Brivane joins by the link as an "
      "anonymous guest and waits in the lobby until somebody in the meeting lets it in.")));
  auto* form = new QFormLayout;
  auto* link = new QLineEdit(QString::fromStdString(setup.link));
  link->setPlaceholderText(linkPlaceholder());
  link->setObjectName(QStringLiteral("teamsLink"));
  auto* name = new QLineEdit(QString::fromStdString(setup.name));
  auto* resolution = comboOf(resolutions(), QString::fromStdString(setup.resolution));
  auto* video = comboOf(returnVideos(), QString::fromStdString(setup.videoSource));
  auto* kbps = new QSpinBox;
  // The range comes before the value because a spin box clamps to its limits and the default
  // maximum is 99: 1500 set first would become 99. A stored rate outside 200 to 4000 shows as the
  // nearer limit and is saved that way.
  kbps->setRange(200, 4000);
  kbps->setSingleStep(100);
  kbps->setSuffix(QStringLiteral(" kbps"));
  kbps->setValue(setup.kbps);
  auto* audio = comboOf(returnAudios(), QString::fromStdString(setup.audioSource));
  auto* direct =
      new QCheckBox(QStringLiteral("Media past a VPN (straight from the network adapter)"));
  direct->setChecked(setup.direct);
  auto* black =
      new QCheckBox(QStringLiteral("Black screen when there is no picture (no \u201cNot "
                                   "connected\u201d, \u201cCamera off\u201d cards)"));
  black->setChecked(setup.blackCards);
  form->addRow(QStringLiteral("Meeting Link"), link);
  form->addRow(QStringLiteral("Your Name"), name);
  form->addRow(QStringLiteral("Participant Resolution"), resolution);
  form->addRow(QStringLiteral("Video Source"), video);
  form->addRow(QStringLiteral("Video Bitrate"), kbps);
  form->addRow(QStringLiteral("Audio Source"), audio);
  form->addRow(QString(), direct);
  form->addRow(QString(), black);
  v->addLayout(form);
  auto* error = new QLabel;
  error->setWordWrap(true);
  error->setStyleSheet(QStringLiteral("color:#B3261E;"));
  v->addWidget(error);
  w->bodyLayout->addWidget(body);

  // Each call starts from the setup loaded when the dialog was built, so fields without a widget
  // keep their values. The [=] capture copies the widget pointers, since the handlers run after
  // this function has returned. A name of only spaces becomes the default name.
  auto read = [=] {
    MeetingSetup s = setup;
    s.link = linkFromText(link->text()).toStdString();
    s.name = name->text().trimmed().isEmpty() ? "Brivane" : name->text().trimmed().toStdString();
    s.resolution = resolution->currentText().toStdString();
    s.videoSource = video->currentText().toStdString();
    s.audioSource = audio->currentText().toStdString();
    s.kbps = kbps->value();
    s.direct = direct->isChecked();
    s.blackCards = black->isChecked();
    return s;
  };
  // Missing inputs are reported before a missing link, and a failed check leaves the dialog open
  // with the entries intact. Text in which linkFromText finds no link counts as missing, because
  // read() has already replaced it with the empty result.
  auto check = [=](const MeetingSetup& s) {
    if (inputKeys().empty()) {
      error->setText(QStringLiteral("Add a Teams input first."));
      return false;
    }
    if (s.link.empty()) {
      error->setText(QStringLiteral("Enter a meeting link: ") + linkPlaceholder());
      return false;
    }
    return true;
  };
  Btn* paste = w->addFooterButton(QStringLiteral("Paste Link"), false, true);
  QObject::connect(paste, &QPushButton::clicked, w, [=] {
    const QString found = linkFromText(QApplication::clipboard()->text());
    if (found.isEmpty()) {
      error->setText(QStringLiteral("No meeting link on the clipboard."));
      return;
    }
    link->setText(found);
    error->clear();
  });
  Btn* connectButton = w->addFooterButton(QStringLiteral("Connect"), true);
  Btn* later = w->addFooterButton(QStringLiteral("Save For Later"));
  Btn* cancel = w->addFooterButton(QStringLiteral("Cancel"));
  QObject::connect(connectButton, &QPushButton::clicked, w, [=] {
    const MeetingSetup s = read();
    if (!check(s)) return;
    saveSetup(s, true);
    w->close();
  });
  QObject::connect(later, &QPushButton::clicked, w, [=] {
    const MeetingSetup s = read();
    if (!check(s)) return;
    saveSetup(s, false);
    w->close();
  });
  QObject::connect(cancel, &QPushButton::clicked, w, &QWidget::close);
  return w;
}

Window* buildManager() {
  auto* w = new Window(QStringLiteral("Teams Manager"), 560, 420, MainWindow::instance(), true);
  auto* state = new QLabel;
  state->setObjectName(QStringLiteral("teamsState"));
  state->setWordWrap(true);
  auto* people = new QListWidget;
  auto* inputs = new QListWidget;
  w->bodyLayout->addWidget(state);
  w->bodyLayout->addWidget(new QLabel(QStringLiteral("Participants")));
  w->bodyLayout->addWidget(people);
  w->bodyLayout->addWidget(new QLabel(QStringLiteral("Teams inputs")));
  w->bodyLayout->addWidget(inputs);
  Btn* setup = w->addFooterButton(QStringLiteral("Setup\u2026"), false, true);
  Btn* join = w->addFooterButton(QStringLiteral("Connect"), true);
  Btn* leave = w->addFooterButton(QStringLiteral("Leave"));
  Btn* mute = w->addFooterButton(QStringLiteral("Mute Self"));
  QObject::connect(setup, &QPushButton::clicked, w, [] { openSetup(); });
  QObject::connect(join, &QPushButton::clicked, w, [] { connectMeeting(); });
  QObject::connect(leave, &QPushButton::clicked, w, [] { leaveMeeting(); });
  // The current state is read at the click rather than taken from the button text, which changes
  // only when the lists are refreshed.
  QObject::connect(mute, &QPushButton::clicked, w, [] { muteSelf(!status().mutedSelf); });
  new meet::ChangePoll(
      w, 500,
      [] {
        // The signature joins the service version with what each input shows, for example 7|a:Ann
        // for version 7 and input a showing Ann. With the names in it, a change of shown
        // participant alters the string even if the version stays the same.
        QString sig = QString::number(version());
        for (const std::string& k : inputKeys())
          sig += QString::fromStdString("|" + k + ":" + participantOf(k).name);
        return sig;
      },
      [=] {
        const Status st = status();
        state->setText(
            st.text + (st.meeting.isEmpty() ? QString() : QStringLiteral(" \u2014 ") + st.meeting));
        mute->setText(st.mutedSelf ? QStringLiteral("Unmute Self") : QStringLiteral("Mute Self"));
        people->clear();
        for (const Participant& p : participants())
          people->addItem(QString::fromStdString(p.name) +
                          (p.talking ? QStringLiteral("  \u25CF") : QString()) +
                          (p.muted ? QStringLiteral("  (muted)") : QString()) +
                          (p.share ? QStringLiteral("  (sharing)") : QString()));
        inputs->clear();
        for (const std::string& k : inputKeys()) {
          const InputState* in = Store::get().input(k);
          if (!in) continue;
          const std::string shown = participantOf(k).name;
          // The two strings go in through one arg() call, which replaces both in a single pass: a
          // title such as Cam %3 keeps its %3 instead of receiving the participant name.
          inputs->addItem(
              QStringLiteral("%1  %2  \u2192  %3")
                  .arg(in->number)
                  .arg(QString::fromStdString(in->title),
                       shown.empty() ? QStringLiteral("nobody") : QString::fromStdString(shown)));
        }
      });
  return w;
}

// An empty participant stands for the first one in the meeting, so that entry is checked when
// nothing is set. A stored name that is not among the current participants leaves every entry
// unchecked.
void participantMenu(QMenu& menu, const std::string& key) {
  const std::string current = paramsOf(key).value("participant", std::string());
  QAction* first = menu.addAction(QStringLiteral("First participant"));
  first->setCheckable(true);
  first->setChecked(current.empty());
  QObject::connect(first, &QAction::triggered, [key] { selectParticipant(key, ""); });
  for (const Participant& p : participants()) {
    QAction* a = menu.addAction(QString::fromStdString(p.name));
    a->setCheckable(true);
    a->setChecked(p.name == current);
    QObject::connect(a, &QAction::triggered,
                     [key, name = p.name] { selectParticipant(key, name); });
  }
}

QWidget* inputTab(const std::string& key) {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  const nlohmann::json params = paramsOf(key);
  // Missing keys and values that are not strings both give the fallback. The lambda holds params
  // by reference, so it must not outlive this function; the handlers below capture the key and
  // widgets by value instead.
  auto text = [&](const char* k, const char* fallback) {
    const auto it = params.find(k);
    return QString::fromStdString(it != params.end() && it->is_string() ? it->get<std::string>()
                                                                        : fallback);
  };
  auto* participant = new QLineEdit(text("participant", ""));
  participant->setPlaceholderText(QStringLiteral("the first participant"));
  auto* data = comboOf({"Video", "Share", "Auto"}, text("data", "Video"));
  auto* resolution = comboOf(resolutions(), text("resolution", setupOf(key).resolution.c_str()));
  form->addRow(QStringLiteral("Participant"), participant);
  form->addRow(QStringLiteral("Show"), data);
  form->addRow(QStringLiteral("Resolution"), resolution);
  form->addRow(QStringLiteral("Audio"), noteLabel(QStringLiteral("The meeting's mixed sound")));
  auto* setup = new Btn(QStringLiteral("Teams Setup\u2026"));
  form->addRow(QString(), setup);
  // editingFinished comes on Enter or loss of focus, so a half-typed name is not stored on each
  // keystroke; the combo boxes store at once on change.
  QObject::connect(participant, &QLineEdit::editingFinished, page, [=] {
    setParam(key, "participant", participant->text().trimmed().toStdString());
  });
  QObject::connect(data, &QComboBox::currentTextChanged, page,
                   [=](const QString& t) { setParam(key, "data", t.toStdString()); });
  QObject::connect(resolution, &QComboBox::currentTextChanged, page,
                   [=](const QString& t) { setParam(key, "resolution", t.toStdString()); });
  QObject::connect(setup, &QPushButton::clicked, page, [key] { openSetup(key); });
  return page;
}

QWidget* addInputPage(InputPageRegistry::NewInputs& result) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addWidget(noteLabel(QStringLiteral(
      "A participant of a Microsoft Teams meeting. All Teams inputs share one meeting.")));
  auto* form = new QFormLayout;
  auto* link = new QLineEdit(QString::fromStdString(setupOf({}).link));
  link->setPlaceholderText(linkPlaceholder());
  auto* participant = new QLineEdit;
  participant->setPlaceholderText(QStringLiteral("the first participant"));
  auto* data = comboOf({"Video", "Share", "Auto"}, QStringLiteral("Video"));
  form->addRow(QStringLiteral("Meeting Link"), link);
  form->addRow(QStringLiteral("Participant"), participant);
  form->addRow(QStringLiteral("Show"), data);
  v->addLayout(form);
  v->addStretch(1);
  // This runs after the page is built and reads the widgets through copied pointers, so the page
  // must still exist then. An empty link field falls back to the stored meeting, but text without
  // a recognisable link sets error and returns no input.
  result = [=](QString& error) -> std::vector<NewInput> {
    const QString typed = link->text().trimmed();
    const QString found = linkFromText(typed);
    if (!typed.isEmpty() && found.isEmpty()) {
      error = QStringLiteral("Enter a meeting link: ") + linkPlaceholder();
      return {};
    }
    NewInput in;
    in.type = "Teams";
    MeetingSetup s = setupOf({});
    if (!found.isEmpty()) s.link = found.toStdString();
    nlohmann::json params = {{"participant", participant->text().trimmed().toStdString()},
                             {"data", data->currentText().toStdString()},
                             {"resolution", s.resolution},
                             {"meeting", s}};
    in.source.params = params;
    // The two timers below exclude each other. A link found in the field makes known true, so only
    // the save runs; an empty field with a stored link does nothing more; an empty field without
    // one opens Setup. The delay lets this callable return its input first, and the save passes
    // false, as Save For Later does.
    const bool known = !s.link.empty();
    // Without a known meeting the Setup dialog asks for one.
    QTimer::singleShot(400, [known] {
      if (!known) openSetup();
    });
    if (!found.isEmpty()) QTimer::singleShot(400, [s] { saveSetup(s, false); });
    return {in};
  };
  return page;
}

}  // namespace

// Without a key the first Teams input is used. With no inputs at all the key stays empty and the
// dialog can still open, but its check refuses to save.
void openSetup(const std::string& key) {
  std::string k = key;
  if (k.empty() && !inputKeys().empty()) k = inputKeys().front();
  Window* w = meet::showOnce<Window>(setupWindow(), [k] { return buildSetup(k); });
  // The size is fitted on a later turn of the event loop, as the window was built with height 0;
  // passing w as context drops the call if the window is destroyed before then.
  if (w) QTimer::singleShot(0, w, [w] { w->adjustSize(); });
}

void openManager() {
  meet::showOnce<Window>(managerWindow(), [] { return buildManager(); });
}

void registerUi() {
  meet::registerWindow(
      QStringLiteral("teamsSetup"), [] { openSetup(); },
      [] { return static_cast<QWidget*>(setupWindow().data()); });
  meet::registerWindow(
      QStringLiteral("teamsManager"), [] { openManager(); },
      [] { return static_cast<QWidget*>(managerWindow().data()); });
  // participantMenu adds its own actions to the menu it is given, unlike the two entries below,
  // which open a window.
  meet::addInputMenu("Teams", QStringLiteral("Teams Participant"), {}, &participantMenu);
  meet::addInputMenu("Teams", QStringLiteral("Teams Setup\u2026"),
                     [](const std::string& key) { openSetup(key); });
  meet::addInputMenu("Teams", QStringLiteral("Teams Manager\u2026"),
                     [](const std::string&) { openManager(); });
  meet::addInputTab("Teams", QStringLiteral("Teams"), &inputTab);
  InputPageRegistry::Page page;
  page.name = QStringLiteral("Microsoft Teams");
  page.build = &addInputPage;
  InputPageRegistry::add(std::move(page));
}

}  // namespace brv::teams
