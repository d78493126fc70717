#include "ui/kit/last_preset_status.h"

#include <QLabel>
#include <QString>

#include "app/presets.h"

namespace brv {

namespace {

void show(QLabel* label, const QString& problem) {
  label->setVisible(!problem.isEmpty());
  label->setToolTip(problem.isEmpty()
                        ? QString()
                        : "The Last Preset cannot be written: " + problem +
                              ". After a crash the show comes back only as it was when the Last "
                              "Preset was last written; save the show under a name to keep it.");
}

}  // namespace

QWidget* makeLastPresetStatus(QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8("\u26A0 Last Preset not saved"), parent);
  label->setObjectName("lastPresetStatus");
  label->setStyleSheet("color:#FFC000;font-weight:700;background:transparent;padding:0 6px;");
  Presets& presets = Presets::get();
  QObject::connect(&presets, &Presets::lastPresetProblemChanged, label,
                   [label](const QString& problem) { show(label, problem); });
  show(label, presets.lastPresetProblem());
  return label;
}

}  // namespace brv
