// Calibrating one replay camera for fly-throughs: the user picks court
// landmarks from a list and clicks each in a still picture of the camera;
// Solve sends the correspondences to the fly-through worker, which answers
// the camera model (K, R, t); the court lines are drawn over the picture
// with it; Save writes it into the camera's record.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace brv {

struct FlyCamera;

// One named point of the basketball court, metres, origin the centre spot.
struct CourtLandmark {
  QString name;
  double x = 0;
  double y = 0;
  double z = 0;
};

// The 43 landmarks in their fixed order (index + 1 is the user's number).
const std::vector<CourtLandmark>& courtLandmarks();
// The court's lines as polylines of (x, y, z) points.
std::vector<std::vector<std::array<double, 3>>> courtLines();

// The picture with the placed points and, once solved, the projected court.
class CalibView : public QWidget {
 public:
  explicit CalibView(QWidget* parent = nullptr);

  QImage picture;
  std::map<int, QPointF> points;  // landmark index -> picture pixels
  int current = -1;
  std::vector<double> K, R, t;  // the pending solution: present when K has 9
  std::function<void(QPointF, Qt::MouseButton)> onClick;

  bool hasSolution() const { return K.size() == 9; }
  QRectF pictureRect() const;
  // A press at a view position: the picture pixel, or false outside it.
  bool toPicture(QPointF viewPos, QPointF* out) const;
  // The court lines projected into view coordinates, broken where they
  // pass behind the camera (or within 0.2 m of it).
  std::vector<std::vector<QPointF>> projectedCourt() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent*) override;
};

namespace replayui {

// The working state of one calibration run, apart from its widgets.
struct CalibState {
  std::map<int, QPointF> points;
  int current = -1;
  QString status;
  bool solutionCleared = false;

  // A click at a picture pixel with a button (the dialog's click handler).
  void click(QPointF at, Qt::MouseButton button);
};

// The points of a stored record scaled to a picture of `width` x `height`
// (a null size scales by 1).
std::map<int, QPointF> storedPoints(const FlyCamera& record, int width, int height);
// The "calibrate" command of placed points and a picture size.
nlohmann::json calibrateCommand(const std::map<int, QPointF>& points, int width, int height);
// The status after a worker reply, or an empty text when the reply is not
// a usable "calibrated" one (then `failure` holds the status to show).
QString solvedStatus(const nlohmann::json& reply, const std::map<int, QPointF>& points,
                     QString* failure);

}  // namespace replayui

// The modal calibration dialog for replay camera `camera`; true after Save,
// with `calibration` replaced by the new record.
bool openFlyCalibration(QWidget* parent, int camera, FlyCamera& calibration);

}  // namespace brv
