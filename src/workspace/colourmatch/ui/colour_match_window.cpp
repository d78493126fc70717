/*
 * Builds the chart match window, freezes an averaged still of one input, and shows how well the
 * chart in it matches the target. A freeze adds up frames in grabFrame() and ends with frozen, the
 * float picture for measuring, and frozenImage, its 8-bit copy for display. Handles, chart, target
 * and options feed the analysis, whose fit and samples showResult() spreads over the view, the
 * grid, the labels and the buttons. orientationKnown must be cleared whenever the handles or the
 * chart change, or an old orientation would be taken for the new layout.
 */
#include "workspace/colourmatch/ui/colour_match_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/view_kind.h"
#include "ui/kit/button.h"
#include "ui/main_window.h"
#include "workspace/colourmatch/detect.h"

namespace brv {

namespace {

// The variant goes into the view's index. The window holds its interest in index 0 but reads its
// frames from index 2, so the two calls are not interchangeable.
ViewKind inputView(const std::string& key, int variant) {
  ViewKind view;
  view.kind = ViewKind::kInput;
  view.key = key;
  view.index = variant;
  return view;
}

QLabel* smallNote(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet("color:#9AA3AC;font-size:11px;");
  return label;
}

}  // namespace

// The order matters: the widgets are built, the stored match is restored into them, and only then
// are the signals connected, so that restoring starts no analysis. The first freeze waits for the
// event loop.
ColourMatchWindow::ColourMatchWindow(Engine& engine, const std::string& key, QWidget* parent)
    : Window("Colour Chart Match", 1220, 720, parent, true), engine(engine), inputKey(key) {
  // Closing deletes the window, which ends its view interest through the destructor and clears
  // QPointers to it.
  setAttribute(Qt::WA_DeleteOnClose);
  engine.addViewInterest(inputView(inputKey, 0));

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(new QLabel("Chart"));
  chartBox = new QComboBox;
  // The title is for display and the id is the item's data; currentChart() looks the chart up by
  // that id.
  for (const cm::Chart& c : cm::charts())
    chartBox->addItem(QString::fromStdString(c.title), QString::fromStdString(c.id));
  top->addWidget(chartBox);
  top->addSpacing(10);
  top->addWidget(new QLabel("Match to"));
  targetBox = new QComboBox;
  targetBox->setMinimumWidth(240);
  top->addWidget(targetBox);
  top->addSpacing(10);
  exposureBox = new QCheckBox("Correct exposure");
  exposureBox->setChecked(true);
  exposureBox->setToolTip(
      "On: brightness is matched too. Off: only colour and contrast (the target is brought to this "
      "input's own grey).");
  top->addWidget(exposureBox);
  top->addStretch(1);
  showCorrectedButton = new Btn("Show Corrected", "The frozen picture through the correction");
  top->addWidget(showCorrectedButton);
  snapBox = new QCheckBox("Snap handles");
  snapBox->setChecked(true);
  snapBox->setToolTip(
      "When a handle is let go, the handles move a little (up to a third of a patch) onto the patch "
      "centres");
  top->addWidget(snapBox);
  auto* findButton = new Btn("Find Chart", "Look for the chart in the frozen picture and put the handles on its corner patches");
  top->addWidget(findButton);
  auto* resetButton = new Btn("Reset Handles");
  top->addWidget(resetButton);
  auto* freezeButton = new Btn("Freeze Again", "Take the input's picture again (a few frames averaged)");
  top->addWidget(freezeButton);
  bodyLayout->addLayout(top, 0);

  auto* second = new QHBoxLayout;
  second->setSpacing(12);
  view = new ChartView;
  view->setMinimumSize(640, 360);
  view->setMouseTracking(true);
  view->setCursor(Qt::CrossCursor);
  second->addWidget(view, 1);
  auto* column = new QWidget;
  column->setFixedWidth(420);
  auto* right = new QVBoxLayout(column);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(8);
  resultLabel = new QLabel;
  resultLabel->setWordWrap(true);
  resultLabel->setStyleSheet("font-size:15px;font-weight:700;");
  right->addWidget(resultLabel);
  detailLabel = new QLabel;
  detailLabel->setWordWrap(true);
  detailLabel->setStyleSheet("color:#C8CDD2;");
  right->addWidget(detailLabel);
  grid = new PatchGrid;
  grid->setMinimumSize(380, 260);
  right->addWidget(grid, 0, Qt::AlignLeft);
  right->addWidget(smallNote(
      "Each patch: target on top, before (left) and after (right) below; \u0394E2000 before \u2192 after."));
  right->addStretch(1);
  right->addWidget(smallNote(
      "Point the camera at the chart, light it evenly and set the camera up as for the show. Brivane "
      "looks for the chart (Find Chart); otherwise drag the four handles onto the centres of the chart's "
      "corner patches, in any order. The dots show the colour each patch should be; the outlines turn "
      "green where the match is close."));
  second->addWidget(column);
  bodyLayout->addLayout(second, 1);

  Btn* reference = addFooterButton("Use as Reference Only", false, true);
  reference->setToolTip("Keep this input's patches so other inputs can match to it; its own picture is not changed");
  saveButton = addFooterButton("Save .cube...", false, true);
  lutButton = addFooterButton("Apply as LUT Effect", false, false);
  lutButton->setToolTip(
      "Write the correction as a 3D LUT (.cube) and add it to the input's Effects instead of Colour Correction");
  applyButton = addFooterButton("Apply", true, false);
  applyButton->setToolTip(
      "Put the correction into the input's Colour Correction (lift, gamma, gain, hue and saturation are reset)");
  Btn* closeButton = addFooterButton("Close", false, false);

  // The stored match brings back the chart, options and handles.
  if (const InputState* input = std::as_const(Store::get()).input(inputKey)) {
    // An unknown chart id leaves the first chart selected, while the other stored options are
    // still taken.
    const ChartMatch& match = input->colourCorrection.match;
    if (cm::chart(match.chart)) {
      const int at = chartBox->findData(QString::fromStdString(match.chart), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
      if (at >= 0) chartBox->setCurrentIndex(at);
    }
    exposureBox->setChecked(match.exposure);
    // Only a full set of eight numbers is used. It also marks the handles as placed, which keeps
    // the first freeze from searching for the chart and moving them.
    if (match.corners.size() == 8) {
      for (size_t i = 0; i < 8; ++i) view->corners[i] = match.corners[i];
      cornersPlaced = true;
      // The low two bits are the rotation and values above 3 mean mirrored: 6 becomes rotation 2,
      // mirrored.
      view->orientation = {match.orientation & 3, match.orientation > 3};
    }
    // Kept for fillTargets(), which has no selection to preserve the first time it fills the box.
    storedTarget = match.target;
  }
  view->chart = currentChart();
  // Needs the chosen chart, because only inputs matched with the same patch set are offered.
  fillTargets();
  if (!cornersPlaced) resetHandles();

  // Refilling the targets changes their box too, but fillingTargets mutes that signal, so a change
  // of chart leads to one analysis from here.
  connect(chartBox, &QComboBox::currentIndexChanged, this, [this] {
    view->chart = currentChart();
    fillTargets();
    orientationKnown = false;
    analyse();
  });
  connect(targetBox, &QComboBox::currentIndexChanged, this, [this] {
    if (!fillingTargets) analyse();
  });
  connect(exposureBox, &QCheckBox::toggled, this, [this] { analyse(); });
  connect(freezeButton, &QPushButton::clicked, this, [this] { startFreeze(); });
  connect(resetButton, &QPushButton::clicked, this, [this] {
    resetHandles();
    orientationKnown = false;
    analyse();
  });
  // When nothing is found the analysis still runs, with the handles where they are.
  connect(findButton, &QPushButton::clicked, this, [this] {
    if (!findAndAnalyse()) analyse();
  });
  connect(showCorrectedButton, &QPushButton::clicked, this, [this] { setShowCorrected(!showCorrected); });
  // The grades belong to the old handle positions, so they are dropped on the first move and the
  // outlines turn white until the next result.
  view->onMoved = [this] {
    view->deltaE.clear();
    view->used.clear();
  };
  view->onReleased = [this] { handleReleased(); };
  connect(reference, &QPushButton::clicked, this, [this] { applyMatch(2); });
  connect(saveButton, &QPushButton::clicked, this, [this] { saveCube(); });
  connect(lutButton, &QPushButton::clicked, this, [this] { applyMatch(1); });
  connect(applyButton, &QPushButton::clicked, this, [this] { applyMatch(0); });
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
  // Run-time changes are skipped early. On others the title follows the input's name, and the
  // window closes once its input is gone.
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (change.runTimeOnly()) return;
    if (std::as_const(Store::get()).input(inputKey))
      updateTitle();
    else close();
  });

