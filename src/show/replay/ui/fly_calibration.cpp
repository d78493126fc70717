/*
 * Lets the user match court landmarks to pixels in a camera picture, has a worker solve the camera
 * model from the pairs, and draws the court back over the picture as a check. A press travels from
 * CalibView through onClick to CalibState::click, and the dialog then copies the new state into
 * the list and the view. Points are held in picture pixels, not widget pixels, and are keyed by
 * landmark index. Any change to the points drops the solution, so Solve has to succeed again
 * before Save accepts. The caller's record is written only by Save.
 */
#include "show/replay/ui/fly_calibration.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "show/replay/fly_worker.h"
#include "show/replay/replay_engine.h"
#include "show/replay/ui/replay_ui_kit.h"
#include "state/replay_source.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"

namespace brv {

using nlohmann::json;

// The position in this list is the landmark's identity: stored records keep the index, so
// inserting or reordering entries would attach saved points to other places on the court. The list
// is built on the first call, and the returned reference stays valid afterwards.
const std::vector<CourtLandmark>& courtLandmarks() {
  static const std::vector<CourtLandmark> list = [] {
    std::vector<CourtLandmark> l{
        {QString::fromUtf8("Centre spot"), 0, 0, 0},
        {QString::fromUtf8("Centre line × near sideline"), 0, -7.5, 0},
        {QString::fromUtf8("Centre line × far sideline"), 0, 7.5, 0},
        {QString::fromUtf8("Centre circle · left"), -1.8, 0, 0},
        {QString::fromUtf8("Centre circle · right"), 1.8, 0, 0},
        {QString::fromUtf8("Centre circle · near"), 0, -1.8, 0},
        {QString::fromUtf8("Centre circle · far"), 0, 1.8, 0}};
    struct End {
      const char* suffix;
      double x, y, z;
    };
    // Coordinates are written for the right end, where x is positive. Some follow from others: the
    // arc top is 12.425 - 6.75 = 5.675, and the arc starts at 12.425 - sqrt(6.75² - 6.6²), about
    // 11.01.
    static const End ends[] = {{" corner · near", 14, -7.5, 0},
                               {" corner · far", 14, 7.5, 0},
                               {" paint × baseline · near", 14, -2.45, 0},
                               {" paint × baseline · far", 14, 2.45, 0},
                               {" free-throw line · near end", 8.2, -2.45, 0},
                               {" free-throw line · far end", 8.2, 2.45, 0},
                               {" free-throw line · centre", 8.2, 0, 0},
                               {" free-throw circle · top", 6.4, 0, 0},
                               {" 3-point line × baseline · near", 14, -6.6, 0},
                               {" 3-point line × baseline · far", 14, 6.6, 0},
                               {" 3-point arc start · near", 11.01, -6.6, 0},
                               {" 3-point arc start · far", 11.01, 6.6, 0},
                               {" 3-point arc · top", 5.675, 0, 0},
                               {" rim centre (3.05 m)", 12.425, 0, 3.05},
                               {" backboard · bottom near", 12.8, -0.9, 2.9},
                               {" backboard · bottom far", 12.8, 0.9, 2.9},
                               {" backboard · top near", 12.8, -0.9, 3.95},
                               {" backboard · top far", 12.8, 0.9, 3.95}};
    // Only x is mirrored, so near stays at negative y at both ends. The left end comes first: its
    // rim centre has index 7 + 13 = 20, shown as 21, and the right one has 20 + 18 = 38, shown as
    // 39.
    for (int s : {-1, 1})
      for (const End& e : ends)
        l.push_back({QString(s < 0 ? "Left" : "Right") + QString::fromUtf8(e.suffix), e.x * s,
                     e.y, e.z});
    return l;
  }();
  return list;
}

namespace {

using Line = std::vector<std::array<double, 3>>;

// Angles are in radians, counted from the +x direction towards +y. The centre is (cx, cy) and
// every point gets the same height, which lets the rim use this too.
Line arc(double cx, double r, double start, double end, double height, double cy = 0) {
  Line out;
  // 49 points make 48 segments. Both end angles are included, so a full turn ends where it started
  // and the circle closes.
  for (int i = 0; i <= 48; ++i) {
    const double a = start + (end - start) * i / 48;
    out.push_back({cx + r * std::cos(a), cy + r * std::sin(a), height});
  }
  return out;
}

}  // namespace

// Shares its dimensions with courtLandmarks(), so a change to one must be made in the other, or
// the drawn court no longer passes through the points the user placed.
std::vector<Line> courtLines() {
  std::vector<Line> lines;
  lines.push_back({{-14, -7.5, 0}, {14, -7.5, 0}, {14, 7.5, 0}, {-14, 7.5, 0}, {-14, -7.5, 0}});
  lines.push_back({{0, -7.5, 0}, {0, 7.5, 0}});
  lines.push_back(arc(0, 1.8, 0, 2 * M_PI, 0));
  // Angle, seen from the right rim, at which the arc meets the straight part of the 3-point line:
  // atan2(6.6, -1.415), about 102 degrees.
  const double a = std::atan2(6.6, 11.01 - 12.425);
  for (int s : {-1, 1}) {
    lines.push_back({{14.0 * s, -2.45, 0}, {8.2 * s, -2.45, 0}, {8.2 * s, 2.45, 0}, {14.0 * s, 2.45, 0}});
    lines.push_back(arc(8.2 * s, 1.8, 0, 2 * M_PI, 0));
    lines.push_back({{14.0 * s, -6.6, 0}, {11.01 * s, -6.6, 0}});
    lines.push_back({{14.0 * s, 6.6, 0}, {11.01 * s, 6.6, 0}});
    // Each arc must bulge towards the centre of the court. On the right it runs from about 102 to
    // 258 degrees, through 180; on the left from about -78 to 78, through 0. Scaling one range by
    // s would not give the other.
    if (s > 0)
      lines.push_back(arc(12.425, 6.75, a, 2 * M_PI - a, 0));
    else
      lines.push_back(arc(-12.425, 6.75, -(M_PI - a), M_PI - a, 0));
    lines.push_back(arc(12.425 * s, 0.225, 0, 2 * M_PI, 3.05));
    const double x = 12.8 * s;
    // The first corner is repeated to close the rectangle, as with the outer boundary.
    lines.push_back({{x, -0.9, 2.9}, {x, 0.9, 2.9}, {x, 0.9, 3.95}, {x, -0.9, 3.95}, {x, -0.9, 2.9}});
  }
  return lines;
}

CalibView::CalibView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(640, 360);
  setCursor(Qt::CrossCursor);
}

