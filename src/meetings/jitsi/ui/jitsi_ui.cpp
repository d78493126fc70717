/*
 * Builds the Qt windows, menus and pages through which the operator runs the Jitsi meeting: the
 * setup dialog, the manager's participant table, an input's right-click menu and settings tab, and
 * the page that adds an input. registerUi hooks them into the program's registries and must run
 * before addParticipantInput can add anything, since it sets uiInputs. The widgets read status(),
 * participants() and the stored parameters, and write through calls such as setParam, changeSetup
 * and connectMeeting. The manager and the tab notice changes by polling a signature made of
 * version() and the store's change count.
 */
#include "meetings/jitsi/ui/jitsi_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QGridLayout>
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <optional>
#include <QScreen>
#include <QInputDialog>
#include <QHeaderView>
#include <QTreeWidget>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/new_input.h"
#include "app/store.h"
#include "engine/inputs/input_list.h"
#include "engine/module.h"
#include "meetings/jitsi/jitsi_service.h"
#include "meetings/jitsi/links.h"
#include "meetings/kit/ui/form_parts.h"
#include "meetings/kit/ui/input_menus.h"
#include "meetings/kit/ui/manager_frame.h"
#include "meetings/kit/ui/new_meeting_input.h"
#include "meetings/kit/ui/setup_dialog.h"
#include "meetings/kit/ui/windows.h"
#include "state/input_state.h"
#include "ui/kit/button.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/tree_refill.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::jitsi {

