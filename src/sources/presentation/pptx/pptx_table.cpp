// Tables: the grid, merged cells, the table style's parts (whole table,
// banded rows and columns, first and last rows and columns), cell fills,
// borders and cell text.
#include <QPainter>

#include "sources/presentation/pptx/pptx_context.h"

namespace brv::presentation {

namespace {

const PptxNode* tableStyle(const PptxContext& ctx, const PptxNode& tbl) {
  if (!ctx.tableStyles) return nullptr;
  const PptxNode* props = tbl.child("tblPr");
  const PptxNode* id = props ? props->child("tableStyleId") : nullptr;
  const QString wanted = id ? id->text.trimmed() : ctx.tableStyles->root.attr("def");
  for (const PptxNode& s : ctx.tableStyles->root.children)
    if (s.name == "tblStyle" && s.attr("styleId") == wanted) return &s;
  return nullptr;
}

bool on(const PptxNode* props, const char* name) {
  return props && (props->attr(name) == "1" || props->attr(name) == "true");
}

}  // namespace

// The style parts that apply to a cell, weakest first.
std::vector<QString> tableStyleParts(bool firstRow, bool lastRow, bool firstCol, bool lastCol,
                                     bool bandRow, bool bandCol, int row, int col, int rows,
                                     int cols) {
  std::vector<QString> parts{"wholeTbl"};
  if (bandCol) {
    const int c = col - (firstCol ? 1 : 0);
    if (c >= 0) parts.push_back(c % 2 == 0 ? "band1V" : "band2V");
  }
  if (bandRow) {
    const int r = row - (firstRow ? 1 : 0);
    if (r >= 0) parts.push_back(r % 2 == 0 ? "band1H" : "band2H");
  }
  if (firstCol && col == 0) parts.push_back("firstCol");
  if (lastCol && col == cols - 1) parts.push_back("lastCol");
  if (lastRow && row == rows - 1) parts.push_back("lastRow");
  if (firstRow && row == 0) parts.push_back("firstRow");
  return parts;
}

void drawTable(PptxContext& ctx, QPainter& painter, const PptxNode& tbl, const QRectF& box,
               const PptxPart& owner) {
  std::vector<double> colX{box.x()};
  if (const PptxNode* grid = tbl.child("tblGrid"))
    for (const PptxNode& c : grid->children)
      if (c.name == "gridCol") colX.push_back(colX.back() + c.num("w", 0) * ctx.scale);
  std::vector<const PptxNode*> rows;
  std::vector<double> rowY{box.y()};
  for (const PptxNode& r : tbl.children)
    if (r.name == "tr") {
      rows.push_back(&r);
      rowY.push_back(rowY.back() + r.num("h", 0) * ctx.scale);
    }
  const int cols = static_cast<int>(colX.size()) - 1;
  if (cols < 1 || rows.empty()) return;
  const PptxNode* props = tbl.child("tblPr");
  const PptxNode* style = tableStyle(ctx, tbl);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    int c = 0;
    for (const PptxNode& tc : rows[r]->children) {
      if (tc.name != "tc") continue;
      if (c >= cols) break;
      const int col = c++;
      if (tc.attr("hMerge") == "1" || tc.attr("vMerge") == "1") continue;
      const int span = std::max(1, static_cast<int>(tc.num("gridSpan", 1)));
      const int rowSpan = std::max(1, static_cast<int>(tc.num("rowSpan", 1)));
      const int lastCol = std::min(cols, col + span);
      const int lastRow = std::min(static_cast<int>(rows.size()), r + rowSpan);
      const QRectF cell(QPointF(colX[col], rowY[r]), QPointF(colX[lastCol], rowY[lastRow]));
      QPainterPath path;
      path.addRect(cell);
      PptxFill fill;
      QColor textColour;
      bool bold = false;
      if (style)
        for (const QString& part :
             tableStyleParts(on(props, "firstRow"), on(props, "lastRow"), on(props, "firstCol"),
                             on(props, "lastCol"), on(props, "bandRow"), on(props, "bandCol"), r,
                             col, static_cast<int>(rows.size()), cols))
          if (const PptxNode* p = style->child(part)) {
            if (const PptxNode* f = p->find("tcStyle/fill")) {
              const PptxFill got = readShapeFill(ctx, f, *ctx.tableStyles, QColor());
              if (got.kind != PptxFill::Unset) fill = got;
            }
            if (const PptxNode* tx = p->child("tcTxStyle")) {
              const QColor colour = firstColour(ctx, tx);
              if (colour.isValid()) textColour = colour;
              if (tx->has("b")) bold = tx->attr("b") == "on";
            }
          }
      const PptxNode* tcPr = tc.child("tcPr");
      const PptxFill own = readShapeFill(ctx, tcPr, owner, QColor());
      if (own.kind != PptxFill::Unset) fill = own;
      paintFill(painter, path, cell, fill);
      if (tcPr) {
        const std::pair<const char*, QLineF> borders[] = {
            {"lnL", QLineF(cell.topLeft(), cell.bottomLeft())},
            {"lnR", QLineF(cell.topRight(), cell.bottomRight())},
            {"lnT", QLineF(cell.topLeft(), cell.topRight())},
            {"lnB", QLineF(cell.bottomLeft(), cell.bottomRight())}};
        for (const auto& [name, line] : borders)
          if (const PptxNode* ln = tcPr->child(name)) {
            const PptxFill f = readShapeFill(ctx, ln, owner, QColor());
            if (f.kind != PptxFill::Solid) continue;
            painter.setPen(QPen(f.colour, std::max(ln->num("w", 12700) * ctx.scale, 0.5)));
            painter.drawLine(line);
          }
      }
      if (const PptxNode* body = tc.child("txBody")) {
        // Cell insets come from the cell's properties.
        PptxNode& frame = ctx.nodeStore.emplace_back(*body);
        PptxNode* bodyPr = nullptr;
        for (PptxNode& child : frame.children)
          if (child.name == "bodyPr") bodyPr = &child;
        if (!bodyPr) {
          frame.children.insert(frame.children.begin(), PptxNode{"bodyPr", {}, {}, {}});
          bodyPr = &frame.children.front();
        }
        bodyPr->attrs["lIns"] = tcPr ? tcPr->attr("marL", "91440") : "91440";
        bodyPr->attrs["rIns"] = tcPr ? tcPr->attr("marR", "91440") : "91440";
        bodyPr->attrs["tIns"] = tcPr ? tcPr->attr("marT", "45720") : "45720";
        bodyPr->attrs["bIns"] = tcPr ? tcPr->attr("marB", "45720") : "45720";
        bodyPr->attrs["anchor"] = tcPr ? tcPr->attr("anchor", "t") : "t";
        PptxTextStyle text;
        text.fontRef = textColour;
        PptxNode* lst = &ctx.nodeStore.emplace_back();
        if (bold) {
          lst->children.push_back(PptxNode{"lvl1pPr", {}, {PptxNode{"defRPr", {{"b", "1"}}, {}, {}}}, {}});
          text.lstStyle = lst;
        }
        drawTextBody(ctx, painter, frame, cell, owner, text);
      }
    }
  }
}

}  // namespace brv::presentation
