/*
 * Holds the one current write problem: a report is queued to the GUI thread, and one that repeats
 * the stored words ends there without a signal.
 */
#include "app/wayback/write_problem.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/queued_call.h"

namespace brv {

WaybackWriteProblem& WaybackWriteProblem::get() {
  static WaybackWriteProblem problem;
  return problem;
}

void WaybackWriteProblem::report(const QString& cause) {
  queueCall(this, [this, cause] { set(cause); });
}

void WaybackWriteProblem::set(const QString& problem) {
  if (problem == problem_) return;
  problem_ = problem;
  Q_EMIT problemChanged(problem_);
}

}  // namespace brv
