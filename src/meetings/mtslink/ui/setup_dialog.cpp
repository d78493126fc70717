// The MTS Link Setup dialog: the meeting all MTS Link inputs share.
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <algorithm>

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

void fit(QWidget* w) {
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->wordWrap() && l->isVisible() && l->width() > 0) l->setMinimumHeight(l->heightForWidth(l->width()));
  QWidget* ref = MainWindow::instance() ? static_cast<QWidget*>(MainWindow::instance()) : w;
  const QRect avail = ref->screen() ? ref->screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
  const int width = w->width();
  w->adjustSize();
  w->resize(width, std::min(w->height(), avail.height() - 60));
  w->move(avail.x() + (avail.width() - w->frameGeometry().width()) / 2, avail.y() + 30);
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
  QTimer::singleShot(0, w, [w] { fit(w); });
}

}  // namespace brv::mtslink
