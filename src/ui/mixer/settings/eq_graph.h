// The interactive response display of one strip's parametric equaliser: a
// logarithmic frequency axis from 20 Hz to 20 kHz, the live spectra before
// and after the equaliser, each band's curve in its own colour, the summed
// response and one numbered handle per band. A double click adds a band,
// handles drag frequency and gain, the wheel sets Q or slope, and a context
// menu changes types, slopes, spectra and the display range. The graph
// edits its own copy of the settings and reports every change.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <vector>

#include "state/audio_strip.h"

class QTimer;

namespace brv {

struct StripMeters;

class EqGraph : public QWidget {
  Q_OBJECT
 public:
  explicit EqGraph(QWidget* parent = nullptr);
  // Stops the analyzers it asked for.
  ~EqGraph() override;

  static QColor bandColour(int index);
  // The label of a band type ("Low Cut" for "LowCut"); "Bell" for others.
  static QString typeLabel(const std::string& type);
  static bool isGainType(const std::string& type);
  static bool isCutType(const std::string& type);
  // The band as it is drawn: frequency within 20 Hz to 20 kHz, Q at least
  // 0.1, numbers that are not finite replaced; the stored band is kept.
  static EqBand drawable(const EqBand& band);

  QRectF plot() const;
  double xOf(double f) const;
  double fOf(double x) const;
  double yOf(double d) const;
  double dbOf(double y) const;
  QPointF nodePos(const EqBand& band) const;
  int hit(const QPointF& p) const;
  void contextMenu(const QPoint& pos, int index);
  // Adds a band at a point, as a double click on empty space does.
  void addBandAt(const QPointF& pos);
  // One timer tick: reads the spectra while visible; the analyzers run only
  // while the graph is shown.
  void tick();
  // Draws the whole graph; the paint event's body.
  void paint(QPainter& p);

  bool showPre = true;
  bool showPost = true;
  EqSettings eq;
  std::shared_ptr<StripMeters> meters;
  int selected = -1;
  int dragging = -1;
  int hovered = -1;
  QPointF lastPos;
  double displayRange = 24;
  std::vector<float> preSpectrum;
  std::vector<float> postSpectrum;

 Q_SIGNALS:
  void changed(const brv::EqSettings& s);
  void selectionChanged(int index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void select(int index);
  // The curves of the bands (empty paths for disabled ones) and their sum,
  // made again only when the settings, the size or the range changed; true
  // when they were.
  bool updateCurves();
  void paintBackdrop(QPainter& p);
  void paintCurves(QPainter& p);

  QTimer* timer_;
  EqSettings curvesOf_;
  QSizeF curvesSize_;
  double curvesRange_ = 0;
  bool curvesValid_ = false;
  std::vector<QPainterPath> bandCurves_;
  QPainterPath sumCurve_;
  // The drawing kept between paints: what moves only with the size and the
  // range, and the curves as they stand for the current selection.
  QPixmap backdrop_;
  double backdropRange_ = 0;
  QPixmap curvesLayer_;
  int layerSelected_ = -2;
  int layerHovered_ = -2;
};

}  // namespace brv
