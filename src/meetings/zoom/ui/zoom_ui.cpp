// Where the Zoom user interface attaches: the context-menu entries of Zoom
// inputs, the Add Input page, the input settings tab, the Tools menu entries
// and the window ids. Menus and pages are built anew each time they show.
#include <QActionGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "meetings/kit/ui/windows.h"
#include "meetings/zoom/plugin_offer.h"
#include "meetings/zoom/zoom.h"
#include "meetings/zoom/zoom_module.h"
#include "meetings/zoom/ui/zoom_windows.h"
#include "state/input_state.h"
#include "ui/kit/modal.h"
#include "ui/main_window.h"

namespace brv::zoom {

namespace {

// Hooks Zoom into the application's menus, pages and windows. registerUi hands builder functions
// to the registries; the application calls them later, and they read the input's parameters or the
// meeting setup at that moment to decide what is ticked. A chosen entry writes through setParam,
// selectParticipant or changeSetup, and the next menu shows the result. The helper here ignores
// the new tick state Qt reports: each entry's callback already carries the value to set, so
// picking a ticked choice sets the same value again.
QAction* checkable(QMenu& menu, const QString& text, bool checked, std::function<void()> fn) {
  QAction* action = menu.addAction(text);
  action->setCheckable(true);
  action->setChecked(checked);
  QObject::connect(action, &QAction::triggered, [fn = std::move(fn)] { fn(); });
  return action;
}

// Adds a submenu with one entry for each value. If the current value isn't in the list, no entry
// is ticked. Every entry takes its own copies of the setter and the value, because the references
// end when this function returns, long before a click.
void choiceMenu(QMenu& parent, const QString& title, const std::vector<std::string>& values,
                const std::string& current, const std::function<void(const std::string&)>& set) {
  QMenu* menu = parent.addMenu(title);
  for (const std::string& v : values)
    checkable(*menu, QString::fromStdString(v), v == current, [set, v] { set(v); });
}

// Fills the menu from a snapshot of the setup. The snapshot only decides ticks and labels; it is
// never written back.
void meetingSettings(QMenu& menu, const std::string& key) {
  const MeetingSetup s = setupOf(key);
  // Each entry changes a single field through changeSetup, so it can't overwrite other fields with
  // values from when the menu was built. The key is captured by value because the closures outlive
  // this call.
  auto edit = [key](std::function<void(MeetingSetup&)> fn) { changeSetup(key, fn); };
  QAction* name = menu.addAction("Your Name: " + QString::fromStdString(s.name) + "\u2026");
  QObject::connect(name, &QAction::triggered, [key, current = s.name] {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(MainWindow::instance(), "Zoom", "Your name in the meeting",
                              QLineEdit::Normal, QString::fromStdString(current), &ok)
            .trimmed();
    // Cancelling and entering only spaces both leave the name alone.
    if (ok && !answer.isEmpty())
      changeSetup(key, [&](MeetingSetup& m) { m.name = answer.toStdString(); });
  });
  choiceMenu(menu, "Capture Mode", {"Recording", "Streaming"}, s.capture,
             [edit](const std::string& v) { edit([v](MeetingSetup& m) { m.capture = v; }); });
  choiceMenu(menu, "Return Video Source", returnVideos(), s.videoSource,
             [edit](const std::string& v) { edit([v](MeetingSetup& m) { m.videoSource = v; }); });
  choiceMenu(menu, "Return Audio Source", returnAudios(), s.audioSource,
             [edit](const std::string& v) { edit([v](MeetingSetup& m) { m.audioSource = v; }); });
  QMenu* mic = menu.addMenu("Microphone Mode");
  // This entry and the next write fixed values rather than toggling, so choosing the ticked one
  // keeps the mode and exactly one of them is ticked.
  checkable(*mic, "Original sound for musicians", s.originalSound,
            [edit] { edit([](MeetingSetup& m) { m.originalSound = true; }); });
  checkable(*mic, "Noise removal (Zoom default)", !s.originalSound,
            [edit] { edit([](MeetingSetup& m) { m.originalSound = false; }); });
  mic->addSeparator();
  // The three options below stay visible but can't be chosen while noise removal is on; their
  // ticks still show the stored values.
  const bool on = s.originalSound;
  // The opposite of the present value is worked out while the menu is built: with the option on, v
  // is false and a click turns it off.
  checkable(*mic, "High-fidelity music mode", s.hifiMusic, [edit, v = !s.hifiMusic] {
    edit([v](MeetingSetup& m) { m.hifiMusic = v; });
  })->setEnabled(on);
  checkable(*mic, "Echo cancellation", s.echoCancel, [edit, v = !s.echoCancel] {
    edit([v](MeetingSetup& m) { m.echoCancel = v; });
  })->setEnabled(on);
  checkable(*mic, "Stereo audio", s.stereo, [edit, v = !s.stereo] {
    edit([v](MeetingSetup& m) { m.stereo = v; });
  })->setEnabled(on);
  choiceMenu(menu, "Resolution of New Inputs", resolutions(), s.resolution,
             [edit](const std::string& v) { edit([v](MeetingSetup& m) { m.resolution = v; }); });
  menu.addSeparator();
  checkable(menu, "Black Screen When There Is No Picture", s.blackCards,
            [edit, v = !s.blackCards] { edit([v](MeetingSetup& m) { m.blackCards = v; }); });
}

// Falls back when the key is missing and also when its value isn't a string; without that test,
// get would throw on a number or null.
std::string stringParam(const nlohmann::json& p, const char* key, const std::string& fallback) {
  auto it = p.find(key);
  return it != p.end() && it->is_string() ? it->get<std::string>() : fallback;
}

QLabel* notice(const QString& text, const QString& colour) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet(
      QString("background:%1;color:#fff;padding:7px 10px;font-size:12px;").arg(colour));
  return label;
}

// Builds the page and fills in collect, the callback that delivers the new inputs. The page has no
// fields of its own, so OK adds one input with default settings.
QWidget* addInputPage(InputPageRegistry::NewInputs& collect) {
  auto* page = new QWidget;
  page->setProperty("light", true);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  auto* title = new QLabel("zoom");
  title->setStyleSheet("font-size:34px;font-weight:800;color:#2D8CFF;");
  layout->addWidget(title);
  // Picks one of three notices: red without the plug-in, green with an SDK, orange for a plug-in
  // whose SDK string is empty. An input can be added in all three cases.
  const PluginCaps pc = pluginCaps();
  if (!pc.installed)
    layout->addWidget(notice(
        "Zoom Plugin for Brivane is not installed. It is a separate download (the Zoom Meeting "
        "SDK, about 300 MB): install it here or from brivane.com/brivane/download. Click OK to add "
        "a Zoom input anyway.",
        "#B3261E"));
  else if (!pc.sdk.empty())
    layout->addWidget(notice(
        "Click OK to add a Zoom input, then set up the meeting (right-click the input \u25B8 Zoom "
        "Setup).",
        "#1F8B24"));
  else
    layout->addWidget(
        notice("This Zoom Plugin has no Zoom SDK: only simulated test meetings work.", "#B26B00"));
  auto hint = [](const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet("color:#555;font-size:12px;");
    return label;
  };
  layout->addWidget(hint(
      "Each Zoom input shows one participant's camera or screen share with their own audio. Add "
      "more Zoom inputs for more participants: they all join the same meeting. Brivane joins as a "
      "participant and sends a return feed (an output and an audio bus with an automatic "
      "mix-minus)."));
  layout->addWidget(hint(pluginLine(pc)));
  auto* row = new QHBoxLayout;
  auto* button = new QPushButton(pc.installed ? "Zoom Plugin\u2026"
                                              : "Download and Install the Zoom Plugin\u2026");
  QObject::connect(button, &QPushButton::clicked, [] { openPluginInstaller(); });
  row->addWidget(button);
  row->addStretch(1);
  layout->addLayout(row);
  // Built hidden and empty; it appears only if the answer below reports an update.
  QLabel* update = notice("", "#B26B00");
  update->hide();
  layout->addWidget(update);
  if (pc.installed) {
    // The answer may come after the page has been closed. The guarded pointer is null by then, and
    // the callback does nothing.
    QPointer<QLabel> guard(update);
    // The offer passed in is ignored; the version is read through pluginOffer() instead, after the
    // check that an update is available.
    fetchPluginOffer([guard](PluginOffer) {
      if (guard && pluginUpdateAvailable()) {
        guard->setText("Zoom Plugin " + QString::fromStdString(pluginOffer().version) +
                       " is available: Zoom Plugin\u2026 \u25B8 Update");
        guard->show();
      }
    });
  }
  layout->addStretch(1);
  // Runs later than the page is built, so it asks for the Zoom inputs anew. It never fills in the
  // error text, so it never refuses.
  collect = [](QString&) {
    nlohmann::json params = nlohmann::json::object();
    const std::vector<std::string> keys = zoomInputKeys();
    if (!keys.empty()) {
      const nlohmann::json first = paramsOf(keys.front());
      // A further input takes over the meeting of the first one, so both belong to the same
      // meeting.
      if (first.contains("meeting")) params["meeting"] = first["meeting"];
    }
    // With no meeting to copy, the setup dialog follows. The input is only returned from here and
    // doesn't exist yet, so opening is put off by 400 ms.
    if (!params.contains("meeting"))
      QTimer::singleShot(400, qApp, [] {
        // Looked up again when the timer fires, and the last key is taken as the new input. If
        // none was added, no dialog opens.
        const std::vector<std::string> now = zoomInputKeys();
        if (!now.empty()) openSetup(now.back());
      });
    NewInput input;
    input.type = "Zoom";
    input.title = "Zoom";
    input.source.params = params;
    return std::vector<NewInput>{input};
  };
  return page;
}

}  // namespace