  updateTitle();
  // Nothing can be applied or saved until showResult() gets a fit that is ok.
  applyButton->setEnabled(false);
  lutButton->setEnabled(false);
  saveButton->setEnabled(false);
  // Tied to this window, so the call is dropped if the window is deleted first.
  QTimer::singleShot(0, this, [this] { startFreeze(); });
}

// The view must equal the one given to addViewInterest() in the constructor.
ColourMatchWindow::~ColourMatchWindow() { engine.removeViewInterest(inputView(inputKey, 0)); }

// Runs after a handle is let go. With snapping on and a still at hand, the orientation is found
// first because snapCorners() needs it to know which patch each handle belongs to. Otherwise the
// orientation stays unknown when the analysis starts.
void ColourMatchWindow::handleReleased() {
  chartNotFound = false;
  orientationKnown = false;
  const cm::Chart* chart = currentChart();
  if (snapBox->isChecked() && chart && frozen.width > 0) {
    view->orientation = cm::findOrientation(frozen, *chart, view->corners);
    cm::snapCorners(frozen, *chart, view->corners, view->orientation);
    orientationKnown = true;
    view->update();
  }
  analyse();
}

// Null when the selected id names no chart, so callers test the result.
const cm::Chart* ColourMatchWindow::currentChart() const {
  return cm::chart(chartBox->currentData().toString().toStdString());
}

