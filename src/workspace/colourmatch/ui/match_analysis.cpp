// The match analysis: the patches measured at the handles, the target
// colours, the fit; and the chart search before it.
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "workspace/colourmatch/detect.h"
#include "workspace/colourmatch/ui/colour_match_window.h"

namespace brv {

// Stages run in a fixed order, each on the result of the one before: stored match, lift and gain,
// gamma, hue, saturation. The clamps between them mean that swapping two stages changes the
// colour.
cm::Rgb correctColour(const ColourCorrection& cc, const cm::Rgb& in) {
  if (!cc.on) return in;
  cm::Rgb v = in;
  const ChartMatch& match = cc.match;
  // Either table is enough; one of another size is passed over and its part of the transform keeps
  // its default.
  if (match.enabled && (match.curves.size() == 99 || match.matrix.size() == 9)) {
    cm::Transform t;
    if (match.matrix.size() == 9) std::copy(match.matrix.begin(), match.matrix.end(), t.matrix.begin());
    // The 99 numbers are three curves of 33 points, end to end: k = 40 lands in curves[1][7].
    if (match.curves.size() == 99)
      for (size_t k = 0; k < 99; ++k) t.curves[k / 33][k % 33] = static_cast<float>(match.curves[k]);
    v = t.apply(v);
  }
  for (size_t c = 0; c < 3; ++c) {
    // Black ends at the lift and white at the gain. With gain 1.2 and lift 0.1, an input of 0.5
    // gives 0.6 + 0.05 = 0.65.
    const double m = v[c] * (cc.gainY * cc.gain[c]) + (1.0 - v[c]) * (cc.liftY + cc.lift[c]);
    // The clamp comes before the power because a negative base would give NaN; the floor of 0.05
    // keeps the exponent at 20 or less.
    v[c] = std::pow(std::clamp(m, 0.0, 1.0), 1.0 / std::max(cc.gammaY + cc.gamma[c] + 1.0, 0.05));
  }
  if (cc.hue != 0.0) {
    const double th = cc.hue * 3.14159265358979323846 / 180.0, co = std::cos(th), si = std::sin(th);
    const double m[3][3] = {
        {0.299 + 0.701 * co + 0.168 * si, 0.587 - 0.587 * co + 0.33 * si, 0.114 - 0.114 * co - 0.497 * si},
        {0.299 - 0.299 * co - 0.328 * si, 0.587 + 0.413 * co + 0.035 * si, 0.114 - 0.114 * co + 0.292 * si},
        {0.299 - 0.3 * co + 1.25 * si, 0.587 - 0.588 * co - 1.05 * si, 0.114 + 0.886 * co - 0.203 * si}};
    // Each row needs all three old channels, so the loop reads a copy while it overwrites v.
    const cm::Rgb src = v;
    for (int r = 0; r < 3; ++r)
      v[static_cast<size_t>(r)] = std::clamp(m[r][0] * src[0] + m[r][1] * src[1] + m[r][2] * src[2], 0.0, 1.0);
  }
  const double Y = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
  // Saturation 0 keeps the colour, -1 gives grey at Y. Y is worked out beforehand because the loop
  // changes the channels it comes from.
  for (double& c : v) c = std::clamp(Y + (c - Y) * (cc.saturation + 1.0), 0.0, 1.0);
  return v;
}

std::vector<cm::Rgb> inputTargetPatches(const std::string& key) {
  std::vector<cm::Rgb> out;
  const InputState* input = std::as_const(Store::get()).input(key);
  // 24 patches of three numbers; patch 5 is read from 15, 16 and 17. The empty answer makes
  // analyse() report that there is nothing to match to.
  if (!input || input->colourCorrection.match.patches.size() != 72) return out;
  const auto& p = input->colourCorrection.match.patches;
  for (size_t i = 0; i < 24; ++i)
    out.push_back(correctColour(input->colourCorrection, {p[3 * i], p[3 * i + 1], p[3 * i + 2]}));
  return out;
}

void ColourMatchWindow::analyse() {
  const cm::Chart* chart = currentChart();
  if (!chart || frozen.width == 0) {
    // The old fit is replaced so that no result of an earlier still or chart stays on show.
    fit = cm::SolveResult();
    showResult();
    return;
  }
  // Found once and kept while the flag stands; sampling needs it to tell which patch is which.
  if (!orientationKnown) {
    view->orientation = cm::findOrientation(frozen, *chart, view->corners);
    orientationKnown = true;
  }
  samples = cm::sample(frozen, *chart, view->corners, view->orientation);
  const std::vector<double> weights = cm::weights(samples);
  const QString key = currentKey(targetBox);
  const bool fromInput = !key.isEmpty() && key != "Chart";
  const std::vector<cm::Rgb> target = fromInput ? inputTargetPatches(key.toStdString()) : cm::chartTarget(*chart);
  // Samples and targets are paired by index, so a list of another length never reaches the solver.
  if (target.size() != 24) {
    fit = cm::SolveResult();
    fit.message = "The input matched to has no patches of this chart";
    showResult();
    return;
  }
  cm::SolveOptions options;
  options.exposure = exposureBox->isChecked();
  options.targetFromInput = fromInput;
  fit = cm::solve(*chart, cm::values(samples), target, weights, options);
  if (!samples.empty()) {
    double smallest = 1e9;
    for (const cm::Patch& p : samples) smallest = std::min(smallest, p.size);
    if (fit.ok && smallest < 6) {
      if (!fit.message.empty()) fit.message += "; ";
      fit.message += "the patches are very small \u2014 fill more of the picture with the chart";
    }
  }
  showResult();
}

bool ColourMatchWindow::findAndAnalyse() {
  const cm::Chart* chart = currentChart();
  if (!chart || frozen.width == 0) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The search works on a copy, so a failed one leaves the handles where they were.
  cm::Corners corners = view->corners;
  lastFindFound = cm::findChart(frozen, *chart, corners, &lastFindScore);
  QApplication::restoreOverrideCursor();
  if (lastFindFound) {
    chartNotFound = false;
    view->corners = corners;
    cornersPlaced = true;
    // The orientation belonged to the old corners; analyse() must find it again before it samples.
    orientationKnown = false;
    analyse();
  } else {
    chartNotFound = true;
    showResult();
  }
  return lastFindFound;
}

}  // namespace brv
