// Tables: the grid, rows grown to their text, merged cells, the table
// style's parts (or a built-in look when the named style is missing), cell
// fills, edges and cell text.
#include <QPainter>

#include "sources/presentation/pptx/pptx_context.h"

namespace brv::presentation {

namespace {

// What the table style has settled for one cell so far. An unset fill or an empty optional means
// that no part has spoken, which is different from an explicit "not bold".
struct CellStyle {
  PptxFill fill;
  std::optional<QColor> textColour;
  std::optional<bool> bold;
};

// Overwrites only what the part states, so calling it from the general part to the specific one
// layers them. A null part, one that the style doesn't define, changes nothing.
void applyStylePart(PptxContext& ctx, CellStyle& style, const PptxNode* part, const PptxPart& owner) {
  if (!part) return;
  if (const PptxNode* tx = part->child("tcTxStyle")) {
    // This attribute uses "on" rather than "1" or "true", so flagAttr would misread it. Any other
    // value switches off a bold set by an earlier part.
    if (tx->has("b")) style.bold = tx->attr("b") == "on";
    QColor colour = firstColour(ctx, tx);
    if (!colour.isValid()) colour = firstColour(ctx, tx->child("fontRef"));
    if (colour.isValid()) style.textColour = colour;
  }
  if (const PptxNode* tc = part->child("tcStyle")) {
    if (const PptxNode* fill = tc->child("fill")) {
      const PptxFill got = readShapeFill(ctx, fill, owner, QColor());
      if (got.kind != PptxFill::Unset) style.fill = got;
    } else if (const PptxNode* ref = tc->child("fillRef")) {
      // A fill reference becomes a solid fill in the reference's colour. Starting from a fresh
      // PptxFill drops whatever an earlier part had left in it.
      style.fill = PptxFill();
      style.fill.kind = PptxFill::Solid;
      style.fill.colour = firstColour(ctx, ref);
    }
  }
}

// Serves both passes of drawTable, so that text is measured and drawn with the same margins.
PptxTextChain cellChain(PptxContext& ctx, const PptxNode& tc, const CellStyle& style) {
  PptxTextChain chain;
  if (ctx.presentation)
    if (const PptxNode* def = ctx.presentation->root.child("defaultTextStyle")) chain.listStyles.push_back(def);
  if (const PptxNode* body = tc.child("txBody")) {
    chain.ownListStyle = body->child("lstStyle");
    chain.bodyProps.push_back(body->child("bodyPr"));
  }
  chain.textColour = style.textColour ? *style.textColour : schemeColour(ctx, "tx1");
  chain.bold = style.bold;
  if (const PptxNode* tcPr = tc.child("tcPr")) {
    // A cell keeps its margins and anchor in tcPr, so they are rewritten as a bodyPr node that can
    // join the chain. The chain holds only a pointer to it, so the node has to live in ctx and not
    // on this stack frame.
    PptxNode& margins = ctx.nodeStore.emplace_back();
    margins.name = "bodyPr";
    const auto inset = [&](const char* name, double fallback) {
      return QString::number(tcPr->num(name, fallback), 'g', 6);
    };
    // Defaults in EMU, 914400 to the inch: 0.1 inch at the sides, 0.05 inch above and below.
    margins.attrs["lIns"] = inset("marL", 91440);
    margins.attrs["rIns"] = inset("marR", 91440);
    margins.attrs["tIns"] = inset("marT", 45720);
    margins.attrs["bIns"] = inset("marB", 45720);
    margins.attrs["anchor"] = tcPr->attr("anchor", "t");
    // Pushed after the text body's own bodyPr, as the more specific source.
    chain.bodyProps.push_back(&margins);
  }
  return chain;
}

// An edge element in the cell decides alone: noFill, or no solid colour, draws nothing. Without
// one, a table that names a style gets a 1 pt line in lt1, and a table that names none gets no
// line.
void drawEdge(const PptxContext& ctx, QPainter& painter, const PptxNode* tcPr, bool styleNamed,
              const char* name, const QLineF& line) {
  QColor colour;
  double width = 12700;
  if (const PptxNode* edge = tcPr ? tcPr->child(name) : nullptr) {
    if (edge->child("noFill")) return;
    const PptxNode* solid = edge->child("solidFill");
    if (!solid) return;
    colour = firstColour(ctx, solid);
    width = edge->num("w", 12700);
  } else if (styleNamed) {
    colour = schemeColour(ctx, "lt1");
  } else {
    return;
  }
  painter.setPen(QPen(QBrush(colour.isValid() ? colour : QColor(Qt::black)), std::max(width * ctx.scale, 0.75),
                      Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.drawLine(line);
}

}  // namespace

// Lists the parts from general to specific, because the later one wins in applyStylePart. With a
// header row, rows 1 and 3 are banded and row 2 is not; without one, rows 0 and 2 are. The top
// left cell can get wholeTbl, firstCol and firstRow, in that order.
std::vector<QString> tableStyleParts(bool firstRow, bool bandRow, bool firstCol, int row, int col) {
  std::vector<QString> parts{"wholeTbl"};
  const bool header = firstRow && row == 0;
  const bool banded = bandRow && !header && (row - (firstRow ? 1 : 0)) % 2 == 0;
  if (banded) parts.push_back("band1H");
  if (firstCol && col == 0) parts.push_back("firstCol");
  if (header) parts.push_back("firstRow");
  return parts;
}

// Works in two passes, because a cell spanning rows needs the heights of rows below it before it
// can be painted. Only the top left corner of box is used; the size follows from the grid and the
// rows.
void drawTable(PptxContext& ctx, QPainter& painter, const PptxNode& tbl, const QRectF& box,
               const PptxPart& owner) {
  std::vector<double> widths;
  if (const PptxNode* grid = tbl.child("tblGrid"))
    for (const PptxNode& c : grid->children)
      if (c.name == "gridCol") widths.push_back(c.num("w", 0) * ctx.scale);
  if (widths.empty()) return;
  const int cols = static_cast<int>(widths.size());
  const PptxNode* props = tbl.child("tblPr");
  const bool firstRow = flagAttr(props, "firstRow").value_or(false);
  const bool bandRow = flagAttr(props, "bandRow").value_or(false);
  const bool firstCol = flagAttr(props, "firstCol").value_or(false);
  const PptxNode* idNode = props ? props->child("tableStyleId") : nullptr;
  // Stays true when the named style can't be found, which is what selects the built-in look and
  // the default edges.
  const bool styleNamed = idNode != nullptr;
  const PptxNode* style = nullptr;
  if (idNode && ctx.tableStyles)
    for (const PptxNode& s : ctx.tableStyles->root.children)
      if (s.name == "tblStyle" && s.attr("styleId") == idNode->text.trimmed()) {
        style = &s;
        break;
      }
  std::vector<const PptxNode*> rows;
  for (const PptxNode& r : tbl.children)
    if (r.name == "tr") rows.push_back(&r);
  if (rows.empty()) return;
  // The span is cut off at the last column, and a span below 1 counts as 1. With widths 100, 50
  // and 50, a span of 5 from column 1 gives 100.
  const auto spanWidth = [&](int c, const PptxNode& tc) {
    const int span = std::max(1, static_cast<int>(tc.num("gridSpan", 1)));
    double w = 0;
    for (int k = c; k < std::min(cols, c + span); ++k) w += widths[k];
    return w;
  };
  // First pass: rows grow to their cells' text.
  std::vector<double> heights;
  for (const PptxNode* row : rows) {
    // The stated height is a minimum; text can only make the row taller.
    double h = row->num("h", 0) * ctx.scale;
    int c = 0;
    for (const PptxNode& tc : row->children) {
      if (tc.name != "tc") continue;
      // Cells covered by a merge are present in the row too, so they must be counted before they
      // are skipped, or later cells would get the wrong width.
      const int col = c++;
      // Text of a cell that spans rows is left out, since it would stretch the first of its rows
      // alone.
      if (flagAttr(&tc, "hMerge").value_or(false) || flagAttr(&tc, "vMerge").value_or(false) ||
          tc.has("rowSpan"))
        continue;
      const PptxTextChain chain = cellChain(ctx, tc, CellStyle());
      // Without a painter the call only measures; the box height of 1 is a filler, as the text's
      // height is what is wanted.
      h = std::max(h, drawTextBody(ctx, nullptr, tc.child("txBody"), QRectF(0, 0, spanWidth(col, tc), 1), chain));
    }
    heights.push_back(h);
  }
  // Second pass: the cells.
  double y = box.y();
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const bool header = firstRow && r == 0;
    // The same rule as in tableStyleParts, needed again for the built-in look; the two have to
    // change together.
    const bool banded = bandRow && !header && (r - (firstRow ? 1 : 0)) % 2 == 0;
    double x = box.x();
    int c = 0;
    for (const PptxNode& tc : rows[r]->children) {
      if (tc.name != "tc") continue;
      if (!flagAttr(&tc, "hMerge").value_or(false) && !flagAttr(&tc, "vMerge").value_or(false)) {
        const int spanRows = std::max(1, static_cast<int>(tc.num("rowSpan", 1)));
        double h = 0;
        // Adds up the rows a merged cell covers, stopping at the last row of the table.
        for (int k = r; k < std::min(static_cast<int>(rows.size()), r + spanRows); ++k) h += heights[k];
        const double w = c < cols ? spanWidth(c, tc) : 0;
        const QRectF cell(x, y, w, h);
        CellStyle cellStyle;
        if (style) {
          for (const QString& part : tableStyleParts(firstRow, bandRow, firstCol, r, c))
            applyStylePart(ctx, cellStyle, style->child(part), *ctx.tableStyles);
        } else if (styleNamed) {
          const QColor accent = schemeColour(ctx, "accent1");
          cellStyle.fill.kind = PptxFill::Solid;
          if (header) {
            cellStyle.fill.colour = accent;
            cellStyle.textColour = schemeColour(ctx, "lt1");
            cellStyle.bold = true;
          } else {
            const double a = banded ? 0.4 : 0.2, b = banded ? 0.6 : 0.8;
            // Mixes the accent with white. An accent channel of 0.2 becomes 0.4 * 0.2 + 0.6 = 0.68
            // in a banded row and 0.2 * 0.2 + 0.8 = 0.84 in a plain one.
            cellStyle.fill.colour =
                QColor::fromRgbF(a * accent.redF() + b, a * accent.greenF() + b, a * accent.blueF() + b, 1);
          }
        }
        const PptxNode* tcPr = tc.child("tcPr");
        const PptxFill own = readShapeFill(ctx, tcPr, owner, QColor());
        // The cell's own fill outranks every part of the style.
        if (own.kind != PptxFill::Unset) cellStyle.fill = own;
        QPainterPath path;
        path.addRect(cell);
        paintFill(painter, path, cell, cellStyle.fill);
        // The edges follow the fill, which would otherwise cover their inner half.
        drawEdge(ctx, painter, tcPr, styleNamed, "lnL", QLineF(cell.topLeft(), cell.bottomLeft()));
        drawEdge(ctx, painter, tcPr, styleNamed, "lnR", QLineF(cell.topRight(), cell.bottomRight()));
        drawEdge(ctx, painter, tcPr, styleNamed, "lnT", QLineF(cell.topLeft(), cell.topRight()));
        drawEdge(ctx, painter, tcPr, styleNamed, "lnB", QLineF(cell.bottomLeft(), cell.bottomRight()));
        const PptxTextChain chain = cellChain(ctx, tc, cellStyle);
        drawTextBody(ctx, &painter, tc.child("txBody"), cell, chain);
      }
      // Runs for covered cells as well, so the cells after them keep their place. The index is
      // capped because a row may hold more cells than the grid has columns.
      x += widths[std::min(c, cols - 1)];
      ++c;
    }
    y += heights[r];
  }
}

}  // namespace brv::presentation