QString ColourMatchWindow::currentKey(QComboBox* box) const { return box->currentData().toString(); }

void ColourMatchWindow::setShowCorrected(bool on) {
  showCorrected = on;
  showCorrectedButton->setOn(on);
  showPicture();
}

void ColourMatchWindow::startFreeze() {
  // A second freeze would clear the sums of the one under way.
  if (freezing) return;
  freezing = true;
  sums.clear();
  framesTaken = 0;
  framesWanted = 6;
  view->message = "Freezing the picture...";
  view->update();
  // Only the first freeze waits 300 ms; later ones start as soon as the event loop runs.
  const int delay = frozeOnce ? 0 : 300;
  frozeOnce = true;
  QTimer::singleShot(delay, this, [this] { grabFrame(); });
}

// Adds one frame to the sums and then either finishes the still or sets a timer for the next
// frame. It runs from timers, or in a loop from freezeNow(), and freezing tells both whether there
// is more to do.
void ColourMatchWindow::grabFrame() {
  Compositor* compositor = engine.compositor();
  Compositor::Bytes bytes;
  int w = compositor ? compositor->outputWidth() : 0, h = compositor ? compositor->outputHeight() : 0;
  bool ok = false;
  if (compositor && w > 0 && h > 0) {
    engine.makeCurrent();
    ok = compositor->readView(inputView(inputKey, 2), w, h, bytes) &&
         bytes.size() >= static_cast<size_t>(w) * h * 4;
  }
  if (!ok) {
    // A failed read ends the freeze, which also ends the loop in freezeNow(). An earlier still
    // stays in use, since frozen is written only when all frames are in.
    freezing = false;
    view->message = "No picture from this input";
    view->update();
    return;
  }
  // The sums are also empty at the start of each freeze, so they are set up here even when the
  // size is unchanged.
  if (w != sumsWidth || h != sumsHeight || sums.empty()) {
    // A picture of another size starts the still again: frames of the old
    // size would otherwise count towards the average and darken it.
    sums.assign(static_cast<size_t>(w) * h * 3, 0.0f);
    sumsWidth = w;
    sumsHeight = h;
    framesTaken = 0;
  }
  const size_t pixels = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < pixels; ++i) {
    // Premultiplied: an opaque picture reads as is; alpha is ignored.
    sums[i * 3] += bytes[i * 4];
    sums[i * 3 + 1] += bytes[i * 4 + 1];
    sums[i * 3 + 2] += bytes[i * 4 + 2];
  }
  ++framesTaken;
  if (framesTaken >= framesWanted) {
    frozen.width = sumsWidth;
    frozen.height = sumsHeight;
    frozen.pixels.resize(sums.size());
    // Averages and brings bytes to 0..1 in one step: six frames of 128 add up to 768, and 768 / (6
    // * 255) is about 0.502.
    const float scale = 1.0f / (static_cast<float>(framesTaken) * 255.0f);
    for (size_t k = 0; k < sums.size(); ++k) frozen.pixels[k] = sums[k] * scale;
    sums.clear();
    // Cleared before the analysis, so that the freeze counts as over whatever the analysis does.
    freezing = false;
    view->message.clear();
    frozenImage = QImage(frozen.width, frozen.height, QImage::Format_RGB888);
    for (int y = 0; y < frozen.height; ++y) {
      // Rows are fetched one by one because QImage pads each to a multiple of four bytes, so three
      // bytes per pixel need not run on without gaps.
      uchar* row = frozenImage.scanLine(y);
      const float* src = &frozen.pixels[static_cast<size_t>(y) * frozen.width * 3];
      for (int i = 0; i < frozen.width * 3; ++i) {
        const float v = src[i];
        row[i] = v < 0 ? 0 : v > 1 ? 255 : static_cast<uchar>(std::lround(v * 255.0f));
      }
    }
    // An orientation is carried over to the new still only if the handles were really placed.
    orientationKnown = orientationKnown && cornersPlaced;
    // The automatic search runs once per window at most, and only while no handles are placed;
    // freezing again doesn't move handles the user has set.
    if (cornersPlaced || autoFindTried) {
      analyse();
    } else {
      autoFindTried = true;
      if (!findAndAnalyse()) analyse();
    }
    return;
  }
  // Six frames are thus spread over at least 200 ms, five gaps of 40. In a synchronous freeze the
  // caller's loop asks for the next frame instead.
  if (!(freezing && synchronousFreeze)) QTimer::singleShot(40, this, [this] { grabFrame(); });
}

