#include "app/wayback/write_problem.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace brv {

WaybackWriteProblem& WaybackWriteProblem::get() {
  static WaybackWriteProblem problem;
  return problem;
}

void WaybackWriteProblem::report(const QString& cause) {
  QMetaObject::invokeMethod(
      this, [this, cause] { set(cause); }, Qt::QueuedConnection);
}

void WaybackWriteProblem::set(const QString& problem) {
  if (problem == problem_) return;
  problem_ = problem;
  Q_EMIT problemChanged(problem_);
}

}  // namespace brv
