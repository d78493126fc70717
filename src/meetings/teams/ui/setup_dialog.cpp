// The Teams Setup dialog: the meeting link, the name Brivane joins under,
// the picture size asked for new inputs and the return feed. "Connect"
// stores the setup on every Teams input and joins; "Save For Later" only
// stores it.
#include <QPointer>
#include <QTimer>

#include "meetings/kit/ui/form_parts.h"
#include "meetings/kit/ui/setup_dialog.h"
#include "meetings/kit/ui/windows.h"
#include "meetings/teams/links.h"
#include "meetings/teams/teams_service.h"
#include "meetings/teams/ui/teams_ui.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::teams {
namespace {

// Null until the dialog is first built and again once Qt has destroyed it; openSetup relies on
// this to tell an open dialog from none.
QPointer<Window>& openDialog() {
  static QPointer<Window> w;
  return w;
}

Window* buildTeamsSetup(const std::string& key) {
  meet::SetupDialogConfig config;
  config.windowTitle = QStringLiteral("Teams Setup");
  config.brand = QStringLiteral("Microsoft Teams");
  config.colour = teamsBlue();
  config.intro = QStringLiteral(
      "One meeting at a time for all Teams inputs. Brivane joins by the link as a guest, no "
      "login; the meeting's host lets it in from the lobby.");
  config.client = QStringLiteral("Teams");
  config.linkPlaceholder = exampleLinks();
  config.linkObjectName = QStringLiteral("teamsLink");
  config.vpnNote = QStringLiteral(
      "With a VPN on, the meeting's video and sound may lose packets: Brivane then sends its media "
      "straight from "
      "the network adapter, past the VPN. Untick if this network reaches the meeting only through "
      "the VPN. The "
      "meeting's host lets Brivane in from the lobby.");
  config.noLinkOnClipboard = QStringLiteral("No meeting link on the clipboard.");
  config.findLink = &linkFromText;
  // Returns the reason not to go on, or an empty string to let the setup pass. The inputs are
  // checked first, because the setup is stored on them and would have no place without one.
  config.refusal = [](const MeetingSetup& s) {
    if (inputKeys().empty()) return QStringLiteral("Add a Teams input first.");
    if (s.link.empty())
      return QStringLiteral("Paste the meeting link: ") + exampleLinks() + QStringLiteral(".");
    return QString();
  };
  config.save = &saveSetup;
  return meet::buildSetupDialog(setupOf(key), config);
}

}  // namespace

QWidget* setupDialog() { return openDialog().data(); }

void openSetup(const std::string& inputKey) {
  // An open dialog is raised as it is: the key passed in is then ignored and the fields stay on
  // the input it was opened for.
  if (Window* w = openDialog()) {
    w->raise();
    w->activateWindow();
    return;
  }
  std::string key = inputKey;
  if (key.empty()) {
    const std::vector<std::string> keys = inputKeys();
    if (!keys.empty()) key = keys.front();
  }
  Window* w = meet::showOnce<Window>(openDialog(), [key] { return buildTeamsSetup(key); });
  // Waits for the next turn of the event loop, when the window has been shown. With w as the
  // context, Qt drops the call if the window is destroyed first.
  if (w) QTimer::singleShot(0, w, [w] { meet::fitOnScreen(w); });
}

}  // namespace brv::teams
