/*
 * Connects Telemost to the user interface: the input menus, the page for adding an input, the
 * settings tab, the tools menu and the named dialogs. Start-up sets how the manager adds inputs
 * and then fills the registries; from then on the registered functions run on demand and read the
 * current status and setup each time. Links typed or pasted by the user pass through findLink.
 * Most menus and the new-input step are thin fittings over the meeting kit, with Telemost's own
 * setup and names put in.
 */
#include "meetings/telemost/ui/telemost_ui.h"
#include "meetings/kit/ui/input_menus.h"
#include "meetings/kit/ui/new_meeting_input.h"
#include "meetings/kit/ui/setup_menu.h"

#include "engine/module.h"
#include "engine/inputs/input_list.h"
#include "meetings/kit/ui/windows.h"
#include "meetings/telemost/ui/input_tab.h"
#include "meetings/telemost/ui/manager.h"
#include "meetings/telemost/ui/setup_dialog.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "meetings/telemost/facade.h"
#include "meetings/telemost/hosts.h"
#include "meetings/telemost/links.h"
#include "state/input_state.h"
#include "ui/kit/modal.h"
#include "ui/main_window.h"

namespace brv::telemost {
namespace {

bool isTelemost(const InputState& in) { return in.type == "Telemost"; }

// Shows the shape of a link with the configured host, so the hint follows the loaded hosts.
QString linkForm() { return QStringLiteral("https://") + hosts().linkHost + QStringLiteral("/j/…"); }

}  // namespace

// A failed meeting counts as inactive, so the menu then offers Connect and not Disconnect.
bool meetingActive() {
  const QString state = status().state;
  return state != QLatin1String("idle") && state != QLatin1String("failed");
}

// Finds a meeting link inside free text such as a copied invitation. Each word that mentions
// telemost is tried in turn and the first that normalizes wins; the result is empty when nothing
// fits.
QString findLink(const QString& text) {
  static const QRegularExpression start(QStringLiteral("(https?://)?telemost"),
                                        QRegularExpression::CaseInsensitiveOption);
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (!word.contains(QLatin1String("telemost"), Qt::CaseInsensitive)) continue;
    const QRegularExpressionMatch m = start.match(word);
    // Drops whatever is stuck to the front of the link: a word with a bracket before "https" is
    // read from the "https" on.
    const QString link = normalizeLink(m.hasMatch() ? word.mid(m.capturedStart()) : word);
    if (!link.isEmpty()) return link;
  }
  // Last try with the whole text, for input in which no single word gave a link, such as text that
  // does not mention telemost at all.
  return normalizeLink(text);
}

// The action is a child of the menu and goes away with it. The checked state is fixed when the
// menu is built.
void addCheck(QWidget* menu, const QString& text, bool checked, std::function<void()> run) {
  auto* action = new QAction(text, menu);
  action->setCheckable(true);
  action->setChecked(checked);
  QObject::connect(action, &QAction::triggered, action, [run] { run(); });
  menu->addAction(action);
}

void meetingSettingsMenu(QMenu* menu, const std::string& key) {
  meet::meetingSettingsMenu(
      menu, key, QStringLiteral("Telemost"), setupOf(key),
      [](const std::string& k, const std::function<void(MeetingSetup&)>& edit) {
        changeSetup(k, edit);
      });
}

// Lists the participants as they are when the menu is filled; the names are passed on with any
// duplicates.
void participantMenu(QMenu* menu, const std::string& key) {
  std::vector<std::string> names;
  for (const Participant& p : participants()) names.push_back(p.name);
  meet::participantMenu(menu, key, names);
}

void videoTypeMenu(QMenu* menu, const std::string& key) { meet::videoTypeMenu(menu, key); }

void resolutionMenu(QMenu* menu, const std::string& key) {
  // The meeting setup's resolution goes along as the value for an input without its own, as the
  // settings tab does too.
  meet::resolutionMenu(menu, key, setupOf(key).resolution);
}

void audioSourceMenu(QMenu* menu, const std::string& key) { meet::mixedAudioMenu(menu, key); }

// Turns the text of the page's link field into new inputs through the kit, with any refusal
// returned in error.
std::vector<NewInput> makeInputs(QString& error, const QString& linkText) {
  meet::NewMeetingInputConfig config;
  config.type = "Telemost";
  config.title = "Telemost";
  config.notALink =
      QStringLiteral("This is not a Telemost meeting link (") + linkForm() + QStringLiteral(").");
  config.findLink = [](const QString& text) { return findLink(text); };
  config.readSetup = [](const nlohmann::json& j, MeetingSetup& s) { from_json(j, s); };
  // Only "idle" passes here; a failed meeting does not count as idle, unlike in meetingActive.
  config.idle = [] { return status().state == QLatin1String("idle"); };
  config.saveSetup = &saveSetup;
  config.openSetup = [](const std::string& key) { openSetup(key); };
  return meet::newMeetingInput(config, linkText, error);
}