// Fits the whole picture into the widget, centred and with its aspect ratio kept. A 1920 x 1080
// picture in an 800 x 360 widget gets f = 1/3, so it is 640 wide with a bar of 80 on each side.
// The painting and the click mapping both use this rectangle, which keeps them aligned.
QRectF CalibView::pictureRect() const {
  if (picture.isNull()) return {};
  const double W = width();
  const double H = height();
  const double w = picture.width();
  const double h = picture.height();
  const double f = std::min(W / w, H / h);
  return {(W - f * w) / 2, (H - f * h) / 2, f * w, f * h};
}

bool CalibView::toPicture(QPointF viewPos, QPointF* out) const {
  const QRectF r = pictureRect();
  // The empty test also covers a missing picture and keeps the divisions below away from a zero
  // size. On false, `out` is left untouched.
  if (r.isEmpty() || !r.contains(viewPos)) return false;
  *out = {(viewPos.x() - r.x()) * picture.width() / r.width(),
          (viewPos.y() - r.y()) * picture.height() / r.height()};
  return true;
}

void CalibView::mousePressEvent(QMouseEvent* event) {
  QPointF at;
  // Presses on the bars beside the picture end here and never reach the dialog.
  if (!toPicture(event->position(), &at)) return;
  if (onClick) onClick(at, event->button());
}