// An empty name stands for the first participant, so that entry is ticked when the parameter is
// missing or empty.
void participantMenu(QMenu& menu, const std::string& key) {
  const std::string wanted = stringParam(paramsOf(key), "participant", "");
  checkable(menu, "First Participant", wanted.empty(), [key] { selectParticipant(key, ""); });
  menu.addSeparator();
  // Participants are chosen by name, so two who share one can't be told apart here and get a
  // single entry. Brivane itself is left out.
  std::vector<std::string> seen;
  for (const Participant& p : participants()) {
    if (p.me || std::find(seen.begin(), seen.end(), p.name) != seen.end()) continue;
    seen.push_back(p.name);
    checkable(menu, QString::fromStdString(p.name), p.name == wanted,
              [key, name = p.name] { selectParticipant(key, name); });
  }
  // Keeps the stored choice visible while that person is away: it is listed and ticked, but
  // choosing it does nothing.
  if (!wanted.empty() && std::find(seen.begin(), seen.end(), wanted) == seen.end())
    checkable(menu, QString::fromStdString(wanted) + " (not in the meeting)", true, [] {});
}

void videoTypeMenu(QMenu& menu, const std::string& key) {
  const std::string v = stringParam(paramsOf(key), "data", "Video");
  // The label on the left, the stored value on the right. "Video" is also what counts when nothing
  // is stored.
  const std::pair<const char*, const char*> items[] = {
      {"Camera (Video)", "Video"},
      {"Screen Share", "Share"},
      {"Auto (Share while sharing, else Camera)", "Auto"}};
  for (const auto& [text, value] : items)
    checkable(menu, text, v == value,
              [key, value = std::string(value)] { setParam(key, "data", value); });
}

