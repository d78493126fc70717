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
#include <optional>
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
  enum Kind { Unset, None, Solid, Gradient, Picture } kind = Unset;
  QColor colour;
  QGradientStops stops;
  double angle = 90;  // degrees, clockwise
  bool radial = false;
  QPointF centre{0.5, 0.5};  // of a radial gradient, fractions of the box
  QImage picture;
  QRectF crop;
  bool tile = false;
  double tileScale = 1;
};
// The source rectangle of a picture's srcRect insets.
QRectF cropRect(const PptxNode& srcRect, QSize pictureSize);
// The picture's grey levels mapped from `first` (black) to `second` (white).
QImage duotone(const QImage& picture, const QColor& first, const QColor& second);
PptxFill readFill(PptxContext& ctx, const PptxNode& e, const PptxPart& owner, const QColor& phClr);
PptxFill readShapeFill(PptxContext& ctx, const PptxNode* props, const PptxPart& owner,
                       const QColor& phClr);
PptxFill styleFill(PptxContext& ctx, const QString& list, int index, const QColor& phClr,
                   const PptxPart& owner);
void paintFill(QPainter& painter, const QPainterPath& path, const QRectF& box, const PptxFill& fill);

// ---- geometry -------------------------------------------------------------
// The outline of a preset shape in the box (pixels).
QPainterPath presetPath(const QString& preset, const QRectF& box, const PptxNode* geom);
// A custom geometry's paths; an unsized path is read in EMU at `scale`.
QPainterPath customPath(const PptxNode& custGeom, const QRectF& box, double scale);

// ---- shapes, text and tables ----------------------------------------------
// Draws a shape tree; an inherited one (master, layout) leaves placeholders out.
void drawShapeTree(PptxContext& ctx, QPainter& painter, const PptxNode& tree,
                   const PptxPart& owner, const QTransform& transform, bool inherited);

// Where a text body's properties come from besides itself: list styles
// (weakest first), the shape's own list style, body properties (weakest
// first), the style's font colour and a default bold.
struct PptxTextChain {
  std::vector<const PptxNode*> listStyles;
  const PptxNode* ownListStyle = nullptr;
  std::vector<const PptxNode*> bodyProps;
  std::optional<QColor> textColour;
  std::optional<bool> bold;
};
// Lays out and, with a painter, draws a text body in the box (pixels);
// returns the text's height plus the top and bottom insets.
double drawTextBody(PptxContext& ctx, QPainter* painter, const PptxNode* txBody, const QRectF& box,
                    const PptxTextChain& chain);
// Draws the table with its top-left corner at the box's; the table's size
// comes from its grid and rows.
void drawTable(PptxContext& ctx, QPainter& painter, const PptxNode& tbl, const QRectF& box,
               const PptxPart& owner);

// True for "1" and "true"; none when the attribute is missing.
std::optional<bool> flagAttr(const PptxNode* node, const QString& name);
// The line-end triangle of an outline, tip at `tip`, pointing away from `from`.
void drawArrowHead(const PptxContext& ctx, QPainter& painter, double widthEmu, const QColor& colour,
                   const QPointF& tip, const QPointF& from);

// ---- numbering and sizes (shared with tests) -------------------------------
// The automatic number of a paragraph ("arabicPeriod", "alphaLcPeriod",
// "romanUcPeriod" ...): "a.", "MCMXCIV", "iv)".
QString autoNumberText(const QString& scheme, int n);
// The parts of a table style that apply to a cell, in the order they are
// laid over each other ("wholeTbl", "band1H", "firstCol", "firstRow").
std::vector<QString> tableStyleParts(bool firstRow, bool bandRow, bool firstCol, int row, int col);
// A run's font size in pixels: scale x fontScale x points x 12700, rounded,
// at least 1.
int fontPixelSize(double scale, double fontScale, double points);
// The line pitch in percent after the autofit reduction (at least 10).
double reducedLinePercent(double percent, double reduction);

}  // namespace brv::presentation
