/*
 * Opens the one setup dialog by giving the meeting kit's shared form the Telemost texts, link
 * finder, checks and save call. The form starts from the stored setup of the chosen input, and a
 * second request while it is open only raises it.
 */
#include "meetings/telemost/ui/setup_dialog.h"

#include <QPointer>
#include <QTimer>

#include "meetings/kit/ui/form_parts.h"
#include "meetings/kit/ui/setup_dialog.h"
#include "meetings/telemost/facade.h"
#include "meetings/telemost/hosts.h"
#include "meetings/telemost/ui/telemost_ui.h"
#include "ui/kit/window.h"

namespace brv::telemost {
namespace {

// Becomes null by itself once the closed dialog is deleted.
QPointer<Window>& openDialog() {
  static QPointer<Window> w;
  return w;
}

}  // namespace

QWidget* setupWindow() { return openDialog().data(); }

void openSetup(const std::string& inputKey) {
  if (Window* w = openDialog()) {
    w->raise();
    w->activateWindow();
    return;
  }
  std::string key = inputKey;
  // Callers may pass an empty key; the first Telemost input then supplies the setup, and the key
  // stays empty when there is none.
  if (key.empty() && !inputKeys().empty()) key = inputKeys().front();
  meet::SetupDialogConfig config;
  config.windowTitle = QStringLiteral("Telemost Setup");
  config.brand = QStringLiteral("Telemost");
  config.brandPixels = 28;
  config.colour = QStringLiteral("#2FA84F");
  config.intro = QStringLiteral(
      "One meeting at a time for all Telemost inputs. Brivane joins by the link as a guest: no "
      "Yandex login.");
  config.client = QStringLiteral("Telemost");
  config.linkPlaceholder = hosts().sampleLink();
  config.vpnNote = QStringLiteral(
      "With a VPN on, Telemost's video and sound lose packets (the meeting shows “poor "
      "connection”): Brivane then "
      "sends its media straight from the network adapter, past the VPN. Untick if this network "
      "reaches Telemost "
      "only through the VPN.");
  config.noLinkOnClipboard = QStringLiteral("No Telemost link on the clipboard.");
  config.findLink = &findLink;
  // An empty string means no objection. The missing input is reported before the missing link.
  config.refusal = [](const MeetingSetup& s) {
    if (inputKeys().empty()) return QStringLiteral("Add a Telemost input first.");
    if (s.link.empty())
      return QStringLiteral("Paste the meeting link: ") + hosts().sampleLink() +
             QStringLiteral(" (Telemost ▸ Copy link).");
    return QString();
  };
  config.save = &saveSetup;
  Window* w = meet::buildSetupDialog(setupOf(key), config);
  w->setAttribute(Qt::WA_DeleteOnClose);
  openDialog() = w;
  w->show();
  // Runs once control is back in the event loop, after the show call; with w as context it is
  // dropped if the dialog is deleted first.
  QTimer::singleShot(0, w, [w] { meet::fitOnScreen(w); });
}

}  // namespace brv::telemost
