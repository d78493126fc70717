// The render context of one slide and the drawing functions of its shapes.
#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSize>
#include <QString>
#include <QTransform>
#include <deque>
#include <map>
#include <vector>

#include "sources/presentation/pptx/pptx_package.h"

class QPainter;

namespace brv::presentation {

struct PptxContext {
  PptxPackage* package = nullptr;
  const PptxPart* presentation = nullptr;
  const PptxPart* slide = nullptr;
  const PptxPart* layout = nullptr;
  const PptxPart* master = nullptr;
  const PptxPart* tableStyles = nullptr;
  const PptxPart* theme = nullptr;
  int slideNumber = 0;
  double slideWidth = 12192000, slideHeight = 6858000;
  QSize pixelSize;
  double scale = 1;  // pixels per EMU
  std::map<QString, QColor> schemeColours;
  std::map<QString, QString> colourMap;
  QString majorFont = "Arial", minorFont = "Arial";
  const PptxNode* fmtScheme = nullptr;
  std::deque<PptxNode> nodeStore;
};

// ---- colours and fills ----------------------------------------------------
QColor schemeColour(const PptxContext& ctx, const QString& name);
// One colour element with its modifiers; invalid for an element that is no
// colour.
QColor readColour(const PptxContext& ctx, const PptxNode& e, const QColor& phClr = QColor());
// The first colour child of the node; invalid when none.
QColor firstColour(const PptxContext& ctx, const PptxNode* parent, const QColor& phClr = QColor());

struct PptxFill {
  enum Kind { Unset, None, Solid, Gradient, Picture, Pattern } kind = Unset;
  QColor colour;
  QGradientStops stops;
  double angle = 0;  // degrees, clockwise
  bool radial = false;
  QImage picture;
  QColor background;  // patterns
};
PptxFill readFill(PptxContext& ctx, const PptxNode& e, const PptxPart& owner, const QColor& phClr);
PptxFill readShapeFill(PptxContext& ctx, const PptxNode* props, const PptxPart& owner,
                       const QColor& phClr);
PptxFill styleFill(PptxContext& ctx, const QString& list, int index, const QColor& phClr,
                   const PptxPart& owner);
void paintFill(QPainter& painter, const QPainterPath& path, const QRectF& box, const PptxFill& fill);

// ---- geometry -------------------------------------------------------------
// The outline of a preset shape in the box (pixels).
QPainterPath presetPath(const QString& preset, const QRectF& box, const PptxNode* geom);
QPainterPath customPath(const PptxNode& custGeom, const QRectF& box);

// ---- shapes, text and tables ----------------------------------------------
// Draws a shape tree; an inherited one (master, layout) leaves placeholders out.
void drawShapeTree(PptxContext& ctx, QPainter& painter, const PptxNode& tree,
                   const PptxPart& owner, const QTransform& transform, bool inherited);

struct PptxTextStyle {
  const PptxNode* lstStyle = nullptr;  // the shape's own list style
  QColor fontRef;                      // the style's font colour
  QString placeholderType;
};
// Lays out and draws a text body in the box (pixels, before rotation).
void drawTextBody(PptxContext& ctx, QPainter& painter, const PptxNode& txBody, const QRectF& box,
                  const PptxPart& owner, const PptxTextStyle& style);
void drawTable(PptxContext& ctx, QPainter& painter, const PptxNode& tbl, const QRectF& box,
               const PptxPart& owner);

// ---- numbering and sizes (shared with tests) -------------------------------
// The automatic number of a paragraph ("arabicPeriod", "alphaLcPeriod",
// "romanUcPeriod" ...): "a.", "MCMXCIV", "iv)".
QString autoNumberText(const QString& scheme, int n);
// The parts of a table style that apply to a cell, weakest first
// ("wholeTbl", "band1H", ..., "firstRow").
std::vector<QString> tableStyleParts(bool firstRow, bool lastRow, bool firstCol, bool lastCol,
                                     bool bandRow, bool bandCol, int row, int col, int rows,
                                     int cols);
// A run's font size in pixels: scale x fontScale x points x 12700, rounded,
// at least 1.
int fontPixelSize(double scale, double fontScale, double points);
// The line pitch in percent after the autofit reduction (at least 10).
double reducedLinePercent(double percent, double reduction);

}  // namespace brv::presentation