std::vector<std::vector<QPointF>> CalibView::projectedCourt() const {
  std::vector<std::vector<QPointF>> out;
  if (!hasSolution() || R.size() != 9 || t.size() != 3 || picture.isNull()) return out;
  const QRectF r = pictureRect();
  for (const Line& line : courtLines()) {
    std::vector<QPointF> part;
    for (const auto& X : line) {
      // R is read row by row and, with t, takes court metres into the camera's frame; zc is the
      // depth in front of the camera.
      const double xc = R[0] * X[0] + R[1] * X[1] + R[2] * X[2] + t[0];
      const double yc = R[3] * X[0] + R[4] * X[1] + R[5] * X[2] + t[1];
      const double zc = R[6] * X[0] + R[7] * X[1] + R[8] * X[2] + t[2];
      // Dividing by a depth near or below zero would throw points far off or mirror them. The line
      // is cut here instead, and a new part starts at the next point that is far enough away. A
      // lone point makes no line and is dropped, so each returned part has at least two points,
      // which paintEvent relies on when it calls front().
      if (zc < 0.2) {
        if (part.size() > 1) out.push_back(part);
        part.clear();
        continue;
      }
      // Focal length times slope plus centre, in picture pixels. With K[0] = 1500, K[2] = 960, xc
      // = 2 and zc = 10, u is 1500 * 2 / 10 + 960 = 1260. The next step scales that to the widget.
      const double u = K[0] * xc / zc + K[2];
      const double v = K[4] * yc / zc + K[5];
      part.push_back({r.x() + u * r.width() / picture.width(), r.y() + v * r.height() / picture.height()});
    }
    if (part.size() > 1) out.push_back(part);
  }
  return out;
}

void CalibView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor("#0B0F14"));
  if (picture.isNull()) {
    p.setPen(QColor("#AEB4BA"));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
               "No picture from this camera yet:\nstart recording in Instant Replay, then New "
               "Picture.");
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF r = pictureRect();
  p.drawImage(r, picture);
  if (hasSolution()) {
    QPen pen(QColor(255, 210, 0, 220), 1.6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    p.setPen(pen);
    for (const auto& part : projectedCourt()) {
      QPainterPath path(part.front());
      for (std::size_t i = 1; i < part.size(); ++i) path.lineTo(part[i]);
      p.drawPath(path);
    }
  }
  QFont font = p.font();
  font.setPixelSize(11);
  font.setWeight(QFont::Bold);
  p.setFont(font);
  // The pixel positions are converted on every paint, so the marks stay on their spots when the
  // widget is resized.
  for (const auto& [index, at] : points) {
    const QPointF c(r.x() + at.x() * r.width() / picture.width(),
                    r.y() + at.y() * r.height() / picture.height());
    const QColor colour(index == current ? "#FFD000" : "#00E5FF");
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 6, 6);
    p.drawLine(c + QPointF(-4, 0), c + QPointF(-10, 0));
    p.drawLine(c + QPointF(4, 0), c + QPointF(10, 0));
    p.drawLine(c + QPointF(0, -4), c + QPointF(0, -10));
    p.drawLine(c + QPointF(0, 4), c + QPointF(0, 10));
    // The number is drawn twice, black and shifted by one pixel below the coloured one, so that it
    // stays readable on bright parts of the picture.
    p.setPen(Qt::black);
    p.drawText(c + QPointF(9, -7), QString::number(index + 1));
    p.setPen(colour);
    p.drawText(c + QPointF(8, -8), QString::number(index + 1));
  }
}