void ColourMatchWindow::fillTargets() {
  fillingTargets = true;
  // Read before the box is cleared, as clearing it loses the selection.
  const std::string keep = targetBox->count() > 0 ? currentKey(targetBox).toStdString() : storedTarget;
  targetBox->clear();
  targetBox->addItem("Chart reference values (Rec.709)", QString("Chart"));
  if (const cm::Chart* chart = currentChart()) {
    for (const InputState& input : std::as_const(Store::get().production.inputs)) {
      if (input.key == inputKey) continue;
      const ChartMatch& match = input.colourCorrection.match;
      const cm::Chart* theirs = cm::chart(match.chart);
      // An input is offered only if its chart has the same patch set and it holds exactly 72
      // stored patch values.
      if (!theirs || theirs->patchSet != chart->patchSet || match.patches.size() != 72) continue;
      targetBox->addItem(QString("Input %1  %2").arg(input.number).arg(QString::fromStdString(input.title)),
                         QString::fromStdString(input.key));
    }
  }
  const int at = targetBox->findData(QString::fromStdString(keep), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // A kept target that is no longer offered falls back to the first entry, the chart's own values.
  targetBox->setCurrentIndex(at >= 0 ? at : 0);
  fillingTargets = false;
}

void ColourMatchWindow::resetHandles() {
  const cm::Chart* chart = currentChart();
  if (!chart) return;
  const double W = frozen.width ? frozen.width : 1920, H = frozen.height ? frozen.height : 1080;
  double a = W / 2, b = a * (chart->rows - 1) / std::max(chart->columns - 1, 1);
  // A tall layout is limited to 60% of the height and a shrinks with it: 4 columns by 6 rows would
  // give b 1600, which becomes 648 with a at 388.8.
  if (b > 0.6 * H) {
    a = a * 0.6 * H / b;
    b = 0.6 * H;
  }
  view->corners = {(W - a) / (2 * W), (H - b) / (2 * H), (W + a) / (2 * W), (H - b) / (2 * H),
                   (W + a) / (2 * W), (H + b) / (2 * H), (W - a) / (2 * W), (H + b) / (2 * H)};
  view->orientation = {};
  view->update();
}

void ColourMatchWindow::showResult() {
  const cm::Chart* chart = currentChart();
  view->chart = chart;
  // Without a fit the lists are emptied, so that no outline keeps a grade from an earlier match.
  view->deltaE = fit.ok ? fit.after : std::vector<double>();
  view->used = fit.ok ? fit.used : std::vector<bool>();
  grid->chart = chart;
  grid->fit = fit;
  grid->measured = cm::values(samples);
  if (chart) {
    // Follows the 64 by 62 cells that PatchGrid paints: 6 columns by 4 rows give 386 by 250.
    grid->setFixedSize(chart->columns * 64 + 2, chart->rows * 62 + 2);
    grid->update();
  }
  if (fit.ok) {
    resultLabel->setText(QString("Mean \u0394E2000  %1  \u2192  %2      max %3")
                             .arg(fit.meanBefore, 0, 'f', 1)
                             .arg(fit.meanAfter, 0, 'f', 1)
                             .arg(fit.maxAfter, 0, 'f', 1));
    // The mean is graded at 2 and 4, more strictly than single patches, which change colour at 3
    // and 5.
    const char* colour = fit.meanAfter <= 2 ? "#60E080" : fit.meanAfter <= 4 ? "#FFC040" : "#FF6060";
    resultLabel->setStyleSheet(QString("font-size:15px;font-weight:700;color:%1;").arg(colour));
    QStringList lines;
    // Shifts below 0.05 stop are not mentioned. Negative numbers bring their own sign, so only the
    // plus is added.
    if (std::fabs(fit.exposureStops) >= 0.05)
      lines << QString("Exposure %1%2 stop").arg(fit.exposureStops > 0 ? "+" : "").arg(fit.exposureStops, 0, 'f', 2);
    if (fit.noiseGain > 1.5) lines << QString("Colour noise x%1").arg(fit.noiseGain, 0, 'f', 1);
    if (!fit.message.empty()) lines << QString::fromStdString(fit.message);
    QStringList clipped;
    const char* names[3] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c)
      if (!fit.whiteKept[static_cast<size_t>(c)]) clipped << names[c];
    if (!clipped.isEmpty())
      lines << QString("The camera's %1 reaches the top on the chart: clipped highlights may keep a tint (lower "
                       "its exposure or check its white balance)")
                   .arg(clipped.join(" and "));
    if (chartNotFound) lines << "No chart found automatically: drag the handles onto the corner patches";
    if (fit.meanAfter > 4)
      lines << "The match is poor: check the handles, even light on the chart and that nothing is clipped";
    detailLabel->setText(lines.join("\n"));
  } else {
    // Before the first still there is nothing to judge, so the label stays empty.
    resultLabel->setText(frozen.width > 0 ? "No match" : "");
    resultLabel->setStyleSheet("font-size:15px;font-weight:700;color:#FF6060;");
    detailLabel->setText(QString::fromStdString(fit.message));
  }
  applyButton->setEnabled(fit.ok);
  lutButton->setEnabled(fit.ok);
  saveButton->setEnabled(fit.ok);
  // Comes last because the corrected picture is drawn from the new fit; it also repaints the view.
  showPicture();
}