// Builds the page and hands back, through maker, the function that creates the inputs. The page
// itself changes nothing in the meeting.
QWidget* inputPage(std::function<std::vector<NewInput>(QString&)>& maker) {
  auto* page = new QWidget;
  page->setProperty("light", true);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  auto* title = new QLabel(QStringLiteral("Telemost"));
  title->setStyleSheet(QStringLiteral("font-size:32px;font-weight:800;color:%1;").arg(QStringLiteral("#2FA84F")));
  layout->addWidget(title);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  row->addWidget(new QLabel(QStringLiteral("Meeting Link")));
  // Starts with the link found for an empty input key, so a link already set up need not be pasted
  // again.
  auto* field = new QLineEdit(QString::fromStdString(setupOf(std::string()).link));
  field->setPlaceholderText(linkForm());
  row->addWidget(field, 1);
  auto* paste = new QPushButton(QStringLiteral("Paste Link"));
  row->addWidget(paste);
  layout->addLayout(row);
  QObject::connect(paste, &QPushButton::clicked, field, [field] {
    const QString found = findLink(QGuiApplication::clipboard()->text());
    // A clipboard without a link leaves the typed text as it is.
    if (!found.isEmpty()) field->setText(found);
  });
  auto* banner = new QLabel(QStringLiteral(
      "Paste the link of a Yandex Telemost meeting and click OK: Brivane joins as a guest, no login and nothing to "
      "install."));
  banner->setWordWrap(true);
  banner->setStyleSheet(
      QStringLiteral("background:%1;color:#fff;padding:7px 10px;font-size:12px;").arg(QStringLiteral("#2FA84F")));
  layout->addWidget(banner);
  auto* hint = new QLabel(QStringLiteral(
      "Each Telemost input shows one participant's camera or screen share. Add more Telemost inputs for more "
      "participants: they all join the same meeting. The meeting's sound is one mix on every Telemost input. "
      "Brivane is a participant too and sends a return feed: an output as its camera and an audio bus, with an "
      "automatic mix-minus, as its microphone."));
  hint->setWordWrap(true);
  layout->addWidget(hint);
  layout->addStretch(1);
  // The maker can outlive the page. The weak pointer then reads as null and an empty text is used
  // in place of a deleted field.
  QPointer<QLineEdit> weak(field);
  maker = [weak](QString& error) { return makeInputs(error, weak ? weak->text() : QString()); };
  return page;
}

// Sets the adder that the manager's "Add as New Input" calls. The input list is held by pointer,
// so it must outlive the use of that function.
void initUi(ModuleContext& context) {
  InputList* list = &context.inputList();
  inputAdder() = [list](const std::string& type, const nlohmann::json& params, const std::string& title) {
    InputSource source;
    source.params = params;
    list->add(type, source, title);
  };
  registerUi();
}

void shutdownUi() {}

// Fills the registries once; the tests given here run later, each time a registry asks whether an
// entry applies.
void registerUi() {
  // Joins the type check to a state test. The type comes first, so the status is not read for
  // inputs of other kinds.
  auto when = [](std::function<bool()> test) {
    return [test](const InputState& in) { return isTelemost(in) && test(); };
  };
  InputMenuRegistry::add({QString::fromUtf8("Telemost Setup…"), &isTelemost,
                          [](const std::string& key) { openSetup(key); }, {}, false});
  InputMenuRegistry::add({QStringLiteral("Telemost Manager"), &isTelemost, [](const std::string&) { openManager(); },
                          {}, false});
  // Connect and Disconnect use opposite tests, so a Telemost input is offered one of them at a
  // time.
  InputMenuRegistry::add({QStringLiteral("Connect"), when([] { return !meetingActive(); }),
                          [](const std::string&) { connectMeeting(); }, {}, false});
  InputMenuRegistry::add({QStringLiteral("Disconnect"), when([] { return meetingActive(); }),
                          [](const std::string&) { leaveMeeting(); }, {}, false});
  InputMenuRegistry::add({QStringLiteral("Meeting Settings"), &isTelemost, {},
                          [](QMenu& menu, const std::string& key) { meetingSettingsMenu(&menu, key); }, false});
  // These four menus have the same signature, so one loop registers them in the order listed.
  const std::pair<const char*, void (*)(QMenu*, const std::string&)> choices[] = {
      {"Participant Source", &participantMenu},
      {"Video Type", &videoTypeMenu},
      {"Participant Resolution", &resolutionMenu},
      {"Audio Source", &audioSourceMenu}};
  // The pointer is copied into the lambda by name, as the loop variable is gone by the time the
  // menu opens.
  for (const auto& [label, fill] : choices)
    InputMenuRegistry::add({QString::fromUtf8(label), &isTelemost, {},
                            [fill = fill](QMenu& menu, const std::string& key) { fill(&menu, key); }, false});
  // Mute and Unmute need the connected state and opposite mute flags, so at most one shows, and
  // neither does while joining or after a failure.
  InputMenuRegistry::add({QStringLiteral("Mute Self"), when([] {
                            const MeetingStatus s = status();
                            return s.state == QLatin1String("connected") && !s.mutedSelf;
                          }),
                          [](const std::string&) { muteSelf(true); }, {}, false});
  InputMenuRegistry::add({QStringLiteral("Unmute Self"), when([] {
                            const MeetingStatus s = status();
                            return s.state == QLatin1String("connected") && s.mutedSelf;
                          }),
                          [](const std::string&) { muteSelf(false); }, {}, false});
  InputPageRegistry::add({QStringLiteral("Telemost"), QStringLiteral("grid"), &inputPage, true, QStringLiteral("Zoom")});
  meet::addInputTab("Telemost", QStringLiteral("Telemost"), &inputTab);
  ToolsMenuRegistry::add(
      {QStringLiteral("Telemost Manager"), [] { openManager(); }, QStringLiteral("Telemost"), 58});
  // Other code opens the windows by these names, such as the settings tab's setup button and the
  // module's show-or-hide function, so the strings must match on both sides. The setup dialog gets
  // an empty key here and picks the first Telemost input itself.
  DialogRegistry::add(QStringLiteral("telemostManager"), [] { openManager(); });
  DialogRegistry::add(QStringLiteral("telemostSetup"), [] { openSetup(std::string()); });
}

}  // namespace brv::telemost
