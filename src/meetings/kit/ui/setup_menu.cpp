/*
 * Adds entries to a caller's menu that display one snapshot of the meeting setup. Each handler
 * copies the key and the values it needs, then passes `change` a small edit function, so the setup
 * itself is never written here. An open menu keeps showing the snapshot it was built from.
 */
#include "meetings/kit/ui/setup_menu.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <vector>

#include "meetings/kit/ui/form_parts.h"
#include "ui/kit/modal.h"
#include "ui/main_window.h"

namespace brv::meet {
namespace {

// The pointer to member lets one function serve several string fields. The edit refers to the
// handler's captures, so `change` has to run it before returning and must not keep it for later.
void setupChoiceMenu(QMenu* parent, const QString& title, const std::vector<std::string>& items,
                     const std::string& current, const std::string& key,
                     std::string MeetingSetup::*field, const SetupChange& change) {
  QMenu* sub = parent->addMenu(title);
  for (const std::string& item : items)
    addCheck(sub, QString::fromStdString(item), item == current, [key, item, field, change] {
      change(key, [&](MeetingSetup& s) { s.*field = item; });
    });
}

}  // namespace

void meetingSettingsMenu(QMenu* menu, const std::string& key, const QString& client,
                         const MeetingSetup& setup, const SetupChange& change) {
  const QString name = QString::fromStdString(setup.name);
  QAction* rename =
      menu->addAction(QStringLiteral("Your Name: ") + name + QStringLiteral("\u2026"));
  QObject::connect(rename, &QAction::triggered, rename, [key, name, client, change] {
    QInputDialog dialog(MainWindow::instance());
    dialog.setWindowTitle(client);
    dialog.setLabelText(QStringLiteral("Your name in the meeting"));
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(name);
    if (runModal(dialog) != QDialog::Accepted) return;
    const std::string text = dialog.textValue().trimmed().toStdString();
    // Blank input keeps the old name: "  Ann " is stored as "Ann", while "   " changes nothing.
    if (!text.empty()) change(key, [&](MeetingSetup& s) { s.name = text; });
  });
  setupChoiceMenu(menu, QStringLiteral("Return Video Source"), returnVideos(), setup.videoSource,
                  key, &MeetingSetup::videoSource, change);
  setupChoiceMenu(menu, QStringLiteral("Return Audio Source"), returnAudios(), setup.audioSource,
                  key, &MeetingSetup::audioSource, change);
  setupChoiceMenu(menu, QStringLiteral("Resolution of New Inputs"), resolutions(), setup.resolution,
                  key, &MeetingSetup::resolution, change);
  menu->addSeparator();
  // The handlers write the opposite of these copies, not of the live value: an entry built while
  // `direct` was true sets false, even if the setup has changed since.
  const bool direct = setup.direct, black = setup.blackCards;
  addCheck(menu, QStringLiteral("Media Past a VPN"), direct,
           [key, direct, change] { change(key, [&](MeetingSetup& s) { s.direct = !direct; }); });
  addCheck(menu, QStringLiteral("Black Screen When There Is No Picture"), black,
           [key, black, change] { change(key, [&](MeetingSetup& s) { s.blackCards = !black; }); });
}

}  // namespace brv::meet
