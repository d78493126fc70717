// A warning in the status bar that shows while a problem stands (a file
// that cannot be written, say), its tooltip saying what the problem means
// for the operator.
#pragma once

#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace brv {

struct ProblemStatus {
  QLabel* label = nullptr;
  // Shows the warning with its tooltip for a problem, or hides it for none.
  std::function<void(const QString& problem)> show;
};

ProblemStatus makeProblemStatus(QWidget* parent, const QString& text, const QString& objectName,
                                std::function<QString(const QString& problem)> tooltipFor);

}  // namespace brv
