// The status bar label: the running version, and a link to the update
// window while a newer release is stored.
#include <QLabel>

#include "updater/update/ui/updater_windows.h"
#include "updater/update/updater_state.h"
#include "updater/update/version.h"

namespace brv::updater {

QLabel* makeStatusLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName("updaterStatus");
  label->setTextFormat(Qt::RichText);
  label->setStyleSheet("background:transparent;padding:0 4px;");
  QObject::connect(label, &QLabel::linkActivated, label, [](const QString&) { showWindow(); });
  // The label is recorded before statusLabel() runs, because that function finds it through
  // windows() and would return at once without it.
  windows().label = label;
  statusLabel();
  return label;
}

void statusLabel() {
  QLabel* label = windows().label;
  // The QPointer reads null before the label exists and again after Qt destroys it, so a later
  // release change does nothing here.
  if (!label) return;
  QString text =
      QString("<span style='color:#8A939C'>Brivane %1</span>").arg(appVersion().toHtmlEscaped());
  // Version texts are escaped because the label renders rich text. The link's "#" is a dummy
  // address: the linkActivated handler ignores it.
  if (state().release)
    text += QString(
                "&nbsp;&nbsp;<a href='#' style='color:#3FD36B;font-weight:700;text-decoration:"
                "none'>&#9679; Update available: %1</a>")
                .arg(state().release->version.toHtmlEscaped());
  label->setText(text);
  label->setToolTip(state().release
                        ? "A newer Brivane is available: click to see what changed and update"
                        : "Brivane is up to date");
}

}  // namespace brv::updater