void ColourMatchWindow::showPicture() {
  if (frozenImage.isNull()) {
    view->picture = QImage();
  } else if (!showCorrected || !fit.ok) {
    view->picture = frozenImage;
  } else {
    // The transform runs on each pixel, so the preview is limited to 1280 wide: 1920x1080 becomes
    // 1280x720, under half the pixels. The handles still fit because they are fractions and the
    // shape is kept.
    QImage img = frozenImage.width() > 1280
                     ? frozenImage.scaledToWidth(1280, Qt::SmoothTransformation)
                     : frozenImage;
    // Scaling may return another format, and the loop below relies on three bytes per pixel.
    img = img.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y) {
      // Here img may still share its data with frozenImage; the non-const scanLine() makes a copy
      // first, so the frozen still isn't changed.
      uchar* row = img.scanLine(y);
      for (int x = 0; x < img.width(); ++x) {
        const cm::Rgb out = fit.transform.apply({row[3 * x] / 255.0, row[3 * x + 1] / 255.0, row[3 * x + 2] / 255.0});
        for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uchar>(std::lround(out[static_cast<size_t>(c)] * 255.0));
      }
    }
    view->picture = img;
  }
  view->update();
}

// If the input no longer exists, the old title stays.
void ColourMatchWindow::updateTitle() {
  if (const InputState* input = std::as_const(Store::get()).input(inputKey))
    setWindowTitle(QString("Colour Chart Match - %1 %2").arg(input->number).arg(QString::fromStdString(input->title)));
}

}  // namespace brv