namespace replayui {

// The right button removes a point; any other button places the current landmark, moving it if it
// was already placed.
void CalibState::click(QPointF at, Qt::MouseButton button) {
  const int count = static_cast<int>(courtLandmarks().size());
  if (button == Qt::RightButton) {
    int best = -1;
    double bestDistance = 1e9;
    for (const auto& [index, p] : points) {
      const double d = std::hypot(p.x() - at.x(), p.y() - at.y());
      if (d < bestDistance) {
        bestDistance = d;
        best = index;
      }
    }
    // The distance is in picture pixels: with the picture shown at a third of its size, 30 of them
    // are 10 on the screen. With no points best stays -1 and nothing is erased.
    if (best >= 0 && bestDistance < 30) points.erase(best);
  } else {
    if (current < 0) {
      // Returns before the flag is set, so the dialog keeps its present solution.
      status = "Pick the landmark on the left first.";
      return;
    }
    points[current] = at;
    // Moves on to the next landmark without a point, wrapping past the end: from 42 the search
    // goes on at 0. The last step comes back to the landmark just placed, so when all are placed
    // the selection stays put.
    for (int i = 1; i <= count; ++i) {
      const int candidate = (current + i) % count;
      if (!points.count(candidate)) {
        current = candidate;
        break;
      }
    }
  }
  solutionCleared = true;
  status = QString("%1 points").arg(points.size());
}

std::map<int, QPointF> storedPoints(const FlyCamera& record, int width, int height) {
  std::map<int, QPointF> out;
  // Brings the points over to a picture of another size: a record made at 1920 wide and shown at
  // 1280 gives sx = 2/3, so x = 960 becomes 640.
  const double sx = record.width > 0 && width > 0 ? double(width) / record.width : 1;
  const double sy = record.height > 0 && height > 0 ? double(height) / record.height : 1;
  const int count = static_cast<int>(courtLandmarks().size());
  // The record is a flat run of index, x, y. An incomplete group at the end is ignored, an index
  // outside the list is skipped, and a repeated index keeps its last position.
  for (std::size_t i = 0; i + 3 <= record.points.size(); i += 3) {
    const int index = static_cast<int>(record.points[i]);
    if (index < 0 || index >= count) continue;
    out[index] = {record.points[i + 1] * sx, record.points[i + 2] * sy};
  }
  return out;
}

// Each entry pairs a court position in metres with its pixel, for example [0, 0, 0, 960, 540] for
// the centre spot. Entries follow the map's ascending index order, which solvedStatus uses to
// match errors to landmarks. Each index must be a valid one, since it is not checked here.
json calibrateCommand(const std::map<int, QPointF>& points, int width, int height) {
  json list = json::array();
  for (const auto& [index, at] : points) {
    const CourtLandmark& l = courtLandmarks()[static_cast<std::size_t>(index)];
    list.push_back({l.x, l.y, l.z, at.x(), at.y()});
  }
  return {{"cmd", "calibrate"}, {"points", list}, {"size", {width, height}}};
}

namespace {

// Checks length and element types up front, so that the conversions to vectors of double in the
// dialog cannot throw and the fixed indices into K, R and t exist.
bool numbers(const json& reply, const char* key, std::size_t count) {
  if (!reply.contains(key) || !reply[key].is_array() || reply[key].size() != count) return false;
  for (const json& v : reply[key])
    if (!v.is_number()) return false;
  return true;
}

double numberOr(const json& reply, const char* key, double fallback) {
  return reply.contains(key) && reply[key].is_number() ? reply[key].get<double>() : fallback;
}

}  // namespace

QString solvedStatus(const json& reply, const std::map<int, QPointF>& points, QString* failure) {
  const std::string event =
      reply.is_object() && reply.contains("event") && reply["event"].is_string()
          ? reply["event"].get<std::string>()
          : "";
  if (event != "calibrated" || !numbers(reply, "K", 9) || !numbers(reply, "R", 9) ||
      !numbers(reply, "t", 3)) {
    QString message = "failed";
    // The worker's own message is shown only for a reply that is not "calibrated"; a "calibrated"
    // reply with missing or malformed matrices gets a fixed text.
    if (event != "calibrated" && reply.is_object() && reply.contains("message") &&
        reply["message"].is_string())
      message = QString::fromStdString(reply["message"].get<std::string>());
    else if (event == "calibrated")
      message = "the worker's answer holds no camera model";
    *failure = "Cannot solve: " + message;
    return {};
  }
  QString hint;
  if (reply.contains("perPoint") && reply["perPoint"].is_array()) {
    double worst = -1;
    int worstIndex = -1;
    // The errors carry no index, so they are paired with the points by walking both in order, up
    // to the end of the shorter one.
    auto it = points.begin();
    for (const json& v : reply["perPoint"]) {
      if (it == points.end()) break;
      const double e = v.is_number() ? v.get<double>() : 0;
      if (e > worst) {
        worst = e;
        worstIndex = it->first;
      }
      ++it;
    }
    // Only the single worst point is named. An error of 9.4 on index 20 gives "check point 21 (9
    // px off)".
    if (worst > 6)
      hint = QString::fromUtf8(" — check point %1 (%2 px off)").arg(worstIndex + 1).arg(worst, 0, 'f', 0);
  }
  return QString("Error %1 px, %2° wide%3. The yellow court should lie on the real one.")
      .arg(numberOr(reply, "error", 0), 0, 'f', 1)
      .arg(numberOr(reply, "hfov", 0), 0, 'f', 0)
      .arg(hint);
}

}  // namespace replayui

