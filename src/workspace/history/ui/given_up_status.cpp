/*
 * Keeps a status bar label in step with the count of states in the shared WaybackGivenUp object:
 * hidden at zero, otherwise a link with a tooltip. The changed signal and a timer both lead to the
 * same redraw, which reads everything afresh. A click opens the Preset History, which calls seen()
 * on that object.
 */
#include "workspace/history/ui/given_up_status.h"

#include <QDateTime>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <chrono>

#include "app/wayback/given_up.h"
#include "workspace/history/ui/history_dialog.h"

namespace brv::workspace {

namespace {

void show(QLabel* label) {
  const WaybackGivenUp& givenUp = WaybackGivenUp::get();
  label->setVisible(givenUp.count() > 0);
  if (givenUp.count() == 0) {
    label->setToolTip(QString());
    return;
  }
  const QString text = givenUp.status(QDateTime::currentDateTime());
  label->setText("<a href=\"history\" style=\"color:#FFC000;text-decoration:none\">" +
                 text.toHtmlEscaped() + "</a>");
  label->setToolTip(givenUp.notice() +
                    ". The newest ten and those of the last 30 minutes are always kept; click "
                    "to see in the Preset History what the way back holds.");
}

}  // namespace

QWidget* makeGivenUpStatus(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName("waybackGivenUpStatus");
  label->setStyleSheet("font-weight:700;background:transparent;padding:0 6px;");
  label->setTextFormat(Qt::RichText);
  // The label is the context object, so the connections end when it is destroyed.
  QObject::connect(label, &QLabel::linkActivated, label, [] { openPresetHistory(); });
  QObject::connect(&WaybackGivenUp::get(), &WaybackGivenUp::changed, label,
                   [label] { show(label); });
  // The states' ages as time goes on, while the status bar shows them.
  auto* ages = new QTimer(label);
  ages->setInterval(std::chrono::seconds(15));
  QObject::connect(ages, &QTimer::timeout, label, [label] {
    if (WaybackGivenUp::get().count() > 0) show(label);
  });
  ages->start();
  // The first draw is made by hand, since states given up before the connection was made sent no
  // signal here.
  show(label);
  return label;
}

}  // namespace brv::workspace
