/*
 * Makes a warning label and ties it to the shared WaybackWriteProblem, whose text is worked into a
 * longer explanation.
 */
#include "ui/kit/wayback_status.h"

#include <QLabel>
#include <QString>

#include "app/wayback/write_problem.h"
#include "ui/kit/problem_status.h"

namespace brv {

QWidget* makeWaybackStatus(QWidget* parent) {
  ProblemStatus status = makeProblemStatus(
      parent, QString::fromUtf8("\u26A0 Way back cannot write"), "waybackStatus",
      [](const QString& problem) {
        return "The way back cannot write (" + problem +
               "): the operator's work is not being kept, and remote callers' changes that would "
               "need it kept are refused until it can write again. Save the show under a name on "
               "another disk to keep it.";
      });
  WaybackWriteProblem& problem = WaybackWriteProblem::get();
  // The label is the connection's context, so the connection ends with it.
  QObject::connect(&problem, &WaybackWriteProblem::problemChanged, status.label, status.show);
  // The signal tells only of changes; a problem that already stands is passed on here.
  status.show(problem.problem());
  return status.label;
}

}  // namespace brv
