/*
 * Pairs a styled label with a closure over it, through which the caller reports a problem or its
 * end.
 */
#include "ui/kit/problem_status.h"

#include <QLabel>

namespace brv {

ProblemStatus makeProblemStatus(QWidget* parent, const QString& text, const QString& objectName,
                                std::function<QString(const QString& problem)> tooltipFor) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  label->setStyleSheet("color:#FFC000;font-weight:700;background:transparent;padding:0 6px;");
  // Captures the bare label pointer, so it must not be called once the label is deleted.
  auto show = [label, tooltipFor = std::move(tooltipFor)](const QString& problem) {
    label->setVisible(!problem.isEmpty());
    // tooltipFor is never called with an empty problem.
    label->setToolTip(problem.isEmpty() ? QString() : tooltipFor(problem));
  };
  return {label, show};
}

}  // namespace brv