void resolutionMenu(QMenu& menu, const std::string& key) {
  // An input without a resolution of its own shows the one from the meeting setup as ticked.
  // Choosing an entry stores it on the input, and from then on the setup's value no longer matters
  // for this menu.
  const std::string v = stringParam(paramsOf(key), "resolution", setupOf(key).resolution);
  for (const std::string& r : resolutions())
    checkable(menu, QString::fromStdString(r), r == v,
              [key, r] { setParam(key, "resolution", r); });
}

void audioMenu(QMenu& menu, const std::string& key) {
  const nlohmann::json p = paramsOf(key);
  const std::string v = stringParam(p, "audio", "Isolated");
  for (const char* a : {"Isolated", "Mixed", "Share"})
    checkable(menu, a, v == a, [key, a = std::string(a)] { setParam(key, "audio", a); });
  QMenu* language = menu.addMenu("Language");
  // An empty language stands for the original audio, so a missing parameter ticks that entry.
  const std::string current = stringParam(p, "language", "");
  checkable(*language, "Original Audio", current.empty(), [key] { setParam(key, "language", ""); });
  for (const std::string& l : languages())
    checkable(*language, QString::fromStdString(l), l == current,
              [key, l] { setParam(key, "language", l); });
}

void registerUi() {
  // The registries are only ever added to here, so a second call would list every entry twice; the
  // flag makes it return early.
  static bool done = false;
  if (done) return;
  done = true;
  // Entries shown for Zoom inputs in some meeting states only.
  auto when = [](const QString& label, std::function<bool(const Status&)> test,
                 std::function<void()> fn) {
    InputMenuEntry entry;
    entry.label = label;
    entry.visible = [test](const InputState& input) {
      return meet::isType(input, "Zoom") && test(status());
    };
    entry.action = [fn](const std::string&) { fn(); };
    InputMenuRegistry::add(std::move(entry));
  };
  meet::addInputMenu("Zoom", "Zoom Setup\u2026", [](const std::string& k) { openSetup(k); });
  meet::addInputMenu("Zoom", "Zoom Manager", [](const std::string&) { openManager(); });
  // This test and the next overlap: while reconnecting, both Connect and Disconnect are shown.
  // While connected or joining only Disconnect is, and in any other state only Connect.
  when(
      "Connect", [](const Status& s) { return s.state != "connected" && s.state != "joining"; },
      [] { connectMeeting(); });
  when(
      "Disconnect",
      [](const Status& s) {
        return s.state == "connected" || s.state == "joining" || s.state == "reconnecting";
      },
      [] { leaveMeeting(); });
  // The five entries from here on, up to the audio one, have no action of their own; the builder
  // passed last fills their submenu.
  meet::addInputMenu("Zoom", "Meeting Settings", {}, meetingSettings);
  meet::addInputMenu("Zoom", "Participant Source", {}, participantMenu);
  meet::addInputMenu("Zoom", "Video Type", {}, videoTypeMenu);
  meet::addInputMenu("Zoom", "Max Participant Resolution", {}, resolutionMenu);
  meet::addInputMenu("Zoom", "Audio Source", {}, audioMenu);
  // This and the next entry exclude each other through mutedSelf, so at most one shows, and
  // neither does outside a connected meeting.
  when(
      "Mute Self", [](const Status& s) { return s.state == "connected" && !s.mutedSelf; },
      [] { muteSelf(true); });
  when(
      "Unmute Self", [](const Status& s) { return s.state == "connected" && s.mutedSelf; },
      [] { muteSelf(false); });
  InputPageRegistry::add({"Zoom", "grid", addInputPage, false, ""});
  meet::addInputTab("Zoom", "Zoom", buildInputTab);
  ToolsMenuRegistry::add({"Zoom Manager", [] { openManager(); }, "Zoom", 57});
  // Each window id is registered with a function that opens the window and one that returns it, or
  // null while it isn't there.
  meet::registerWindow(
      "zoomManager", [] { openManager(); }, managerWindow);
  meet::registerWindow(
      "zoomSetup", [] { openSetup(""); }, setupWindow);
  meet::registerWindow(
      "zoomPlugin", [] { openPluginInstaller(); }, installerWindow);
  ToolsMenuRegistry::add({"Zoom Plugin\u2026", [] { openPluginInstaller(); }, "Zoom", 57});
}

}  // namespace brv::zoom
