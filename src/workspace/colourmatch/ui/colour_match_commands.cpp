/*
 * Opens the single chart match window and drives it from JSON, so that a script gets its answer
 * from one blocking call. colourMatchCommand() runs its steps in a fixed order: open, choose,
 * freeze, place handles, analyse, then write, apply and verify. Some steps run a nested event loop
 * in which the window can be closed and deleted. The shared QPointer is therefore tested again
 * after each such wait, before the window is touched.
 */
#include "workspace/colourmatch/ui/colour_match_commands.h"
#include "state/json_reader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/view_kind.h"
#include "ui/kit/button.h"
#include "ui/main_window.h"
#include "workspace/colourmatch/detect.h"
#include "workspace/colourmatch/ui/colour_match_window.h"

namespace brv {

using json = nlohmann::json;

namespace {

// Holds the one window there can be. The QPointer turns null by itself when the window is deleted,
// and callers get a reference so that openColourMatch() can store a new one.
QPointer<ColourMatchWindow>& openWindow() {
  static QPointer<ColourMatchWindow> window;
  return window;
}

// Waits while events go on (the render thread's results, timers, repaints).
void waitMs(int ms) {
  // Other handlers run inside this loop and may delete widgets, so callers must check their
  // pointers again when it returns.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

json rgbJson(const cm::Rgb& c) { return json::array({c[0], c[1], c[2]}); }

json rgbList(const std::vector<cm::Rgb>& list) {
  json out = json::array();
  for (const cm::Rgb& c : list) out.push_back(rgbJson(c));
  return out;
}

// Only a JSON true counts; a missing key, 1 or "true" gives false. The key is tested first because
// reading a missing key of a const json object is undefined.
bool flag(const json& cmd, const char* key) { return cmd.contains(key) && cmd[key].is_boolean() && cmd[key].get<bool>(); }

std::string text(const json& cmd, const char* key) {
  return cmd.contains(key) && cmd[key].is_string() ? cmd[key].get<std::string>() : std::string();
}

// Takes a flat list of eight numbers, x then y for each corner. Missing or non-numeric entries
// become 0, and entries past the eighth are ignored.
cm::Corners cornersOf(const json& list) {
  cm::Corners c{};
  if (!list.is_array()) return c;
  for (size_t i = 0; i < 8 && i < list.size(); ++i) c[i] = list[i].is_number() ? list[i].get<double>() : 0.0;
  return c;
}

// An id that isn't in the list leaves the selection as it was.
void selectData(QComboBox* box, const std::string& data) {
  const int at = box->findData(QString::fromStdString(data), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0) box->setCurrentIndex(at);
}

json resultJson(ColourMatchWindow& w) {
  const cm::SolveResult& fit = w.fit;
  json r;
  r["ok"] = fit.ok;
  r["message"] = fit.message;
  r["meanBefore"] = fit.meanBefore;
  r["meanAfter"] = fit.meanAfter;
  r["maxAfter"] = fit.maxAfter;
  r["whiteKept"] = json::array({fit.whiteKept[0], fit.whiteKept[1], fit.whiteKept[2]});
  r["noiseGain"] = fit.noiseGain;
  r["maxSlope"] = fit.maxSlope;
  r["exposureStops"] = fit.exposureStops;
  // Rotation and mirroring share one number, so rotation 2 mirrored is 6. The window's constructor
  // unpacks a stored orientation the same way.
  r["orientation"] = w.view->orientation.rotation + (w.view->orientation.mirrored ? 4 : 0);
  r["chart"] = w.currentKey(w.chartBox).toStdString();
  r["target"] = w.currentKey(w.targetBox).toStdString();
  r["before"] = fit.before;
  r["after"] = fit.after;
  json used = json::array();
  for (bool u : fit.used) used.push_back(u);
  r["used"] = used;
  r["measured"] = rgbList(cm::values(w.samples));
  r["corrected"] = rgbList(fit.corrected);
  r["targetValues"] = rgbList(fit.targetValues);
  json targets = json::array();
  for (int i = 0; i < w.targetBox->count(); ++i) targets.push_back(w.targetBox->itemData(i).toString().toStdString());
  r["targets"] = targets;
  r["corners"] = json::array();
  for (double v : w.view->corners) r["corners"].push_back(v);
  return r;
}

// The 24 patches of the chart in the input's rendered picture (the input
// as its monitor shows it); empty without a picture. `window` may close
// during the wait.
std::vector<cm::Patch> captureRendered(Engine& engine, QPointer<ColourMatchWindow>& window, const std::string& key,
                                       const cm::Corners& corners, std::optional<cm::Orientation> orientation) {
  ViewKind view;
  view.kind = ViewKind::kInput;
  view.key = key;
  view.index = 0;
  // The interest is added before the wait, so that the view has time to be rendered, and removed
  // on the one path before the returns, so that the calls stay paired.
  engine.addViewInterest(view);
  waitMs(250);
  Compositor* compositor = engine.compositor();
  Compositor::Bytes bytes;
  const int w = compositor ? compositor->outputWidth() : 0, h = compositor ? compositor->outputHeight() : 0;
  bool ok = false;
  if (compositor && w > 0 && h > 0) {
    engine.makeCurrent();
    ok = compositor->readView(view, w, h, bytes) && bytes.size() >= static_cast<size_t>(w) * h * 4;
  }
  engine.removeViewInterest(view);
  if (!ok || !window) return {};
  cm::Image picture;
  picture.width = w;
  picture.height = h;
  picture.pixels.resize(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
    for (size_t c = 0; c < 3; ++c) picture.pixels[i * 3 + c] = bytes[i * 4 + c] / 255.0f;
  const cm::Chart* chart = window->currentChart();
  if (!chart || picture.width == 0) return {};
  // Without a given orientation it is found from this picture, as another input may see the chart
  // turned differently.
  const cm::Orientation o = orientation ? *orientation : cm::findOrientation(picture, *chart, corners);
  return cm::sample(picture, *chart, corners, o);
}

const json kNoWindow = json{{"error", "no window"}};

}  // namespace

ColourMatchWindow* colourMatchWindow() { return openWindow().data(); }

void openColourMatch(Engine& engine, const std::string& inputKey) {
  QPointer<ColourMatchWindow>& window = openWindow();
  if (window && window->inputKey != inputKey) {
    window->close();
    // Deleting at once also clears the shared pointer; close() alone deletes only later, and the
    // test below would still find the old window.
    delete window.data();  // closes at once, so a new window can take its place
  }
  if (!std::as_const(Store::get()).input(inputKey)) return;
  if (!window) window = new ColourMatchWindow(engine, inputKey, MainWindow::instance());
  window->show();
  window->raise();
  window->activateWindow();
}

// Takes the whole still before returning, where startFreeze() spreads it over timers. The flag
// keeps grabFrame() from setting its own timer, and the loop calls it until enough frames are in
// or a read fails.
void ColourMatchWindow::freezeNow() {
  synchronousFreeze = true;
  if (freezing) {
    synchronousFreeze = false;
    return;
  }
  freezing = true;
  sums.clear();
  framesTaken = 0;
  framesWanted = 6;
  view->message = "Freezing the picture...";
  view->update();
  QPointer<ColourMatchWindow> self(this);
  if (!frozeOnce) {
    // On a new window the constructor's queued startFreeze() fires during this wait and returns at
    // once, because freezing is already set.
    frozeOnce = true;
    waitMs(300);
    if (!self) return;
  }
  while (self && freezing) grabFrame();
  // Left set, the flag would make a later startFreeze() stop after one frame.
  if (self) synchronousFreeze = false;
}

std::string colourMatchCommand(Engine& engine, const std::string& inputKey, const std::string& commands) {
  // Input that isn't a JSON object counts as no commands; the window is still opened if needed,
  // and analysed.
  json cmd = brv::readJson(commands);
  if (!cmd.is_object()) cmd = json::object();
  QPointer<ColourMatchWindow>& window = openWindow();
  if (flag(cmd, "open") || !window || window->inputKey != inputKey) {
    openColourMatch(engine, inputKey);
    if (window) window->freezeNow();
  }
  if (!window) return kNoWindow.dump();
  ColourMatchWindow* w = window.data();

  if (cmd.contains("chart")) selectData(w->chartBox, text(cmd, "chart"));
  if (cmd.contains("target")) selectData(w->targetBox, text(cmd, "target"));
  if (cmd.contains("exposure")) w->exposureBox->setChecked(flag(cmd, "exposure"));
  if (flag(cmd, "freeze")) {
    w->freezeNow();
    if (!window) return kNoWindow.dump();
  }
  if (flag(cmd, "find")) w->findAndAnalyse();
  if (cmd.contains("corners")) {
    w->view->corners = cornersOf(cmd["corners"]);
    w->cornersPlaced = true;
    // New handles make the known orientation stale. Snapping needs an orientation, so it is found
    // first and then marked as known.
    w->orientationKnown = false;
    w->view->update();
    const cm::Chart* chart = w->currentChart();
    if (flag(cmd, "snap") && chart && w->frozen.width > 0) {
      w->view->orientation = cm::findOrientation(w->frozen, *chart, w->view->corners);
      cm::snapCorners(w->frozen, *chart, w->view->corners, w->view->orientation);
      w->orientationKnown = true;
      w->view->update();
    }
  }
  // Runs whatever the commands were, so that the answer fits the current handles and choices, and
  // before the corrected picture is drawn from the fit.
  w->analyse();
  if (cmd.contains("showCorrected")) w->setShowCorrected(flag(cmd, "showCorrected"));
  // The state is read here; the steps below only add keys of their own.
  json answer = resultJson(*w);
  answer["found"] = w->lastFindFound;
  answer["findScore"] = w->lastFindScore;
  if (cmd.contains("cube")) answer["cubeWritten"] = w->writeCube(QString::fromStdString(text(cmd, "cube")));
  if (cmd.contains("apply")) {
    const std::string how = text(cmd, "apply");
    // Uses the numbers of the footer buttons: 1 for "lut", 2 for "reference" and 0 for other text.
    answer["applied"] = w->applyMatch(how == "lut" ? 1 : how == "reference" ? 2 : 0);
  }
  if (flag(cmd, "verify") || cmd.contains("compareTo")) {
    const std::string compareTo = text(cmd, "compareTo");
    std::vector<double> compareCorners;
    if (cmd.contains("compareCorners") && cmd["compareCorners"].is_array())
      for (size_t i = 0; i < cmd["compareCorners"].size() && i < 8; ++i)
        compareCorners.push_back(cmd["compareCorners"][i].is_number() ? cmd["compareCorners"][i].get<double>() : 0.0);
    const std::vector<cm::Patch> rendered =
        captureRendered(engine, window, w->inputKey, w->view->corners, w->view->orientation);
    if (!window) return json{{"error", "the window closed"}}.dump();
    const cm::SolveResult& fit = w->fit;
    // The sizes are checked once here because the loops below index all 24 patches.
    if (rendered.size() == 24 && fit.ok && fit.targetValues.size() == 24 && fit.corrected.size() == 24) {
      answer["gpuPatches"] = rgbList(cm::values(rendered));
      double sum = 0, worst = 0, cpu = 0;
      int used = 0;
      for (size_t i = 0; i < 24; ++i) {
        if (i >= fit.used.size() || !fit.used[i]) continue;
        const double d = cm::deltaE2000(cm::labOfVideo(rendered[i].rgb), cm::labOfVideo(fit.targetValues[i]));
        sum += d;
        worst = std::max(worst, d);
        // The largest channel gap between rendered and calculated colour: 0.500 against 0.504
        // gives 0.004, about one 8-bit step.
        for (size_t c = 0; c < 3; ++c) cpu = std::max(cpu, std::fabs(rendered[i].rgb[c] - fit.corrected[i][c]));
        ++used;
      }
      // A mean of -1 says that no patch was counted.
      answer["gpuMean"] = used ? sum / used : -1.0;
      answer["gpuMax"] = worst;
      answer["gpuCpuMaxDiff"] = cpu;
      if (compareCorners.size() == 8 && !compareTo.empty()) {
        cm::Corners other{};
        std::copy(compareCorners.begin(), compareCorners.end(), other.begin());
        const std::vector<cm::Patch> theirs = captureRendered(engine, window, compareTo, other, std::nullopt);
        if (!window) return json{{"error", "the window closed"}}.dump();
        double total = 0;
        int count = 0;
        if (theirs.size() == 24)
          for (size_t i = 0; i < 24; ++i) {
            // Patches clipped in either picture are left out, since their true colour is lost and
            // the difference would mean little.
            if (i >= fit.used.size() || !fit.used[i] || rendered[i].clipped || theirs[i].clipped) continue;
            total += cm::deltaE2000(cm::labOfVideo(rendered[i].rgb), cm::labOfVideo(theirs[i].rgb));
            ++count;
          }
        answer["compareMean"] = count ? total / count : -1.0;
      }
    } else {
      answer["gpuError"] = "no picture";
    }
  }
  if (cmd.contains("savePreset")) {
    if (const InputState* input = std::as_const(Store::get()).input(inputKey)) {
      QFile file(QString::fromStdString(text(cmd, "savePreset")));
      if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const std::string body = json(input->colourCorrection).dump(2);
        // The key appears only after a complete write; on failure it is simply absent.
        if (file.write(body.data(), static_cast<qint64>(body.size())) == static_cast<qint64>(body.size()))
          answer["presetSaved"] = true;
      }
    }
  }
  // Comes last because the steps above still use the window; the answer is already built.
  if (flag(cmd, "close")) w->close();
  return answer.dump();
}

}  // namespace brv
