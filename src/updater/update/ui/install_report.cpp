// The outcome of an installation, shown by the restarted program.
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "ui/kit/modal.h"
#include "ui/main_window.h"
#include "updater/update/install_plan.h"
#include "updater/update/updater_state.h"
#include "updater/update/version.h"
#include "updater/update/ui/updater_windows.h"
#include "updater/updater.h"

namespace brv::updater {

// Takes the value the install script passes as "--update-result=": "ok" gives a short notice in
// the label, an empty value does nothing, and anything else brings up the warning box.
void reportInstall(const QString& result) {
  if (result.isEmpty()) return;
  if (result == "ok") {
    QLabel* label = windows().label;
    if (!label) return;
    label->setText(QString("<span style='color:#7CD992'>Updated to %1</span>")
                       .arg(appVersion().toHtmlEscaped()));
    // The label is the timer's context object, so the call is dropped if the label is destroyed
    // within the 30 seconds.
    QTimer::singleShot(30000, label, [] { statusLabel(); });
    return;
  }
  // Everything after the first colon is the code: "failed:1" gives "1", and a value without a
  // colon gives an empty one.
  const QString code = result.contains(':') ? result.section(':', 1) : QString();
  QMessageBox box(QMessageBox::Warning, "Brivane Update",
                  QString("The update was not installed (install exit code %1). A program may "
                          "have kept Brivane files open.\n\nClose other programs that use "
                          "Brivane and choose Update again.")
                      .arg(code),
                  QMessageBox::NoButton, MainWindow::instance());
  const QString log = updatesDir() + "/" + kLogName;
  QPushButton* openLog = nullptr;
  if (QFileInfo::exists(log)) openLog = box.addButton("Open Log", QMessageBox::ActionRole);
  box.addButton(QMessageBox::Close);
  runModal(box);
  // openLog stays null when there is no log; without the first test it could match a null
  // clickedButton().
  if (openLog && box.clickedButton() == openLog)
    QDesktopServices::openUrl(QUrl::fromLocalFile(log));
}

}  // namespace brv::updater