namespace {

// Where the Manager adds participants as inputs: the module's, set by
// registerUi.
InputList* uiInputs = nullptr;

// Holds the one setup window. A QPointer turns null when its window is destroyed, so no dangling
// pointer is left for the next openSetup or for the getter given to registerWindow.
QPointer<Window>& setupWindow() {
  static QPointer<Window> w;
  return w;
}

QPointer<Window>& managerWindow() {
  static QPointer<Window> w;
  return w;
}

// Composed on each call because the Kontur Talk domain comes from the settings and not from a
// constant.
QString linkPlaceholder() {
  return QStringLiteral("https://<space>.") + konturSettings().serviceDomain +
         QStringLiteral("/<room>  or  https://<jitsi server>/<room>");
}

// Shows a stored choice; one the list does not know is added and shown.
void selectText(QComboBox* combo, const std::string& text) {
  selectStoredValue(combo, QString::fromStdString(text));
}

// When `current` is not among the items the box stays on its first one, which Qt selects as soon
// as items are added.
QComboBox* comboOf(const QStringList& items, const QString& current) {
  auto* c = new QComboBox;
  c->addItems(items);
  if (const int i = c->findText(current, Qt::MatchExactly); i >= 0) c->setCurrentIndex(i);
  return c;
}

// The shared dialog builder does the work; this supplies the texts and the hooks for finding a
// link, refusing a setup and saving it. `key` decides which input's setup the dialog starts from.
Window* buildSetup(const std::string& key) {
  meet::SetupDialogConfig config;
  config.windowTitle = QStringLiteral("Jitsi Setup");
  config.brand = QStringLiteral("Jitsi \u00B7 Kontur Talk");
  config.colour = QStringLiteral("#2F7FD8");
  config.intro = QStringLiteral(
      "One meeting at a time for all Jitsi inputs: a Kontur Talk room or a room on any Jitsi Meet "
      "server. Brivane joins by the link as a guest, no login.");
  config.client = QStringLiteral("Jitsi");
  config.linkPlaceholder = linkPlaceholder();
  config.linkObjectName = QStringLiteral("jitsiLink");
  config.messageObjectName = QStringLiteral("jitsiSetupError");
  config.buttonPaste = true;
  config.choicesIgnoreCase = true;
  config.vpnNote = QStringLiteral(
      "With a VPN on, the meeting's video and sound may lose packets: Brivane then sends its media "
      "straight from the "
      "network adapter, past the VPN. Untick if this network reaches the meeting only through the "
      "VPN. Joining a "
      "Kontur Talk room as a guest accepts Kontur Talk's licence terms, as its own page does.");
  config.noLinkOnClipboard = QStringLiteral("No meeting link on the clipboard.");
  config.findLink = &findMeetingLink;
  // Returns the first objection, or an empty string when there is none. The missing input is
  // tested before the missing link, so with both missing only the input is mentioned.
  config.refusal = [](const MeetingSetup& s) {
    if (inputKeys().empty()) return QStringLiteral("Add a Jitsi input first.");
    if (s.link.empty())
      return QStringLiteral("Paste the meeting link: https://<space>.") +
             konturSettings().serviceDomain +
             QStringLiteral("/<room> or https://<jitsi server>/<room>.");
    return QString();
  };
  config.save = &saveSetup;
  return meet::buildSetupDialog(setupOf(key), config);
}

// Only "meeting" is taken over from the first Jitsi input, so the new input belongs to the same
// meeting but starts without the other's choices: {"meeting": M, "participant": "Ann", "audio":
// "Mixed"} leads to {"meeting": M, "participant": "Bob"}. With no Jitsi input yet, only the
// participant is set.
void addParticipantInput(const std::string& name) {
  const std::vector<std::string> keys = inputKeys();
  const nlohmann::json base = keys.empty() ? nlohmann::json::object() : paramsOf(keys.front());
  nlohmann::json params = nlohmann::json::object();
  // `base` is const, and operator[] on a const json requires the key to exist, so contains() has
  // to come first.
  if (base.contains("meeting")) params["meeting"] = base["meeting"];
  params["participant"] = name;
  InputSource source;
  source.params = params;
  if (uiInputs) uiInputs->add("Jitsi", source, name, {});
}

// The buttons and the context menu act through the service's functions and do not touch the table;
// the poll below redraws everything from the service's state, so an action shows up with the next
// redraw.
Window* buildManager() {
  meet::ManagerFrameConfig config;
  config.title = QStringLiteral("Jitsi Manager");
  config.setupButton = QStringLiteral("Jitsi Setup");
  config.columns = {QStringLiteral("Participant"), QStringLiteral("Camera"),
                    QStringLiteral("Microphone"),  QStringLiteral("Screen"),
                    QStringLiteral("Speaking"),    QStringLiteral("Inputs")};
  config.hint = QStringLiteral(
      "Right-click a participant to add them as a new input or show them on a Jitsi input. Each "
      "input carries "
      "its participant's own audio (Audio Source \u25B8 Isolated) or everybody (Mixed).");
  config.statusObjectName = QStringLiteral("jitsiState");
  config.treeObjectName = QStringLiteral("jitsiParticipants");
  config.stretchLastColumn = false;
  const meet::ManagerFrame frame = meet::buildManagerFrame(config);
  Window* w = frame.window;
  QLabel* state = frame.status;
  Btn* setup = frame.setup;
  Btn* join = frame.join;
  Btn* mute = frame.mute;
  QTreeWidget* table = frame.tree;
  QObject::connect(setup, &QPushButton::clicked, w, [] { openSetup(); });
  // One button connects and leaves. The state is read again at the click, because the label may be
  // one poll behind. Any state but "idle" and "failed" counts as being in the meeting, so a click
  // during joining leaves.
  QObject::connect(join, &QPushButton::clicked, w, [] {
    const QString st = status().state;
    if (st == QLatin1String("idle") || st == QLatin1String("failed"))
      connectMeeting();
    else
      leaveMeeting();
  });
  QObject::connect(mute, &QPushButton::clicked, w, [] { muteSelf(!status().mutedSelf); });
  QObject::connect(table, &QWidget::customContextMenuRequested, w, [table](const QPoint& at) {
    QTreeWidgetItem* row = table->itemAt(at);
    if (!row) return;
    // The name is copied before the menu opens: menu.exec() runs its own event loop, in which the
    // poll can clear the table and delete `row`.
    const std::string name = row->text(0).toStdString();
    QMenu menu;
    QObject::connect(menu.addAction(QStringLiteral("Add as New Input")), &QAction::triggered,
                     [name] { addParticipantInput(name); });
    QMenu* show = menu.addMenu(QStringLiteral("Show on Input"));
    // The actions capture the key and the name by value, not the InputState pointer, since the
    // store may change while the menu is open. A key the store has no input for gets no entry.
    for (const std::string& key : inputKeys())
      if (const InputState* in = std::as_const(Store::get()).input(key))
        QObject::connect(show->addAction(QStringLiteral("%1 %2").arg(in->number).arg(QString::fromStdString(in->title))),
                         &QAction::triggered, [key, name] { selectParticipant(key, name); });
    menu.exec(table->viewport()->mapToGlobal(at));
  });
  // The change count is shifted up 20 bits so that steps in both numbers do not cancel out.
  // Version 5 and count 3 give 5 ^ 3145728 = 3145733; without the shift, going from version 4 and
  // count 2 to 5 and 3 would give 6 both times and the change would be missed.
  new meet::ChangePoll(
      w, 300, [] { return QString::number(version() ^ (Store::get().changeCount() << 20)); },
      [=] {
        const Status st = status();
        // The line carries HTML tags of its own, so the status text and the room's name are
        // escaped; otherwise a "<" in either would be read as markup.
        QString line = QStringLiteral("<b>") + st.text.toHtmlEscaped() + QStringLiteral("</b>");
        if (!st.meeting.isEmpty())
          line += QStringLiteral("  \u00B7  %1 room ").arg(st.ktalk ? QStringLiteral("Kontur Talk") : QStringLiteral("Jitsi")) +
                  st.meeting.toHtmlEscaped();
        if (st.state == QLatin1String("connected") && st.mediaPastVpn) line += QStringLiteral("  \u00B7  media past the VPN");
        state->setText(line);
        const bool out = st.state == QLatin1String("idle") || st.state == QLatin1String("failed");
        join->setText(out ? QStringLiteral("Connect") : QStringLiteral("Leave Meeting"));
        mute->setText(st.mutedSelf ? QStringLiteral("Unmute Self") : QStringLiteral("Mute Self"));
        // One pass over the inputs gathers, per participant id, the numbers of the inputs showing
        // that participant, before any row is made. Inputs 2 and 5 on the same person give "2, 5"
        // in the last column. Ids are the keys because two participants may share a name; an input
        // that shows nobody is left out.
        std::map<std::string, QStringList> shownOn;
        for (const std::string& k : inputKeys()) {
          const Participant p = participantOf(k);
          if (const InputState* in = std::as_const(Store::get()).input(k); in && !p.id.empty())
            shownOn[p.id] << QString::number(in->number);
        }
        // Keep clear() and the row loop between the creation of this helper and done(), so that it
        // spans the whole rebuild. The old rows are deleted by clear(), so no row pointer may be
        // kept from one redraw to the next.
        TreeRefill refill(table);
        table->clear();
        for (const Participant& p : participants()) {
          auto* row = new QTreeWidgetItem(
              table, {QString::fromStdString(p.name), p.camera ? QStringLiteral("On") : QStringLiteral("Off"),
                      p.muted ? QStringLiteral("Muted") : QStringLiteral("On"),
                      p.sharing ? QStringLiteral("Sharing") : QString(),
                      p.speaking ? QStringLiteral("Speaking") : QString(), shownOn[p.id].join(QStringLiteral(", "))});
          row->setData(0, Qt::UserRole, QString::fromStdString(p.id));
          if (p.speaking)
            for (int c = 0; c < 6; ++c) row->setForeground(c, QColor(QStringLiteral("#39C46A")));
        }
        refill.done();
      });
  return w;
}

// A missing parameter and one that is not a string both give `fallback`; without the type test,
// get<std::string>() would throw on a number. The local copy of the parameters keeps the iterator
// valid.
std::string param(const std::string& key, const char* name, const std::string& fallback) {
  const nlohmann::json p = paramsOf(key);
  const auto it = p.find(name);
  return it != p.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Qt flips the check mark itself on a click, but nothing is stored unless `chosen` does it. The
// connection ends with the action, which the menu owns.
void addCheckAction(QMenu& menu, const QString& text, bool checked, std::function<void()> chosen) {
  QAction* a = menu.addAction(text);
  a->setCheckable(true);
  a->setChecked(checked);
  QObject::connect(a, &QAction::triggered, std::move(chosen));
}

// Joining counts as active too. This is the same split as on the manager's button, so an input's
// menu offers either Connect or Disconnect, never both.
bool meetingActive() {
  const QString st = status().state;
  return st != QLatin1String("idle") && st != QLatin1String("failed");
}

// The member pointer lets one function serve several text fields of the setup. The item's text is
// itself the stored value, so rewording an item leaves setups saved with the old wording without a
// check mark.
void choiceMenu(QMenu& menu, const QString& title, const QStringList& items, const std::string& current,
                const std::string& key, std::string MeetingSetup::*field) {
  QMenu* sub = menu.addMenu(title);
  for (const QString& item : items)
    addCheckAction(*sub, item, item.toStdString() == current, [key, field, value = item.toStdString()] {
      changeSetup(key, [&](MeetingSetup& s) { s.*field = value; });
    });
}

// The setup is read once, when the menu is built, and the check marks show that moment. The
// actions hold the key and go through changeSetup, so a choice alters one field and does not write
// this copy back.
void meetingMenu(QMenu& menu, const std::string& key) {
  const MeetingSetup s = setupOf(key);
  QObject::connect(menu.addAction(QStringLiteral("Your Name: ") + QString::fromStdString(s.name) + QStringLiteral("\u2026")),
                   &QAction::triggered, [key, name = s.name] {
                     bool ok = false;
                     const QString typed = QInputDialog::getText(MainWindow::instance(), QStringLiteral("Jitsi"),
                                                                 QStringLiteral("Your name in the meeting"),
                                                                 QLineEdit::Normal, QString::fromStdString(name), &ok)
                                               .trimmed();
                     // Cancelling, or a name of blanks alone, keeps the old name; surrounding
                     // blanks are cut, so "  Ann " is stored as "Ann".
                     if (ok && !typed.isEmpty())
                       changeSetup(key, [&](MeetingSetup& m) { m.name = typed.toStdString(); });
                   });
  choiceMenu(menu, QStringLiteral("Return Video Source"), returnVideos(), s.videoSource, key, &MeetingSetup::videoSource);
  choiceMenu(menu, QStringLiteral("Return Audio Source"), returnAudios(), s.audioSource, key, &MeetingSetup::audioSource);
  choiceMenu(menu, QStringLiteral("Resolution of New Inputs"), resolutions(), s.resolution, key, &MeetingSetup::resolution);
  menu.addSeparator();
  // The new value is fixed while the menu is built and not toggled at the click. If the setup
  // changes while the menu is open, the click still stores the opposite of the mark the operator
  // saw.
  addCheckAction(menu, QStringLiteral("Media Past a VPN"), s.direct, [key, v = !s.direct] {
    changeSetup(key, [&](MeetingSetup& m) { m.direct = v; });
  });
  addCheckAction(menu, QStringLiteral("Black Screen When There Is No Picture"), s.blackCards, [key, v = !s.blackCards] {
    changeSetup(key, [&](MeetingSetup& m) { m.blackCards = v; });
  });
}

// The menu is given names and not ids, because an input's "participant" parameter holds a name.
void participantMenu(QMenu& menu, const std::string& key) {
  std::vector<std::string> names;
  for (const Participant& p : participants()) names.push_back(p.name);
  meet::participantMenu(&menu, key, names);
}

void videoTypeMenu(QMenu& menu, const std::string& key) { meet::videoTypeMenu(&menu, key); }

// The setup's resolution goes along because it applies to an input with none of its own, as the
// settings tab also shows.
void resolutionMenu(QMenu& menu, const std::string& key) {
  meet::resolutionMenu(&menu, key, setupOf(key).resolution);
}

// Anything other than "Mixed", a missing value included, is marked as Isolated, so exactly one of
// the two entries is checked.
void audioMenu(QMenu& menu, const std::string& key) {
  const bool mixed = param(key, "audio", "Isolated") == "Mixed";
  addCheckAction(menu, QStringLiteral("Isolated"), !mixed, [key] { setParam(key, "audio", "Isolated"); });
  addCheckAction(menu, QStringLiteral("Mixed"), mixed, [key] { setParam(key, "audio", "Mixed"); });
}

// The registry keeps these functions after this one returns, so the entries copy the `jitsi` test
// instead of referring to it, and they read the meeting's state when they are called. An entry has
// either an action or a submenu.
void registerMenus() {
  auto jitsi = [](const InputState& in) { return meet::isType(in, "Jitsi"); };
  auto add = [](const QString& label, std::function<bool(const InputState&)> visible,
                std::function<void(const std::string&)> action,
                std::function<void(QMenu&, const std::string&)> submenu = {}) {
    InputMenuEntry e;
    e.label = label;
    e.visible = std::move(visible);
    e.action = std::move(action);
    e.submenu = std::move(submenu);
    InputMenuRegistry::add(std::move(e));
  };
  add(QStringLiteral("Jitsi Setup\u2026"), jitsi, [](const std::string& key) { openSetup(key); });
  add(QStringLiteral("Jitsi Manager"), jitsi, [](const std::string&) { openManager(); });
  add(QStringLiteral("Connect"), [jitsi](const InputState& in) { return jitsi(in) && !meetingActive(); },
      [](const std::string&) { connectMeeting(); });
  add(QStringLiteral("Disconnect"), [jitsi](const InputState& in) { return jitsi(in) && meetingActive(); },
      [](const std::string&) { leaveMeeting(); });
  add(QStringLiteral("Meeting Settings"), jitsi, {}, &meetingMenu);
  add(QStringLiteral("Participant Source"), jitsi, {}, &participantMenu);
  add(QStringLiteral("Video Type"), jitsi, {}, &videoTypeMenu);
  add(QStringLiteral("Participant Resolution"), jitsi, {}, &resolutionMenu);
  add(QStringLiteral("Audio Source"), jitsi, {}, &audioMenu);
  // Mute Self and Unmute Self differ only in the mutedSelf test, so at most one is visible. Unlike
  // Disconnect they require exactly "connected", so neither appears while the meeting is still
  // being joined.
  add(QStringLiteral("Mute Self"),
      [jitsi](const InputState& in) {
        const Status st = status();
        return jitsi(in) && st.state == QLatin1String("connected") && !st.mutedSelf;
      },
      [](const std::string&) { muteSelf(true); });
  add(QStringLiteral("Unmute Self"),
      [jitsi](const InputState& in) {
        const Status st = status();
        return jitsi(in) && st.state == QLatin1String("connected") && st.mutedSelf;
      },
      [](const std::string&) { muteSelf(false); });
}

// The boxes write the operator's choices to the input's parameters, and `refresh` reads the
// parameters back twice a second, so a change made in a menu or another window reaches an open
// tab.
QWidget* inputTab(const std::string& key) {
  auto* page = new QWidget;
  page->setProperty("light", true);
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(14, 12, 14, 12);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  // Column 2 and the empty row 7 take up the spare space, which keeps the controls together at the
  // top left. A new row of controls must move the stretch row down.
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(7, 1);
  auto* state = new QLabel;
  state->setObjectName(QStringLiteral("jitsiTabStatus"));
  state->setWordWrap(true);
  auto* participant = new QComboBox;
  participant->setObjectName(QStringLiteral("jitsiTabParticipant"));
  auto* data = comboOf({"Video", "Share", "Auto"}, QStringLiteral("Video"));
  auto* resolution = comboOf(resolutions(), QString::fromStdString(setupOf(key).resolution));
  auto* audio = comboOf({"Isolated", "Mixed"}, QStringLiteral("Isolated"));
  grid->addWidget(new QLabel(QStringLiteral("Status")), 0, 0);
  grid->addWidget(state, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Participant Source")), 1, 0);
  grid->addWidget(participant, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Video Type")), 2, 0);
  grid->addWidget(data, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Participant Resolution")), 3, 0);
  grid->addWidget(resolution, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Audio Source")), 4, 0);
  grid->addWidget(audio, 4, 1);
  // In the theme's text colour: the tab is drawn in the theme's colours.
  auto* audioNote = meet::hintLabel(
      QStringLiteral("Isolated: this participant's own audio. Mixed: everybody in the meeting."));
  audioNote->setStyleSheet(QStringLiteral("font-size:12px;"));
  grid->addWidget(audioNote, 5, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  auto* setup = new QPushButton(QStringLiteral("Jitsi Setup\u2026"));
  auto* manager = new QPushButton(QStringLiteral("Jitsi Manager"));
  buttons->addWidget(setup);
  buttons->addWidget(manager);
  buttons->addStretch(1);
  grid->addLayout(buttons, 6, 0, 1, 3);
  // `activated` fires only for the operator's own choice, not for setCurrentIndex or clear, so
  // `refresh` can refill the boxes without writing parameters back. The item's data is used
  // instead of its text: it is empty for "First Participant" and lacks the "(not in the meeting)"
  // suffix.
  QObject::connect(participant, &QComboBox::activated, page,
                   [=](int i) { selectParticipant(key, participant->itemData(i).toString().toStdString()); });
  QObject::connect(data, &QComboBox::activated, page, [=](int) { setParam(key, "data", data->currentText().toStdString()); });
  QObject::connect(resolution, &QComboBox::activated, page,
                   [=](int) { setParam(key, "resolution", resolution->currentText().toStdString()); });
  QObject::connect(audio, &QComboBox::activated, page, [=](int) { setParam(key, "audio", audio->currentText().toStdString()); });
  QObject::connect(setup, &QPushButton::clicked, page, [key] { openSetup(key); });
  QObject::connect(manager, &QPushButton::clicked, page, [] { openManager(); });
  // Shared because the timer's connection holds a copy of `refresh`, and that copy and the direct
  // call below must remember the same signature. The empty optional makes the first call fill the
  // tab whatever the signature is.
  auto last = std::make_shared<std::optional<std::uint64_t>>();
  auto refresh = [=] {
    const std::uint64_t sig = version() ^ (Store::get().changeCount() << 20);
    if (*last && **last == sig) return;
    // Leaving before the signature is stored only postpones the update: the first tick after the
    // list closes still sees a difference and refills it.
    if (participant->view()->isVisible()) return;  // never under the operator's pointer
    *last = sig;
    const Participant shown = participantOf(key);
    const Status st = status();
    state->setText(st.text + (shown.id.empty() ? QString() : QStringLiteral(" \u00B7 showing ") + QString::fromStdString(shown.name)));
    const std::string current = param(key, "participant", "");
    participant->clear();
    participant->addItem(QStringLiteral("First Participant"), QString());
    std::vector<std::string> listed;
    for (const Participant& p : participants()) {
      // Two guests both called "Ann" get one entry, since the choice is stored by name and a
      // second entry would store the same value.
      if (std::find(listed.begin(), listed.end(), p.name) != listed.end()) continue;
      listed.push_back(p.name);
      participant->addItem(QString::fromStdString(p.name), QString::fromStdString(p.name));
    }
    // A stored participant who is absent stays listed and selected: "Bob" appears as "Bob (not in
    // the meeting)" with "Bob" as its data. Without this entry the box would fall back to "First
    // Participant" although the input still asks for Bob.
    if (!current.empty() && std::find(listed.begin(), listed.end(), current) == listed.end())
      participant->addItem(QString::fromStdString(current) + QStringLiteral(" (not in the meeting)"),
                           QString::fromStdString(current));
    // With no name stored, the empty string matches the empty data of "First Participant" at index
    // 0.
    const int at = participant->findData(QString::fromStdString(current));
    participant->setCurrentIndex(at >= 0 ? at : 0);
    selectText(data, param(key, "data", "Video"));
    // An input without its own resolution shows the meeting setup's, as the box did when it was
    // created.
    selectText(resolution, param(key, "resolution", setupOf(key).resolution));
    selectText(audio, param(key, "audio", "Isolated"));
  };
  // The timer is the page's child and the page is the connection's context, so both end with the
  // tab and `refresh` cannot run on deleted boxes. The direct call fills the tab at once instead
  // of after half a second.
  auto* timer = new QTimer(page);
  timer->setInterval(500);
  QObject::connect(timer, &QTimer::timeout, page, refresh);
  timer->start();
  refresh();
  return page;
}

// Returns the page and hands back through `result` the function that turns the entered link into
// inputs; building the page creates no input by itself.
QWidget* addInputPage(InputPageRegistry::NewInputs& result) {
  auto* page = new QWidget;
  page->setProperty("light", true);
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(14, 12, 14, 12);
  v->setSpacing(8);
  auto* title = new QLabel(QStringLiteral("Jitsi \u00B7 Kontur Talk"));
  title->setStyleSheet(QStringLiteral("font-size:30px;font-weight:800;color:%1;").arg(QStringLiteral("#2F7FD8")));
  v->addWidget(title);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  row->addWidget(new QLabel(QStringLiteral("Meeting Link")));
  auto* link = new QLineEdit(QString::fromStdString(setupOf({}).link));
  link->setPlaceholderText(linkPlaceholder());
  row->addWidget(link, 1);
  auto* paste = new QPushButton(QStringLiteral("Paste Link"));
  row->addWidget(paste);
  v->addLayout(row);
  auto* banner = new QLabel(QStringLiteral(
      "Paste the link of a Kontur Talk room or of a room on a Jitsi Meet server and click OK: Brivane joins as a "
      "guest, no login and nothing to install."));
  banner->setWordWrap(true);
  banner->setStyleSheet(
      QStringLiteral("background:%1;color:#fff;padding:7px 10px;font-size:12px;").arg(QStringLiteral("#2F7FD8")));
  v->addWidget(banner);
  v->addWidget(
      meet::hintLabel(QStringLiteral("Each Jitsi input shows one participant's camera or screen "
                                     "share. Add more Jitsi inputs for more participants "
                                     "(or right-click a participant in the Jitsi Manager): they "
                                     "all join the same meeting. Every input carries its "
                                     "participant's own audio (or everybody: Audio Source \u25B8 "
                                     "Mixed). Brivane is a participant too and sends a "
                                     "return feed: an output as its camera and an audio bus, with "
                                     "an automatic mix-minus, as its microphone.")));
  v->addStretch(1);
  QObject::connect(paste, &QPushButton::clicked, page, [link] {
    // A clipboard without a meeting link leaves the typed text alone.
    const QString found = findMeetingLink(QApplication::clipboard()->text());
    if (!found.isEmpty()) link->setText(found);
  });
  // `result` belongs to the caller and may outlive the page. The QPointer turns null with the line
  // edit, and the link is then taken as empty instead of being read from a deleted widget.
  QPointer<QLineEdit> field = link;
  result = [field](QString& error) -> std::vector<NewInput> {
    meet::NewMeetingInputConfig config;
    config.type = "Jitsi";
    config.title = "Jitsi";
    config.notALink = QStringLiteral("This is not a meeting link (https://<space>.") +
                      konturSettings().serviceDomain +
                      QStringLiteral("/<room> or https://<jitsi server>/<room>).");
    config.findLink = [](const QString& text) { return findMeetingLink(text); };
    config.readSetup = [](const nlohmann::json& j, MeetingSetup& s) { from_json(j, s); };
    config.idle = [] { return status().state == QLatin1String("idle"); };
    config.saveSetup = &saveSetup;
    config.openSetup = [](const std::string& key) { openSetup(key); };
    config.setupWithoutInput = true;
    return meet::newMeetingInput(config, field ? field->text() : QString(), error);
  };
  return page;
}

}  // namespace

// Finds a link inside pasted text such as an invitation. Words without both a slash and a dot are
// skipped: in "and/or see" followed by a link, "and/or" has no dot and "see" no slash, so the link
// is the first word tried. The first word normalizeLink accepts wins.
QString findMeetingLink(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  for (const QString& part : text.split(blanks, Qt::SkipEmptyParts)) {
    if (!part.contains(QLatin1Char('/')) || !part.contains(QLatin1Char('.'))) continue;
    const QString found = normalizeLink(part);
    if (!found.isEmpty()) return found;
  }
  // When no word was accepted the whole text gets one try, so a host name without a dot still
  // reaches normalizeLink. The caller gets its result as it is, empty included.
  return normalizeLink(text);
}

// An empty key stands for the first Jitsi input. With no Jitsi input it stays empty, and the
// dialog's refusal then asks for one to be added.
void openSetup(const std::string& key) {
  std::string k = key;
  if (k.empty() && !inputKeys().empty()) k = inputKeys().front();
  Window* w = meet::showOnce<Window>(setupWindow(), [k] { return buildSetup(k); });
  // The zero timer puts the fitting off until control is back in the event loop. With `w` as its
  // context, the call is dropped if the window is destroyed before that.
  if (w) QTimer::singleShot(0, w, [w] { meet::fitOnScreen(w); });
}

void openManager() { meet::showOnce<Window>(managerWindow(), [] { return buildManager(); }); }

// Keeps the address of `inputs`, so the list must live as long as the manager can add
// participants.
void registerUi(InputList& inputs) {
  uiInputs = &inputs;
  // Each window is registered with a function that opens it and one that returns it. The latter
  // reads the QPointer on each call, so it gives null while no such window exists.
  meet::registerWindow(QStringLiteral("jitsiSetup"), [] { openSetup(); },
                       [] { return static_cast<QWidget*>(setupWindow().data()); });
  meet::registerWindow(QStringLiteral("jitsiManager"), [] { openManager(); },
                       [] { return static_cast<QWidget*>(managerWindow().data()); });
  registerMenus();
  InputPageRegistry::Page page;
  page.name = QStringLiteral("Jitsi / Kontur Talk");
  page.icon = QStringLiteral("grid");
  page.after = QStringLiteral("Telemost");
  page.build = &addInputPage;
  InputPageRegistry::add(std::move(page));
  meet::addInputTab("Jitsi", QStringLiteral("Jitsi"), &inputTab);
  ToolsMenuRegistry::add(
      {QStringLiteral("Jitsi Manager"), [] { openManager(); }, QStringLiteral("Jitsi"), 59});
}

void initUi(ModuleContext& context) { registerUi(context.inputList()); }

void shutdownUi() {}

}  // namespace brv::jitsi
