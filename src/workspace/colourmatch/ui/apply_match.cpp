// Handing a chart match to the input: into its colour correction, as a LUT
// effect with its .cube file, or as reference patches only; and saving the
// .cube file anywhere.
#include <QComboBox>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "app/paths.h"
#include "app/store.h"
#include "state/defaults.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "workspace/colourmatch/ui/colour_match_window.h"

namespace brv {

namespace {

QString inputTitle(const std::string& key) {
  const InputState* input = std::as_const(Store::get()).input(key);
  return input ? QString::fromStdString(input->title) : QString("Input");
}

}  // namespace

// Characters other than ASCII letters, digits, space, underscore and hyphen become underscores, so
// "Cam/1" turns into "Cam_1". applyMatch later finds its own LUT effects by the " chart match "
// part, so the two have to change together.
QString chartMatchLutName(const QString& title, const QString& stamp) {
  static const QRegularExpression other("[^A-Za-z0-9 _-]");
  QString name = title;
  name.replace(other, "_");
  return QString("%1 chart match %2.cube").arg(name, stamp);
}

// Returns false without a message when there is no fit or the file fails; the callers show the
// error.
bool ColourMatchWindow::writeCube(const QString& path) {
  if (!fit.ok) return false;
  const std::string title = (inputTitle(inputKey) + " chart match").toStdString();
  const std::string text = cm::cubeLut(fit.transform, 33, title);
  // Written whole or not at all: a truncated table would turn the effect off.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // On a short write, cancelling leaves a file already at that path as it was. Only commit puts
  // the new one in place, and it can fail too.
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

void ColourMatchWindow::saveCube() {
  if (!fit.ok) return;
  const QString suggested = QDir(Paths::documents()).filePath(inputTitle(inputKey) + " chart match.cube");
  const QString path = chooseSaveFile(this, "Save 3D LUT", suggested, "3D LUT (*.cube)");
  if (path.isEmpty()) return;
  if (!writeCube(path)) showError("Unable to write " + path, "Brivane");
}

// Mode 0 stores the match in the colour correction, mode 1 adds a LUT effect, and any other mode
// keeps the patches as a reference, which needs a chart but no successful fit. False means the
// input was left unchanged.
bool ColourMatchWindow::applyMatch(int mode) {
  const cm::Chart* chart = currentChart();
  if (!chart || ((mode == 0 || mode == 1) && !fit.ok)) return false;
  // The input must still be there before anything is written.
  const InputState* input = std::as_const(Store::get()).input(inputKey);
  if (!input) return false;

  ChartMatch match;
  match.enabled = false;
  match.chart = chart->id;
  const QString target = currentKey(targetBox);
  match.target = target.isEmpty() ? "Chart" : target.toStdString();
  const InputState* targetInput = std::as_const(Store::get()).input(match.target);
  match.targetTitle = targetInput ? targetInput->title : "Chart";
  for (const cm::Patch& p : samples) match.patches.insert(match.patches.end(), p.rgb.begin(), p.rgb.end());
  match.corners.assign(view->corners.begin(), view->corners.end());
  // Packs both settings into one number: rotation 1 gives 1, and 5 when mirrored.
  match.orientation = view->orientation.rotation + (view->orientation.mirrored ? 4 : 0);
  match.exposure = exposureBox->isChecked();
  match.deltaEBefore = fit.ok ? fit.meanBefore : 0.0;
  match.deltaEAfter = fit.ok ? fit.meanAfter : 0.0;
  const QDateTime now = QDateTime::currentDateTime();
  match.date = now.toString("yyyy-MM-dd HH:mm").toStdString();

  std::string lutPath;
  if (mode == 1) {
    const QString folder = Paths::dataDir() + "/LUTs";
    QDir().mkpath(folder);
    const QString stamp = now.toString("yyyyMMdd-HHmmss");
    QString path = QDir(folder).filePath(chartMatchLutName(inputTitle(inputKey), stamp));
    // A second apply within the same second gets a name of its own, so the
    // compositor never shows an older table under the new effect.
    for (int n = 2; QFileInfo::exists(path); ++n)
      path = QDir(folder).filePath(chartMatchLutName(inputTitle(inputKey), stamp + QString(" %1").arg(n)));
    // The file is written before the store is touched, so a failure here leaves no effect pointing
    // to a missing table.
    if (!writeCube(path)) {
      showError("Unable to write " + path, "Brivane");
      return false;
    }
    lutPath = path.toStdString();
  }
  if (mode == 0) {
    // Only this mode enables the match and stores the matrix and the curves, 3 times 33 values,
    // channel after channel. Otherwise the match is just a record.
    match.enabled = true;
    match.matrix.assign(fit.transform.matrix.begin(), fit.transform.matrix.end());
    for (const auto& curve : fit.transform.curves)
      for (float v : curve) match.curves.push_back(static_cast<double>(v));
  }

  Store::get().updateInput(
      inputKey,
      [&](InputState& in) {
        ColourCorrection& cc = in.colourCorrection;
        if (mode == 0 || mode == 1) {
          // Replaces the existing correction with defaults, keeping only display, so that earlier
          // adjustments do not add to the match. In the reference mode the correction keeps its
          // settings.
          ColourCorrection neutral;
          neutral.display = cc.display;
          neutral.on = true;
          cc = neutral;
        }
        // Has to come after the reset above, which would otherwise wipe the match.
        cc.match = match;
        if (mode == 1) {
          // A new match LUT replaces earlier ones instead of stacking on them. The space after
          // "match" comes before the time stamp in generated names; the name suggested by saveCube
          // has ".cube" there, so that name alone does not count as a hit.
          std::erase_if(in.effects, [](const EffectState& e) {
            return e.type == "LUT" && e.file && e.file->find(" chart match ") != std::string::npos;
          });
          EffectState effect;
          effect.id = uid();
          effect.type = "LUT";
          effect.enabled = true;
          effect.strength = 1.0;
          effect.file = lutPath;
          effect.crop = EffectCrop{};
          in.effects.push_back(effect);
        }
      },
      true);
  showToast(mode == 0   ? "Colour chart match applied"
            : mode == 1 ? "Chart match LUT added to the effects"
                        : "Patches kept as the reference",
            2500);
  return true;
}

}  // namespace brv
