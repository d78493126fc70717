// The MTS Link Setup dialog: the meeting all MTS Link inputs share.
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include "meetings/kit/ui/form_parts.h"
#include "meetings/kit/ui/setup_dialog.h"
#include "meetings/mtslink/links.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/ui/mtslink_ui.h"
#include "meetings/mtslink/ui/ui_parts.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::mtslink {
namespace {

QPointer<Window>& setupSlot() {
  static QPointer<Window> slot;
  return slot;
}

}  // namespace

QWidget* setupWindow() { return setupSlot().data(); }

QString findMeetingLink(const QString& text) {
  for (const QString& part : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (!part.contains(QLatin1Char('/')) || !part.contains(QLatin1Char('.'))) continue;
    const QString link = normalizeLink(part);
    if (!link.isEmpty()) return link;
  }
  return normalizeLink(text);
}

void openSetup(const std::string& keyIn) {
  if (Window* open = setupSlot()) {
    open->raise();
    open->activateWindow();
    return;
  }
  std::string key = keyIn;
  if (key.empty() && !inputKeys().empty()) key = inputKeys().front();
  meet::SetupDialogConfig config;
  config.windowTitle = QStringLiteral("MTS Link Setup");
  config.brand = QStringLiteral("MTS Link");
  config.colour = QString::fromLatin1(kBrandColour);
  config.intro = QStringLiteral(
      "One meeting at a time for all MTS Link inputs. Brivane joins by the link as a guest, no "
      "login.");
  config.client = QStringLiteral("MTS Link");
  config.linkPlaceholder = linkPattern();
  config.linkObjectName = QStringLiteral("mtslinkLink");
  config.messageObjectName = QStringLiteral("mtslinkMessage");
  config.buttonPaste = true;
  config.choicesIgnoreCase = true;
  config.vpnNote = QStringLiteral(
      "With a VPN on, the meeting's video and sound may lose packets: Brivane then sends its media "
      "straight from the "
      "network adapter, past the VPN. Untick if this network reaches the meeting only through the "
      "VPN. Joining as a "
      "guest accepts MTS Link's terms, as its own page does.");
  config.noLinkOnClipboard = QStringLiteral("No meeting link on the clipboard.");
  config.findLink = &findMeetingLink;
  config.refusal = [](const MeetingSetup& s) {
    if (inputKeys().empty()) return QStringLiteral("Add an MTS Link input first.");
    if (s.link.empty()) return QStringLiteral("Paste the meeting link: ") + linkPattern();
    return QString();
  };
  config.save = &saveSetup;
  Window* w = meet::buildSetupDialog(setupOf(key), config);
  w->setAttribute(Qt::WA_DeleteOnClose);
  setupSlot() = w;
  w->show();
  QTimer::singleShot(0, w, [w] { meet::fitOnScreen(w); });
}

}  // namespace brv::mtslink
