/*
 * Ties a problem label to the Presets signal that reports a failed write of the Last Preset.
 */
#include "ui/kit/last_preset_status.h"

#include <QLabel>
#include <QString>

#include "app/presets.h"
#include "ui/kit/problem_status.h"

namespace brv {

QWidget* makeLastPresetStatus(QWidget* parent) {
  ProblemStatus status = makeProblemStatus(
      parent, QString::fromUtf8("\u26A0 Last Preset not saved"), "lastPresetStatus",
      [](const QString& problem) {
        return "The Last Preset cannot be written: " + problem +
               ". After a crash the show comes back only as it was when the Last Preset was last "
               "written; save the show under a name to keep it.";
      });
  Presets& presets = Presets::get();
  QObject::connect(&presets, &Presets::lastPresetProblemChanged, status.label, status.show);
  // A signal sent before the connection was made is lost, so the problem already standing is shown
  // once by hand.
  status.show(presets.lastPresetProblem());
  return status.label;
}

}  // namespace brv