bool openFlyCalibration(QWidget* parent, int camera, FlyCamera& calibration) {
  using namespace replayui;
  Window dialog(QString("Calibrate Camera %1 for Fly-throughs").arg(camera), 1180, 760, parent,
                false);
  dialog.setObjectName("replayFlyCalibration");
  auto* intro = new QLabel(
      "Pick a landmark on the left, then click it in the picture (right-click removes the nearest "
      "point). Six or more points spread over the picture work best; a rim or backboard point "
      "(above the floor) helps a lot. Near / far and left / right are always as seen from the "
      "main camera's sideline, for every camera.");
  intro->setWordWrap(true);
  dialog.bodyLayout->addWidget(intro);
  auto* middle = new QHBoxLayout;
  middle->setSpacing(8);
  auto* list = new QListWidget;
  list->setFixedWidth(300);
  for (std::size_t i = 0; i < courtLandmarks().size(); ++i) list->addItem(QString());
  auto* view = new CalibView;
  middle->addWidget(list);
  middle->addWidget(view, 1);
  dialog.bodyLayout->addLayout(middle, 1);
  auto* controls = new QHBoxLayout;
  controls->setSpacing(8);
  controls->addWidget(new QLabel("Camera"));
  auto* mode = new QComboBox;
  mode->addItem("Fixed camera", "Fixed");
  mode->addItem("Operator pans / zooms it (tripod)", "PanZoom");
  mode->setToolTip(
      "Pan / zoom: at every frozen moment the camera's rotation and zoom are found by matching "
      "its picture with this calibration picture");
  mode->setCurrentIndex(calibration.mode == "PanZoom" ? 1 : 0);
  controls->addWidget(mode);
  auto* newPicture = new QPushButton("New Picture");
  auto* solve = new QPushButton("Solve");
  controls->addWidget(newPicture);
  controls->addWidget(solve);
  auto* status = new QLabel;
  status->setObjectName("calibrationStatus");
  status->setWordWrap(true);
  controls->addWidget(status, 1);
  dialog.bodyLayout->addLayout(controls);
  Btn* save = dialog.addFooterButton("Save", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  ReplayEngine* replay = engine();
  // A recorded picture is preferred; the stored reference picture serves when there is none or no
  // engine.
  if (replay) view->picture = replay->cameraImage(camera, 0);
  if (view->picture.isNull() && !calibration.reference.empty())
    view->picture = QImage(QString::fromStdString(calibration.reference));
  CalibState state;
  state.points = storedPoints(calibration, view->picture.width(), view->picture.height());
  // K is in pixels of the picture it was solved on. Unlike the points it is not rescaled, so the
  // stored solution is shown only when the widths agree.
  if (calibration.K.size() == 9 && !view->picture.isNull() &&
      calibration.width == view->picture.width()) {
    view->K = calibration.K;
    view->R = calibration.R;
    view->t = calibration.t;
  }
  view->points = state.points;
  // Stays null until a solve succeeds in this dialog, which is how Save knows whether there is a
  // new error value.
  json lastReply;

  const auto refreshList = [&] {
    const auto& marks = courtLandmarks();
    for (int i = 0; i < static_cast<int>(marks.size()); ++i) {
      QListWidgetItem* item = list->item(i);
      const bool placed = state.points.count(i) > 0;
      item->setText(QString("%1%2. %3").arg(placed ? QString::fromUtf8("✓ ") : QString()).arg(i + 1).arg(marks[static_cast<std::size_t>(i)].name));
      item->setForeground(placed ? QBrush(QColor("#2E8B57")) : QBrush());
    }
    view->points = state.points;
    view->current = state.current;
    view->update();
  };
  QObject::connect(list, &QListWidget::currentRowChanged, &dialog, [&](int row) {
    state.current = row;
    view->current = row;
    view->update();
  });
  view->onClick = [&](QPointF at, Qt::MouseButton button) {
    // click() only ever sets this flag, so it has to be reset first to tell whether this click
    // changed anything.
    state.solutionCleared = false;
    state.click(at, button);
    status->setText(state.status);
    if (!state.solutionCleared) return;
    // Emptying K alone makes hasSolution() false, which hides the court and blocks Save.
    view->K.clear();
    if (state.current != list->currentRow()) {
      // state.current already holds the new row and refreshList() passes it to the view, so the
      // row handler need not run.
      const QSignalBlocker block(list);
      list->setCurrentRow(state.current);
    }
    refreshList();
  };
  QObject::connect(newPicture, &QPushButton::clicked, &dialog, [&] {
    const QImage image = replay ? replay->cameraImage(camera, 0) : QImage();
    if (image.isNull()) {
      status->setText("No recorded picture from this camera: start recording in Instant Replay.");
      return;
    }
    view->picture = image;
    view->update();
  });
  // Turns null when the dialog is destroyed at the end of this function.
  QPointer<QDialog> guard(&dialog);
  QObject::connect(solve, &QPushButton::clicked, &dialog, [&, guard] {
    if (view->picture.isNull()) {
      status->setText("No picture.");
      return;
    }
    if (state.points.size() < 4) {
      status->setText("At least 4 points (better 6 or more).");
      return;
    }
    const json command = calibrateCommand(state.points, view->picture.width(), view->picture.height());
    // Stays disabled until the reply, so a second solve cannot be started from this dialog while
    // one is pending.
    solve->setEnabled(false);
    status->setText(FlyWorker::get().state == FlyWorker::Ready
                        ? QString::fromUtf8("Solving…")
                        : QString::fromUtf8("Starting the fly-through worker…"));
    FlyWorker::get().send(command, [&, guard](const json& reply) {
      // Must come first: the callback holds this function's locals by reference, and they no
      // longer exist if the reply arrives after the dialog has closed.
      if (!guard) return;
      solve->setEnabled(true);
      QString failure;
      const QString text = solvedStatus(reply, state.points, &failure);
      // A failed solve leaves the solution and lastReply as they were.
      if (text.isEmpty()) {
        status->setText(failure);
        return;
      }
      lastReply = reply;
      view->K = reply["K"].get<std::vector<double>>();
      view->R = reply["R"].get<std::vector<double>>();
      view->t = reply["t"].get<std::vector<double>>();
      status->setText(text);
      view->update();
    });
  });
  QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
    if (!view->hasSolution()) {
      status->setText("Solve first.");
      return;
    }
    // Starts from the existing record so that values not set below survive, such as the error when
    // the stored solution is saved again without solving.
    FlyCamera record = calibration;
    record.camera = camera;
    record.mode = mode->currentData().toString().toStdString();
    record.K = view->K;
    record.R = view->R;
    record.t = view->t;
    record.width = view->picture.width();
    record.height = view->picture.height();
    if (lastReply.is_object() && lastReply.contains("error") && lastReply["error"].is_number())
      record.error = lastReply["error"].get<double>();
    record.points.clear();
    for (const auto& [index, at] : state.points) {
      // Writes the groups of three that storedPoints() reads back, for example 20, 812.5, 300.
      // They are relative to the width and height stored above.
      record.points.push_back(index);
      record.points.push_back(at.x());
      record.points.push_back(at.y());
    }
    if (replay) {
      const QString path = QDir(replay->flyFolder()).filePath(QString("camera%1_calibration.jpg").arg(camera));
      // The reference changes only if the file was written; otherwise the record keeps its earlier
      // path.
      if (view->picture.save(path, "JPG", 95)) record.reference = path.toStdString();
    }
    calibration = record;
    dialog.accept();
  });
  refreshList();
  // Needs the row handler connected above: it sets state.current to 0, so the first click already
  // has a landmark to place.
  list->setCurrentRow(0);
  return runModal(dialog) == QDialog::Accepted;
}

}  // namespace brv
