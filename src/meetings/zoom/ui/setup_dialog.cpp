// The Zoom Setup dialog: the one meeting of all Zoom inputs (host an own
// meeting or join one by number and passcode), Brivane's name, the capture
// mode, the return feed and its sound, the sign-in and the plug-in line.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include "meetings/kit/ui/form_parts.h"
#include "meetings/kit/ui/windows.h"
#include "meetings/zoom/account.h"
#include "meetings/zoom/invite.h"
#include "meetings/zoom/plugin_offer.h"
#include "meetings/zoom/ui/zoom_windows.h"
#include "meetings/zoom/zoom.h"
#include "ui/kit/button.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::zoom {

namespace {

// Edits one MeetingSetup in a form. buildSetup loads the setup of an input, fills the widgets from
// it and leaves it unchanged in the closures; the store closure reads the widgets back, checks
// them and passes the result to saveSetup. The login row runs beside this on its own timer, and
// the meeting list is filled by an asynchronous call. Nothing typed into the form is saved until
// Connect or Save For Later passes the checks, and Cancel just closes the window. The pointer here
// is handed to showOnce and turns null when the dialog is destroyed.
QPointer<Window> g_setup;
const char* kPortal = "zoom.us";

QLabel* note(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet("color:#555;font-size:12px;");
  return label;
}

// The paragraph tag makes Qt treat the tooltip as rich text, which it wraps; a plain one would run
// on as a single long line. Because of that the text has to be escaped.
QLabel* help(const QString& text) {
  auto* label = new QLabel("\u24D8");
  label->setCursor(Qt::WhatsThisCursor);
  label->setStyleSheet("color:#2D8CFF;font-size:15px;font-weight:700;");
  label->setToolTip("<p style='white-space:normal'>" + text.toHtmlEscaped() + "</p>");
  return label;
}

// Builds a choice list with the stored value selected. MatchFixedString ignores case, so a stored
// "recording" selects "Recording" and is saved in that spelling the next time.
QComboBox* options(const std::vector<std::string>& items, const std::string& current) {
  auto* box = new QComboBox;
  for (const std::string& item : items) box->addItem(QString::fromStdString(item));
  // A stored choice the list does not know is added and shown, so OK
  // keeps it.
  const int i = box->findText(QString::fromStdString(current), Qt::MatchFixedString);
  if (i >= 0)
    box->setCurrentIndex(i);
  else
    selectStoredValue(box, QString::fromStdString(current));
  return box;
}

}  // namespace

