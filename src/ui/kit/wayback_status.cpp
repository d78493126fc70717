#include "ui/kit/wayback_status.h"

#include <QLabel>
#include <QString>

#include "app/wayback/write_problem.h"

namespace brv {

namespace {

void show(QLabel* label, const QString& problem) {
  label->setVisible(!problem.isEmpty());
  label->setToolTip(problem.isEmpty()
                        ? QString()
                        : "The way back cannot write (" + problem +
                              "): the operator's work is not being kept, and remote callers' "
                              "changes that would need it kept are refused until it can write "
                              "again. Save the show under a name on another disk to keep it.");
}

}  // namespace

QWidget* makeWaybackStatus(QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8("\u26A0 Way back cannot write"), parent);
  label->setObjectName("waybackStatus");
  label->setStyleSheet("color:#FFC000;font-weight:700;background:transparent;padding:0 6px;");
  WaybackWriteProblem& problem = WaybackWriteProblem::get();
  QObject::connect(&problem, &WaybackWriteProblem::problemChanged, label,
                   [label](const QString& now) { show(label, now); });
  show(label, problem.problem());
  return label;
}

}  // namespace brv
