// Text bodies: paragraph and run properties merged along their list
// styles, bullets and automatic numbers, autofit, insets and anchoring,
// laid out with QTextLayout.
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <optional>

#include "sources/presentation/pptx/pptx_context.h"

namespace brv::presentation {

namespace {

struct RunProps {
  std::optional<double> size;  // points
  std::optional<bool> bold, italic, underline, strike;
  std::optional<QColor> colour;
  QString typeface;
  std::optional<double> baseline;
};

struct ParaProps {
  QString align;
  double marL = 0, indent = 0;
  std::optional<double> linePercent, linePoints;
  std::optional<double> beforePercent, beforePoints, afterPercent, afterPoints;
  int bulletKind = 0;  // 0 unset, 1 none, 2 character, 3 number
  QString bulletChar, bulletFont, numberType = "arabicPeriod";
  int startAt = 1;
  std::optional<double> bulletSize;
  std::optional<QColor> bulletColour;
  RunProps run;
};

void mergeRun(const PptxContext& ctx, RunProps& props, const PptxNode* rPr) {
  if (!rPr) return;
  if (rPr->has("sz")) props.size = rPr->num("sz", 0) / 100;
  const auto flag = [&](const char* name, std::optional<bool>& out) {
    if (rPr->has(name)) out = rPr->attr(name) == "1" || rPr->attr(name) == "true";
  };
  flag("b", props.bold);
  flag("i", props.italic);
  if (rPr->has("u")) props.underline = rPr->attr("u") != "none";
  if (rPr->has("strike")) props.strike = rPr->attr("strike") != "noStrike";
  if (rPr->has("baseline")) props.baseline = rPr->num("baseline", 0);
  if (const PptxNode* fill = rPr->child("solidFill")) {
    const QColor c = firstColour(ctx, fill);
    if (c.isValid()) props.colour = c;
  }
  if (const PptxNode* latin = rPr->child("latin")) props.typeface = latin->attr("typeface", props.typeface);
}

void readSpacing(const PptxNode* node, std::optional<double>& percent, std::optional<double>& points) {
  if (!node) return;
  if (const PptxNode* pct = node->child("spcPct")) {
    percent = pct->num("val", 100000) / 1000;
    points.reset();
  } else if (const PptxNode* pts = node->child("spcPts")) {
    points = pts->num("val", 0) / 100;
    percent.reset();
  }
}

void mergePara(const PptxContext& ctx, ParaProps& props, const PptxNode* pPr) {
  if (!pPr) return;
  if (pPr->has("algn")) props.align = pPr->attr("algn");
  if (pPr->has("marL")) props.marL = pPr->num("marL", 0);
  if (pPr->has("indent")) props.indent = pPr->num("indent", 0);
  readSpacing(pPr->child("lnSpc"), props.linePercent, props.linePoints);
  readSpacing(pPr->child("spcBef"), props.beforePercent, props.beforePoints);
  readSpacing(pPr->child("spcAft"), props.afterPercent, props.afterPoints);
  if (pPr->child("buNone")) props.bulletKind = 1;
  if (const PptxNode* ch = pPr->child("buChar")) {
    props.bulletKind = 2;
    props.bulletChar = ch->attr("char");
  }
  if (const PptxNode* num = pPr->child("buAutoNum")) {
    props.bulletKind = 3;
    props.numberType = num->attr("type", "arabicPeriod");
    props.startAt = static_cast<int>(num->num("startAt", 1));
  }
  if (const PptxNode* font = pPr->child("buFont")) props.bulletFont = font->attr("typeface");
  if (const PptxNode* size = pPr->child("buSzPct")) props.bulletSize = size->num("val", 100000) / 100000;
  if (const PptxNode* colour = pPr->child("buClr")) {
    const QColor c = firstColour(ctx, colour);
    if (c.isValid()) props.bulletColour = c;
  }
  mergeRun(ctx, props.run, pPr->child("defRPr"));
}

QString themeTypeface(const PptxContext& ctx, const QString& name) {
  if (name.isEmpty() || name == "+mn-lt") return ctx.minorFont.isEmpty() ? "Arial" : ctx.minorFont;
  if (name == "+mj-lt") return ctx.majorFont.isEmpty() ? "Arial" : ctx.majorFont;
  return name;
}

QFont runFont(const PptxContext& ctx, const RunProps& props, double fontScale) {
  QFont font(themeTypeface(ctx, props.typeface));
  font.setPixelSize(fontPixelSize(ctx.scale, fontScale, props.size.value_or(18)));
  font.setBold(props.bold.value_or(false));
  font.setItalic(props.italic.value_or(false));
  font.setUnderline(props.underline.value_or(false));
  font.setStrikeOut(props.strike.value_or(false));
  return font;
}

QString roman(int n) {
  static const std::pair<int, const char*> pairs[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  QString out;
  for (const auto& [value, text] : pairs)
    while (n >= value) {
      out += text;
      n -= value;
    }
  return out;
}

// The list styles a shape's text starts from: the presentation's default
// style, then the master's style for its kind of text.
std::vector<const PptxNode*> listStyles(const PptxContext& ctx, const QString& placeholderType) {
  std::vector<const PptxNode*> out;
  if (ctx.presentation)
    if (const PptxNode* def = ctx.presentation->root.child("defaultTextStyle")) out.push_back(def);
  if (ctx.master) {
    const char* which = placeholderType.isEmpty() ? "txStyles/otherStyle"
                        : (placeholderType == "title" || placeholderType == "ctrTitle")
                            ? "txStyles/titleStyle"
                            : "txStyles/bodyStyle";
    if (const PptxNode* s = ctx.master->root.find(which)) out.push_back(s);
  }
  return out;
}

}  // namespace

QString autoNumberText(const QString& scheme, int n) {
  QString text;
  if (scheme.startsWith("alphaLc"))
    text = n < 1 ? QString() : QString(QChar('a' + (n - 1) % 26));
  else if (scheme.startsWith("alphaUc"))
    text = n < 1 ? QString() : QString(QChar('A' + (n - 1) % 26));
  else if (scheme.startsWith("romanLc"))
    text = roman(n).toLower();
  else if (scheme.startsWith("romanUc"))
    text = roman(n);
  else
    text = QString::number(n);
  if (scheme.endsWith("ParenBoth")) return "(" + text + ")";
  if (scheme.endsWith("ParenR")) return text + ")";
  if (scheme.endsWith("Period")) return text + ".";
  return text;
}

int fontPixelSize(double scale, double fontScale, double points) {
  const long px = std::lround(scale * fontScale * points * 12700);
  return px <= 1 ? 1 : static_cast<int>(px);
}

double reducedLinePercent(double percent, double reduction) {
  return std::max(percent - reduction, 10.0);
}

void drawTextBody(PptxContext& ctx, QPainter& painter, const PptxNode& txBody, const QRectF& box,
                  const PptxPart&, const PptxTextStyle& style) {
  double lIns = 91440, rIns = 91440, tIns = 45720, bIns = 45720;
  QString anchor = "t";
  bool wrap = true;
  double fontScale = 1, reduction = 0;
  if (const PptxNode* body = txBody.child("bodyPr")) {
    lIns = body->num("lIns", lIns);
    rIns = body->num("rIns", rIns);
    tIns = body->num("tIns", tIns);
    bIns = body->num("bIns", bIns);
    anchor = body->attr("anchor", anchor);
    if (body->has("wrap")) wrap = body->attr("wrap") != "none";
    if (const PptxNode* fit = body->child("normAutofit")) {
      fontScale = fit->num("fontScale", 100000) / 100000;
      reduction = fit->num("lnSpcReduction", 0) / 1000;
    }
  }
  const double width = std::max(box.width() - (lIns + rIns) * ctx.scale, 1.0);
  const double available = box.height() - (tIns + bIns) * ctx.scale;
  const std::vector<const PptxNode*> styles = listStyles(ctx, style.placeholderType);

  struct Laid {
    std::unique_ptr<QTextLayout> layout;
    std::vector<std::pair<double, double>> lines;  // x, y of each line
    double height = 0, before = 0, after = 0;
    QString bullet;
    QFont bulletFont;
    QColor bulletColour;
    double bulletX = 0;
  };
  std::vector<Laid> paragraphs;
  std::map<int, int> counters;
  const QColor textDefault = style.fontRef.isValid() ? style.fontRef : schemeColour(ctx, "tx1");

  for (const PptxNode& p : txBody.children) {
    if (p.name != "p") continue;
    const PptxNode* pPr = p.child("pPr");
    const int level = pPr ? static_cast<int>(pPr->num("lvl", 0)) : 0;
    const QString levelName = QString("lvl%1pPr").arg(level + 1);
    ParaProps props;
    for (const PptxNode* s : styles) mergePara(ctx, props, s->child(levelName));
    if (style.lstStyle) mergePara(ctx, props, style.lstStyle->child(levelName));
    mergePara(ctx, props, pPr);

    QString text;
    QList<QTextLayout::FormatRange> formats;
    std::optional<RunProps> reference;
    for (const PptxNode& r : p.children) {
      if (r.name != "r" && r.name != "fld" && r.name != "br") continue;
      RunProps run = props.run;
      mergeRun(ctx, run, r.child("rPr"));
      QString piece;
      if (r.name == "br")
        piece = QChar(0x2028);
      else if (r.name == "fld" && r.attr("type").startsWith("slidenum"))
        piece = QString::number(ctx.slideNumber);
      else if (const PptxNode* t = r.child("t"))
        piece = t->text;
      if (piece.isEmpty()) continue;
      if (!reference) reference = run;
      QTextCharFormat format;
      format.setFont(runFont(ctx, run, fontScale));
      format.setForeground(run.colour.value_or(textDefault));
      if (run.baseline && *run.baseline > 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
      else if (run.baseline && *run.baseline < 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
      formats.append({static_cast<int>(text.size()), static_cast<int>(piece.size()), format});
      text += piece;
    }
    RunProps endProps = props.run;
    mergeRun(ctx, endProps, p.child("endParaRPr"));
    const RunProps ref = reference.value_or(endProps);

    Laid laid;
    const bool showsBullet = !text.isEmpty() && (props.bulletKind == 2 || props.bulletKind == 3);
    if (showsBullet && props.bulletKind == 3) {
      const auto c = counters.find(level);
      const int n = c == counters.end() ? props.startAt : c->second + 1;
      counters[level] = n;
      counters.erase(counters.upper_bound(level), counters.end());
      laid.bullet = autoNumberText(props.numberType, n);
    } else if (showsBullet) {
      const bool symbol = props.bulletFont.contains("Wingdings", Qt::CaseInsensitive) ||
                          props.bulletFont.contains("Symbol", Qt::CaseInsensitive);
      laid.bullet = symbol ? QString::fromUtf8("\u2022") : props.bulletChar;
    } else if (props.bulletKind != 2) {
      counters.erase(level);
    }
    if (!laid.bullet.isEmpty()) {
      RunProps b = ref;
      if (props.bulletKind == 2 && !props.bulletFont.isEmpty() &&
          !props.bulletFont.contains("Wingdings") && !props.bulletFont.contains("Symbol"))
        b.typeface = props.bulletFont;
      if (props.bulletSize) b.size = ref.size.value_or(18) * *props.bulletSize;
      laid.bulletFont = runFont(ctx, b, fontScale);
      laid.bulletColour = props.bulletColour.value_or(ref.colour.value_or(textDefault));
      laid.bulletX = std::max((props.marL + props.indent) * ctx.scale, 0.0);
    }

    laid.layout = std::make_unique<QTextLayout>(text, runFont(ctx, ref, fontScale));
    laid.layout->setCacheEnabled(true);
    laid.layout->setFormats(formats);
    QTextOption option;
    const Qt::Alignment align = props.align == "ctr" ? Qt::AlignHCenter
                                : props.align == "r" ? Qt::AlignRight
                                : (props.align == "just" || props.align == "dist") ? Qt::AlignJustify
                                                                                  : Qt::AlignLeft;
    option.setAlignment(align);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    laid.layout->setTextOption(option);
    const double refPx = ctx.scale * fontScale * ref.size.value_or(18) * 12700;
    const auto spacing = [&](const std::optional<double>& pct, const std::optional<double>& pts) {
      if (pct) return refPx * *pct / 100 * 1.2;
      if (pts) return *pts * 12700 * ctx.scale * fontScale;
      return 0.0;
    };
    laid.before = spacing(props.beforePercent, props.beforePoints);
    laid.after = spacing(props.afterPercent, props.afterPoints);
    laid.layout->beginLayout();
    double y = 0;
    bool first = true;
    for (;;) {
      QTextLine line = laid.layout->createLine();
      if (!line.isValid()) break;
      line.setLeadingIncluded(true);
      const double x = first ? (showsBullet ? props.marL * ctx.scale
                                            : std::max((props.marL + props.indent) * ctx.scale, 0.0))
                             : props.marL * ctx.scale;
      line.setLineWidth(std::max(width - x, 1.0));
      const double h = line.height();
      const double pitch = props.linePoints
                               ? *props.linePoints * 12700 * ctx.scale * fontScale
                               : reducedLinePercent(props.linePercent.value_or(100), reduction) / 100 * h;
      line.setPosition(QPointF(x, y + std::max(pitch - h, 0.0)));
      laid.lines.push_back({x, y + std::max(pitch - h, 0.0)});
      y += pitch;
      first = false;
    }
    laid.layout->endLayout();
    laid.height = y;
    paragraphs.push_back(std::move(laid));
  }

  double total = 0;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    total += paragraphs[i].height;
    if (i > 0) total += paragraphs[i].before;
    if (i + 1 < paragraphs.size()) total += paragraphs[i].after;
  }
  double top = box.y() + tIns * ctx.scale;
  if (anchor == "ctr")
    top += (available - total) / 2;
  else if (anchor == "b")
    top += available - total;
  const double left = box.x() + lIns * ctx.scale;
  painter.save();
  double y = top;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    Laid& laid = paragraphs[i];
    if (i > 0) y += laid.before;
    laid.layout->draw(&painter, QPointF(left, y));
    if (!laid.bullet.isEmpty() && laid.layout->lineCount() > 0) {
      const QTextLine line = laid.layout->lineAt(0);
      painter.setFont(laid.bulletFont);
      painter.setPen(laid.bulletColour);
      painter.drawText(QPointF(left + laid.bulletX, y + line.y() + line.ascent()), laid.bullet);
    }
    y += laid.height + laid.after;
  }
  painter.restore();
}

}  // namespace brv::presentation
