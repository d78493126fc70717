// Where the MTS Link user interface attaches: input context-menu entries,
// the Add Input page, the input settings tab, the Tools menu and the
// window ids.
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/new_input.h"
#include "engine/module.h"
#include "meetings/kit/ui/new_meeting_input.h"
#include "meetings/kit/ui/setup_menu.h"
#include "meetings/mtslink/links.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/service.h"
#include "meetings/mtslink/ui/mtslink_ui.h"
#include "meetings/mtslink/ui/ui_inputs.h"
#include "meetings/mtslink/ui/ui_parts.h"
#include "meetings/mtslink/ui_hooks.h"
#include "state/input_state.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/main_window.h"

namespace brv::mtslink {
namespace {

// One pointer for the process, returned by reference so that the getter and the setter below share
// it. The list is not owned here.
InputList*& inputsSlot() {
  static InputList* list = nullptr;
  return list;
}

bool isMtsLink(const InputState& in) { return in.type == "MtsLink"; }

// Every entry built here is tied to MTS Link inputs first; `visible` can only narrow that further.
// An empty `visible` shows the entry on all of them, and it has to be tested because calling an
// empty std::function throws.
InputMenuEntry action(const char* label, std::function<bool(const InputState&)> visible,
                      std::function<void(const std::string&)> run) {
  InputMenuEntry e;
  e.label = QString::fromUtf8(label);
  e.visible = [visible](const InputState& in) { return isMtsLink(in) && (!visible || visible(in)); };
  e.action = std::move(run);
  return e;
}

// Submenus have no extra condition: they appear on each MTS Link input, in a meeting or not, and
// are filled by the given function.
InputMenuEntry submenu(const char* label, std::function<void(QMenu&, const std::string&)> fill) {
  InputMenuEntry e;
  e.label = QString::fromUtf8(label);
  e.visible = &isMtsLink;
  e.submenu = std::move(fill);
  return e;
}

bool connectedState() { return status().state == QLatin1String("connected"); }

}  // namespace

InputList* uiInputs() { return inputsSlot(); }
void setUiInputs(InputList* inputs) { inputsSlot() = inputs; }

// Defined by exclusion: any state but idle and failed counts. A new state name in the service
// would therefore count as being in a meeting, and the menus would offer Disconnect.
bool inMeeting() {
  const QString s = status().state;
  return s != QLatin1String("idle") && s != QLatin1String("failed");
}

// The kit builds the menu from the present setup and hands each edit back as a function, which
// changeSetup applies for that input's key.
void fillMeetingMenu(QMenu& menu, const std::string& key) {
  meet::meetingSettingsMenu(
      &menu, key, QStringLiteral("MTS Link"), setupOf(key),
      [](const std::string& k, const std::function<void(MeetingSetup&)>& edit) {
        changeSetup(k, edit);
      });
}

// Gives the kit's common page logic the MTS Link pieces: how to find a link, read and save a
// setup, and open the dialog. The kit does the work and gets `error` to report through.
std::vector<NewInput> newInputsFor(const QString& text, QString& error) {
  meet::NewMeetingInputConfig config;
  config.type = "MtsLink";
  config.title = "MTS Link";
  config.notALink =
      QStringLiteral("This is not a meeting link (") + linkPattern() + QStringLiteral(").");
  config.findLink = [](const QString& text) { return findMeetingLink(text); };
  config.readSetup = [](const nlohmann::json& j, MeetingSetup& s) { from_json(j, s); };
  // Stricter than !inMeeting(): after a failed join the state is "failed", which is not idle here
  // although the menus offer Connect.
  config.idle = [] { return status().state == QLatin1String("idle"); };
  config.saveSetup = &saveSetup;
  config.openSetup = [](const std::string& key) { openSetup(key); };
  return meet::newMeetingInput(config, text, error);
}

// The guard makes a second call do nothing at all, even with another list, so entries are not
// registered twice and the first list stays in use.
void registerUi(InputList& inputs) {
  static bool done = false;
  if (done) return;
  done = true;
  setUiInputs(&inputs);
  managerOpener() = &openManagerWindow;
  InputMenuRegistry::add(action("MTS Link Setup…", {}, [](const std::string& k) { openSetup(k); }));
  InputMenuRegistry::add(action("MTS Link Manager", {}, [](const std::string&) { openManager(); }));
  // This condition and the next one are opposites, so an MTS Link input shows exactly one of
  // Connect and Disconnect.
  InputMenuRegistry::add(action("Connect", [](const InputState&) { return !inMeeting(); },
                                [](const std::string&) { connectMeeting(); }));
  InputMenuRegistry::add(action("Disconnect", [](const InputState&) { return inMeeting(); },
                                [](const std::string&) { leaveMeeting(); }));
  InputMenuRegistry::add(submenu("Meeting Settings", &fillMeetingMenu));
  InputMenuRegistry::add(submenu("Participant Source", &fillParticipantMenu));
  InputMenuRegistry::add(submenu("Video Type", &fillVideoTypeMenu));
  InputMenuRegistry::add(submenu("Participant Resolution", &fillResolutionMenu));
  InputMenuRegistry::add(submenu("Audio Source", &fillAudioMenu));
  // The two mute entries exclude each other and both need a connected state. Connected and muted
  // shows only Unmute Self; while joining, neither is there.
  InputMenuRegistry::add(action("Mute Self", [](const InputState&) { return connectedState() && !status().muted; },
                                [](const std::string&) { muteSelf(true); }));
  InputMenuRegistry::add(action("Unmute Self", [](const InputState&) { return connectedState() && status().muted; },
                                [](const std::string&) { muteSelf(false); }));

  InputPage page;
  page.name = QStringLiteral("MTS Link");
  page.icon = QStringLiteral("grid");
  page.inMenu = true;
  page.after = QStringLiteral("Telemost");
  // Builds the page's widget and sets `result`, the function that turns the field's text into new
  // inputs when it is called later.
  page.build = [](InputPageRegistry::NewInputs& result) -> QWidget* {
    auto* w = new QWidget;
    w->setProperty("light", true);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("MTS Link"));
    title->setStyleSheet(QStringLiteral("font-size:30px;font-weight:800;color:%1;").arg(kBrandColour));
    v->addWidget(title);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new QLabel(QStringLiteral("Meeting Link")));
    // Starts with the link of the setup for the empty key, so a meeting already set up need not be
    // pasted again.
    auto* edit = new QLineEdit(QString::fromStdString(setupOf(std::string()).link));
    edit->setObjectName(QStringLiteral("mtslinkPageLink"));
    edit->setPlaceholderText(linkPattern());
    row->addWidget(edit, 1);
    auto* paste = new Btn(QStringLiteral("Paste Link"));
    row->addWidget(paste);
    v->addLayout(row);
    auto* banner = new QLabel(QStringLiteral(
        "Paste the link of an MTS Link meeting and click OK: Brivane joins as a guest, no login and nothing to "
        "install."));
    banner->setWordWrap(true);
    banner->setStyleSheet(QStringLiteral("background:%1;color:#fff;padding:7px 10px;font-size:12px;").arg(kBrandColour));
    v->addWidget(banner);
    v->addWidget(noteLabel(QStringLiteral(
        "Each MTS Link input shows one participant's camera or screen share. Add more MTS Link inputs for more "
        "participants (or right-click a participant in the MTS Link Manager): they all join the same meeting. Every "
        "input carries the meeting's audio. Brivane is a participant too and sends a return feed: an output as its "
        "camera and an audio bus, with an automatic mix-minus, as its microphone.")));
    v->addStretch();
    // Takes just the link out of the copied text, so a whole invitation works. When the clipboard
    // holds no link, the field keeps what it had.
    QObject::connect(paste, &QPushButton::clicked, edit, [edit] {
      const QString found = findMeetingLink(QApplication::clipboard()->text());
      if (!found.isEmpty()) edit->setText(found);
    });
    // `result` is kept by the caller and can outlive the page. The QPointer then reads null and an
    // empty text is passed on, instead of a deleted field being used.
    QPointer<QLineEdit> guarded = edit;
    result = [guarded](QString& error) { return newInputsFor(guarded ? guarded->text() : QString(), error); };
    return w;
  };
  InputPageRegistry::add(std::move(page));
  // The predicate keeps the tab off inputs of other types, the same test the menu entries use.
  InputSettingsTabRegistry::add({QStringLiteral("MTS Link"), &isMtsLink, &buildInputTab});
  ToolsMenuRegistry::add(
      {QStringLiteral("MTS Link Manager"), [] { openManager(); }, QStringLiteral("MTS Link"), 61});
  // Each window id is registered twice: once with the function that opens the window, once with
  // the one that finds it. The finder answers null while the window is closed, so it can be asked
  // at any time without opening anything.
  DialogRegistry::add(QStringLiteral("mtslinkManager"), [] { openManager(); });
  DialogRegistry::addWindow(QStringLiteral("mtslinkManager"), [] { return static_cast<QObject*>(managerWindow()); });
  // The empty key opens the setup without tying it to a particular input, as the manager's own
  // setup button does.
  DialogRegistry::add(QStringLiteral("mtslinkSetup"), [] { openSetup(std::string()); });
  DialogRegistry::addWindow(QStringLiteral("mtslinkSetup"), [] { return static_cast<QObject*>(setupWindow()); });
}

void initUi(ModuleContext& context) { registerUi(context.inputList()); }

void shutdownUi() {}

}  // namespace brv::mtslink