namespace {

Window* buildSetup(const std::string& givenKey) {
  // An empty key, as the Tools menu and the manager pass it, means the first Zoom input. If there
  // is none, the key stays empty, the dialog still opens, and the store step refuses to save.
  std::string key = givenKey;
  if (key.empty() && !zoomInputKeys().empty()) key = zoomInputKeys().front();
  // Kept by value as the base for saving, so fields that have no widget here survive the round
  // trip.
  const MeetingSetup start = setupOf(key);
  auto* window = new Window("Zoom Setup", 620, 0, MainWindow::instance(), true);

  auto* panel = new QWidget;
  panel->setProperty("light", true);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(14, 12, 14, 12);
  v->setSpacing(8);
  window->bodyLayout->addWidget(panel);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* title = new QLabel("zoom");
  title->setStyleSheet("font-size:30px;font-weight:800;color:#2D8CFF;");
  header->addWidget(title);
  header->addWidget(note("One meeting at a time for all Zoom inputs."), 1, Qt::AlignBottom);
  v->addLayout(header);

  auto* loginRow = new QHBoxLayout;
  loginRow->setSpacing(6);
  loginRow->addWidget(new QLabel("Login"));
  loginRow->addSpacing(8);
  auto* loginStatus = new QLabel;
  loginStatus->setWordWrap(true);
  loginRow->addWidget(loginStatus, 1);
  auto* logIn = new QPushButton("Log In");
  auto* logOut = new QPushButton("Log Out");
  loginRow->addWidget(logIn);
  loginRow->addWidget(logOut);
  v->addLayout(loginRow);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(2, 1);
  auto* hostRadio = new QRadioButton("Host a Meeting");
  auto* joinRadio = new QRadioButton("Join a Meeting");
  auto* eventRadio = new QRadioButton("Join Event");
  // Disabled, so it can't be picked. That leaves two possible types, and store can treat
  // everything that isn't Host as Join.
  eventRadio->setEnabled(false);
  auto* group = new QButtonGroup(window);
  group->addButton(hostRadio);
  group->addButton(joinRadio);
  group->addButton(eventRadio);
  (start.type == "Host" ? hostRadio : joinRadio)->setChecked(true);
  // Holds just the stored meeting until Refresh fills it. Each entry shows topic and number, such
  // as "Standup (123456789)", and carries the bare number as its data, which is what gets saved.
  auto* meetings = new QComboBox;
  if (!start.hostId.empty())
    meetings->addItem(start.hostTopic.empty()
                          ? QString::fromStdString(start.hostId)
                          : QString::fromStdString(start.hostTopic + " (" + start.hostId + ")"),
                      QString::fromStdString(start.hostId));
  auto* refresh = new QPushButton("Refresh");
  auto* id = new QLineEdit(QString::fromStdString(start.id));
  id->setPlaceholderText("Meeting ID");
  auto* password = new QLineEdit(QString::fromStdString(start.password));
  password->setPlaceholderText("Passcode");
  // Masked, as the state masks it: the operator's screen may be shared.
  password->setEchoMode(QLineEdit::Password);
  auto* paste = new QPushButton("Paste Invite Link");
  grid->addWidget(hostRadio, 0, 0);
  grid->addWidget(meetings, 0, 1, 1, 2);
  grid->addWidget(refresh, 0, 3);
  grid->addWidget(joinRadio, 1, 0);
  grid->addWidget(new QLabel("Meeting ID"), 1, 1);
  grid->addWidget(id, 1, 2);
  grid->addWidget(paste, 1, 3);
  grid->addWidget(new QLabel("Password"), 2, 1);
  grid->addWidget(password, 2, 2);
  grid->addWidget(eventRadio, 3, 0);
  auto* eventRow = new QHBoxLayout;
  eventRow->addWidget(note("Not supported yet"));
  eventRow->addWidget(
      help("Zoom Events are not supported yet: run the event in the Zoom app and "
           "join its session as a meeting."));
  eventRow->addStretch(1);
  grid->addLayout(eventRow, 3, 1, 1, 3);
  v->addLayout(grid);

  auto* settings = new QGridLayout;
  settings->setHorizontalSpacing(8);
  settings->setVerticalSpacing(6);
  settings->setColumnStretch(3, 1);
  auto* name = new QLineEdit(QString::fromStdString(start.name));
  auto* capture = options({"Recording", "Streaming"}, start.capture);
  auto* resolution = options(resolutions(), start.resolution);
  auto* video = options(returnVideos(), start.videoSource);
  auto* audio = options(returnAudios(), start.audioSource);
  auto* mic = new QComboBox;
  mic->addItems({"Original sound for musicians", "Noise removal (Zoom default)"});
  // Index 0 means original sound here, in couple and in store, so the order of the two entries
  // must not change.
  mic->setCurrentIndex(start.originalSound ? 0 : 1);
  auto* hifi = new QCheckBox("High-fidelity music mode");
  auto* echo = new QCheckBox("Echo cancellation");
  auto* stereo = new QCheckBox("Stereo audio");
  hifi->setChecked(start.hifiMusic);
  echo->setChecked(start.echoCancel);
  stereo->setChecked(start.stereo);
  settings->addWidget(new QLabel("Your Name"), 0, 0);
  settings->addWidget(name, 0, 1, 1, 3);
  settings->addWidget(new QLabel("Capture Mode"), 1, 0);
  settings->addWidget(capture, 1, 1);
  settings->addWidget(
      help(QString(
               "Recording: the host gives Brivane local recording permission (nothing is "
               "recorded on Zoom); Brivane asks for it by itself. So that nobody has to click: ") +
           kPortal +
           " \u25B8 Settings \u25B8 Recording \u25B8 Record to computer files \u25B8 Who can "
           "request "
           "host permission to record? \u25B8 External meeting participants \u25B8 Auto approve "
           "their permission requests. Logged in here as the host, Brivane joins the host's "
           "meetings already allowed. Streaming: live streaming permission instead (nothing is "
           "streamed)."),
      1, 2);
  // Rows 2, 4 and 8 of this grid are left unused; an empty row in a QGridLayout takes up no
  // height.
  settings->addWidget(new QLabel("Max Participant Resolution"), 3, 0);
  settings->addWidget(resolution, 3, 1);
  settings->addWidget(help("A ceiling: Zoom may send less (network, camera, plan). HD needs Group "
                           "HD on the Zoom account."),
                      3, 2);
  auto* returnTitle = new QLabel("Return Feed (to participants)");
  returnTitle->setStyleSheet("font-weight:600;");
  settings->addWidget(returnTitle, 5, 0, 1, 3);
  settings->addWidget(new QLabel("Video Source"), 6, 0);
  settings->addWidget(video, 6, 1);
  settings->addWidget(help("Automatic mix-minus: the participants never hear themselves. One "
                           "return feed per meeting."),
                      6, 2);
  settings->addWidget(new QLabel("Audio Source"), 7, 0);
  settings->addWidget(audio, 7, 1);
  settings->addWidget(new QLabel("Microphone Mode"), 9, 0);
  settings->addWidget(mic, 9, 1);
  settings->addWidget(
      help("How Zoom treats the return audio. Original sound sends the mix as it is (no noise "
           "removal or level riding); echo cancellation is only for a microphone in the same room "
           "as the meeting's loudspeakers. Changes apply in the meeting at once."),
      9, 2);
  auto* checks = new QHBoxLayout;
  checks->setSpacing(14);
  checks->addWidget(hifi);
  checks->addWidget(echo);
  checks->addWidget(stereo);
  checks->addStretch(1);
  settings->addLayout(checks, 10, 1, 1, 2);
  v->addLayout(settings);

  // Read once when the dialog is built: the test meeting box, the plug-in line and the button
  // label don't follow an installation made while it is open.
  const PluginCaps caps = pluginCaps();
  auto* simulate =
      new QCheckBox("Simulated test meeting (no Zoom: test participants, return feed loopback)");
  simulate->setChecked(start.simulate);
  // Offered when the setup already simulates, when the plug-in has no SDK, or when the environment
  // variable is exactly "1". An existing simulated setup can therefore always be switched off
  // again.
  simulate->setVisible(start.simulate || caps.sdk.empty() || qgetenv("BRV_ZOOM_SIMULATE") == "1");
  v->addWidget(simulate);
  auto* black = new QCheckBox(
      "Black screen when there is no picture (no \u201CNot connected\u201D, \u201CCamera off\u201D "
      "cards)");
  black->setChecked(start.blackCards);
  v->addWidget(black);
  auto* pluginRow = new QHBoxLayout;
  pluginRow->setSpacing(8);
  pluginRow->addWidget(note(pluginLine(caps)), 1);
  auto* pluginButton =
      new QPushButton(caps.installed ? "Zoom Plugin\u2026" : "Install Zoom Plugin\u2026");
  QObject::connect(pluginButton, &QPushButton::clicked, [] { openPluginInstaller(); });
  pluginRow->addWidget(pluginButton);
  v->addLayout(pluginRow);
  auto* message = new QLabel;
  message->setObjectName("zoomSetupMessage");
  message->setWordWrap(true);
  message->setStyleSheet("color:#B3261E;");
  v->addWidget(message);

  // The three music options apply to original sound only. They are disabled but keep their ticks,
  // so switching the mode back and forth loses nothing, and store saves them in either mode.
  auto couple = [=] {
    const bool on = mic->currentIndex() == 0;
    hifi->setEnabled(on);
    echo->setEnabled(on);
    stereo->setEnabled(on);
  };
  // Called once by hand, because the signal fires only when the index changes later.
  couple();
  QObject::connect(mic, &QComboBox::currentIndexChanged, window, couple);
  // The order of the tests decides what is shown: a pending login hides the account and any
  // earlier error, and an error shows only while nobody is logged in.
  auto loginRefresh = [=] {
    const Account a = account();
    if (a.pending)
      loginStatus->setText("Waiting for the Zoom login in your browser\u2026");
    else if (a.loggedIn)
      loginStatus->setText("Logged in as " + (a.name.isEmpty() ? QString("Zoom user") : a.name) +
                           (a.email.isEmpty() ? QString() : " (" + a.email + ")"));
    else if (!a.error.isEmpty())
      loginStatus->setText(a.error);
    else
      loginStatus->setText("Not logged in: Connect opens the Zoom login in your browser first");
    logIn->setEnabled(!a.loggedIn && !a.pending);
    // Log Out is also available while a login is pending, when Log In is not.
    logOut->setEnabled(a.loggedIn || a.pending);
    refresh->setEnabled(a.loggedIn);
    meetings->setEnabled(a.loggedIn);
    // Hosting needs an account, except in a simulated meeting. Disabling the button doesn't
    // uncheck it, so a stored Host setup stays Host while logged out.
    hostRadio->setEnabled(a.loggedIn || simulate->isChecked());
  };
  loginRefresh();
  // The login finishes in the browser, outside this dialog, so its state is polled twice a second.
  // As a child of the window the timer stops when the window is destroyed.
  auto* timer = new QTimer(window);
  QObject::connect(timer, &QTimer::timeout, window, loginRefresh);
  timer->start(500);
  // Updates the Host button at once instead of at the next tick.
  QObject::connect(simulate, &QCheckBox::toggled, window, loginRefresh);
  QObject::connect(logIn, &QPushButton::clicked, [] { login({}); });
  QObject::connect(logOut, &QPushButton::clicked, [] { logout(); });
  QObject::connect(refresh, &QPushButton::clicked, window, [=] {
    meet::showFormMessage(message, "Loading your meetings\u2026");
    // The reply can arrive after the dialog has gone. The closure holds plain pointers to the
    // message label and the radio button as well, and since all of them live in the same window,
    // this one guard covers them.
    QPointer<QComboBox> list(meetings);
    listMeetings([=](std::vector<HostedMeeting> found, QString error) {
      if (!list) return;
      // On success the error is empty, which replaces the loading text.
      meet::showFormMessage(message, error);
      // The chosen number is taken before the list is cleared and looked up again afterwards, so a
      // refresh keeps the operator's choice. If that meeting is gone, the combo box stays on its
      // first entry.
      const QString current = list->currentData().toString();
      list->clear();
      for (const HostedMeeting& m : found)
        list->addItem(QString::fromStdString(m.topic + " (" + m.id + ")"),
                      QString::fromStdString(m.id));
      const int again = list->findData(current, Qt::UserRole, Qt::MatchFixedString);
      if (again >= 0) list->setCurrentIndex(again);
      // Returns here so that the hint about having no meetings doesn't overwrite the error.
      if (!error.isEmpty()) return;
      if (found.empty())
        meet::showFormMessage(message, QString("No upcoming meetings: schedule one on ") + kPortal +
                                           ", then Refresh.");
      else
        hostRadio->setChecked(true);
    });
  });
  QObject::connect(paste, &QPushButton::clicked, window, [=] {
    const Invite invite = inviteFromText(QApplication::clipboard()->text());
    if (invite.meetingId.isEmpty()) {
      meet::showFormMessage(message, "No Zoom invite link on the clipboard.");
      return;
    }
    id->setText(invite.meetingId);
    // A link without a passcode leaves the field as it is.
    if (!invite.passcode.isEmpty()) password->setText(invite.passcode);
    // Removes a message left by an earlier attempt.
    message->clear();
  });
  // Collects the form, checks it, saves and closes. Each failed check shows its message and
  // returns before saving, so the dialog stays open with the input intact. The flag is passed on
  // to saveSetup: true from Connect, false from Save For Later.
  auto store = [=](bool rejoin) {
    MeetingSetup s = start;
    s.type = hostRadio->isChecked() ? "Host" : "Join";
    // The length check further down counts what is left here, not the characters typed.
    s.id = digitsOf(id->text().toStdString());
    s.password = password->text().trimmed().toStdString();
    s.hostId = meetings->currentData().toString().toStdString();
    QString topic = meetings->currentText();
    // Takes the number off the displayed text again. Only the last bracket goes, because the
    // pattern is anchored at the end: "Sync (2) (123456789)" becomes "Sync (2)".
    topic.remove(QRegularExpression(R"(\s*\(\d+\)$)"));
    // Without a chosen meeting no topic is stored either.
    s.hostTopic = s.hostId.empty() ? std::string() : topic.toStdString();
    // A blank name, or one made of spaces, falls back to "Brivane".
    s.name = name->text().trimmed().isEmpty() ? "Brivane" : name->text().trimmed().toStdString();
    s.capture = capture->currentText().toStdString();
    s.resolution = resolution->currentText().toStdString();
    s.videoSource = video->currentText().toStdString();
    s.audioSource = audio->currentText().toStdString();
    s.originalSound = mic->currentIndex() == 0;
    s.hifiMusic = hifi->isChecked();
    s.echoCancel = echo->isChecked();
    s.stereo = stereo->isChecked();
    // A hidden box never counts, whatever its tick. isVisible is also false once the window is
    // hidden, so this has to be read before the close at the end.
    s.simulate = simulate->isChecked() && simulate->isVisible();
    s.blackCards = black->isChecked();
    // The setup belongs to the Zoom inputs, so without one there is nowhere to keep it.
    if (zoomInputKeys().empty()) {
      meet::showFormMessage(message, "Add a Zoom input first.");
      return;
    }
    // Applies to joining only: 8 digits are refused, 9 and 11 pass, 12 are refused. In Host mode a
    // half-typed number in this field blocks nothing.
    if (s.type == "Join" && (s.id.size() < 9 || s.id.size() > 11)) {
      meet::showFormMessage(message, "The Meeting ID is 9 to 11 digits.");
      return;
    }
    if (s.type == "Host" && s.hostId.empty()) {
      meet::showFormMessage(
          message,
          QString("Choose one of your meetings (Refresh), or schedule one on ") + kPortal + ".");
      return;
    }
    // Saved first and closed second, since the values were read from widgets that belong to the
    // window.
    saveSetup(s, rejoin);
    window->close();
  };
  Btn* connect = window->addFooterButton("Connect", true);
  Btn* later = window->addFooterButton("Save For Later");
  Btn* cancel = window->addFooterButton("Cancel");
  QObject::connect(connect, &QPushButton::clicked, window, [store] { store(true); });
  QObject::connect(later, &QPushButton::clicked, window, [store] { store(false); });
  QObject::connect(cancel, &QPushButton::clicked, window, &QWidget::close);
  // Once shown: every wrapped label gets its height, and the dialog fits the screen.
  QTimer::singleShot(0, window, [window] { meet::fitOnScreen(window); });
  return window;
}

}  // namespace

// The builder borrows the key by reference, so it has to run before this function returns. The key
// matters only when a dialog is actually built.
void openSetup(const std::string& key) {
  meet::showOnce<Window>(g_setup, [&key] { return buildSetup(key); });
}

// Null while no setup dialog exists.
QWidget* setupWindow() { return g_setup; }

}  // namespace brv::zoom
