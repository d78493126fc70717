// Text bodies: paragraph and run properties merged along their list
// styles, bullets and automatic numbers, insets, vertical text, autofit and
// anchoring, laid out with QTextLayout.
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <mutex>
#include <optional>

#include "sources/presentation/pptx/pptx_context.h"

namespace brv::presentation {

namespace {

// A spacing as a percentage of the natural size or, when percent is false, in points. The default
// of 100 percent is single spacing.
struct Spacing {
  bool percent = true;
  double value = 100;
};

// Character properties gathered over several levels. An unset optional means that no level gave
// the value, so merging can tell "not given" from "false"; the fallbacks (18 points, not bold, the
// tx1 colour) are applied only where the values are used.
struct RunProps {
  std::optional<double> size;  // points
  std::optional<bool> bold, italic, underline, strike;
  std::optional<QColor> colour;
  QString typeface;
  // In percent of the font size, but the layout looks only at the sign: above zero is superscript,
  // below zero subscript.
  std::optional<double> baseline;
  bool allCaps = false;
};

// Paragraph properties merged the same way. The margin and indent stay in EMU and are multiplied
// by ctx.scale at layout, while spacings and sizes in points first need the factor 12700, the EMU
// in one point.
struct ParaProps {
  QString align;
  std::optional<double> marL, indent;
  std::optional<Spacing> lineSpacing, spaceBefore, spaceAfter;
  // Zero and 1 must stay distinct in a merge: a level that says nothing inherits the bullet, while
  // an explicit buNone switches an inherited one off.
  int bulletKind = 0;  // 0 none given, 1 none, 2 character, 3 number
  QString bulletChar, bulletTypeface, numberType;
  int startAt = 1;
  std::optional<QColor> bulletColour;
  std::optional<double> bulletSize;
  RunProps defaults;
};

// The file stores thousandths of a percent and hundredths of a point: spcPct 90000 becomes 90
// percent and spcPts 600 becomes 6 points. A null or empty element reads as single spacing.
Spacing readSpacing(const PptxNode* e) {
  if (const PptxNode* pct = e ? e->child("spcPct") : nullptr) return {true, pct->num("val", 100000) / 1000};
  if (const PptxNode* pts = e ? e->child("spcPts") : nullptr) return {false, pts->num("val", 0) / 100};
  return {true, 100};
}

// Theme references such as "+mn-lt" name a slot of the theme rather than a font, so they are
// resolved here before the name can reach QFont. Other names pass through.
QString themeTypeface(const PptxContext& ctx, const QString& name) {
  if (name == "+mj-lt" || name == "+mj-ea" || name == "+mj-cs") return ctx.majorFont;
  if (name == "+mn-lt" || name == "+mn-ea" || name == "+mn-cs") return ctx.minorFont;
  return name;
}

// Lays one element's properties over those already merged. Only attributes that are present
// overwrite, so callers must go from the weakest level to the strongest.
void mergeRun(const PptxContext& ctx, RunProps& props, const PptxNode* e) {
  if (!e) return;
  if (e->has("sz")) props.size = e->num("sz", 0) / 100;
  if (const auto b = flagAttr(e, "b")) props.bold = *b;
  if (const auto i = flagAttr(e, "i")) props.italic = *i;
  if (e->has("u")) props.underline = e->attr("u") != "none";
  if (e->has("strike")) props.strike = e->attr("strike") != "noStrike";
  if (e->has("baseline")) props.baseline = e->num("baseline", 0) / 1000;
  if (e->has("cap")) props.allCaps = e->attr("cap") == "all";
  // Text is painted in one flat colour, so a gradient is reduced to its first listed stop. A solid
  // fill is looked at first.
  if (const PptxNode* solid = e->child("solidFill")) {
    props.colour = firstColour(ctx, solid);
  } else if (const PptxNode* grad = e->child("gradFill")) {
    const PptxNode* list = grad->child("gsLst");
    if (list && !list->children.empty()) props.colour = firstColour(ctx, &list->children.front());
  }
  if (const PptxNode* latin = e->child("latin"))
    if (latin->has("typeface")) props.typeface = themeTypeface(ctx, latin->attr("typeface"));
  // Handled after the fills so that a link's theme colour and underline win over what the same
  // element gives.
  if (e->child("hlinkClick")) {
    props.colour = schemeColour(ctx, "hlink");
    props.underline = true;
  }
}

// Paragraph counterpart of mergeRun, with the same weakest-first order. The element's defRPr goes
// into props.defaults, the starting point of each run in the paragraph.
void mergePara(const PptxContext& ctx, ParaProps& props, const PptxNode* e) {
  if (!e) return;
  if (e->has("algn")) props.align = e->attr("algn");
  if (e->has("marL")) props.marL = e->num("marL", 0);
  if (e->has("indent")) props.indent = e->num("indent", 0);
  if (const PptxNode* s = e->child("lnSpc")) props.lineSpacing = readSpacing(s);
  if (const PptxNode* s = e->child("spcBef")) props.spaceBefore = readSpacing(s);
  if (const PptxNode* s = e->child("spcAft")) props.spaceAfter = readSpacing(s);
  for (const PptxNode& c : e->children) {
    if (c.name == "buNone") {
      props.bulletKind = 1;
    } else if (c.name == "buChar") {
      props.bulletKind = 2;
      props.bulletChar = c.attr("char");
    } else if (c.name == "buAutoNum") {
      props.bulletKind = 3;
      props.numberType = c.attr("type", "arabicPeriod");
      // Set together with the kind, so a stronger buAutoNum without startAt goes back to 1 instead
      // of keeping an inherited start.
      props.startAt = static_cast<int>(c.num("startAt", 1));
    }
  }
  if (const PptxNode* font = e->child("buFont")) props.bulletTypeface = font->attr("typeface");
  if (const PptxNode* colour = e->child("buClr")) props.bulletColour = firstColour(ctx, colour);
  // Kept as a factor of the text size: 75000 becomes 0.75.
  if (const PptxNode* size = e->child("buSzPct")) props.bulletSize = size->num("val", 100000) / 100000;
  mergeRun(ctx, props.defaults, e->child("defRPr"));
}

// Turns merged properties into a font, filling in what no level gave. An empty typeface falls back
// to the theme's minor font and then to Arial; the further families serve when the wanted one is
// not installed.
QFont runFont(const PptxContext& ctx, const RunProps& props, double fontScale) {
  QString family = props.typeface;
  if (family.isEmpty()) family = ctx.minorFont;
  if (family.isEmpty()) family = "Arial";
  QFont font;
  font.setFamilies({family, "Carlito", "Arial", "Helvetica Neue", "Noto Sans"});
  font.setPixelSize(fontPixelSize(ctx.scale, fontScale, props.size.value_or(18)));
  font.setWeight(props.bold.value_or(false) ? QFont::Bold : QFont::Normal);
  font.setItalic(props.italic.value_or(false));
  font.setHintingPreference(QFont::PreferNoHinting);
  if (props.allCaps) font.setCapitalization(QFont::AllUppercase);
  return font;
}

// Greedy conversion: the table runs from large to small and holds the subtractive pairs, so 1994
// gives M, CM, XC, IV. Zero and negative numbers give an empty string.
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

// Symbol-font bullet characters and what they are drawn as.
const std::map<QChar, QString>& bulletGlyphs() {
  static const std::map<QChar, QString> glyphs = {
      {QChar(0xA7), QString::fromUtf8("\u25AA")}, {QChar('q'), QString::fromUtf8("\u25AB")},
      {QChar('n'), QString::fromUtf8("\u25A0")},  {QChar('l'), QString::fromUtf8("\u25CF")},
      {QChar(0xD8), QString::fromUtf8("\u27A2")}, {QChar(0xFC), QString::fromUtf8("\u2714")},
      {QChar('v'), QString::fromUtf8("\u2756")},  {QChar(0xB7), QString::fromUtf8("\u2022")},
  };
  return glyphs;
}

// One paragraph after layout, kept until the height of the whole body is known. Positions in it
// are relative to the paragraph's own top left corner, so drawing only adds an offset.
struct Laid {
  std::unique_ptr<QTextLayout> layout;
  double height = 0, before = 0, after = 0;
  QString bullet;
  QFont bulletFont;
  QColor bulletColour;
  double bulletX = 0, bulletBaseline = 0;
};

}  // namespace

// The start of the scheme name picks the numeral and its end the punctuation: alphaLcParenR with 3
// gives "c)", romanUcPeriod with 4 gives "IV.". Unrecognised starts use plain digits.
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

// The scale is pixels per EMU. On a slide 12192000 EMU wide drawn 1920 pixels wide, 18 points are
// 228600 EMU and so 36 pixels. The floor of 1 is needed because QFont rejects a pixel size of
// zero.
int fontPixelSize(double scale, double fontScale, double points) {
  const long px = std::lround(scale * fontScale * points * 12700);
  return px <= 1 ? 1 : static_cast<int>(px);
}

// Autofit takes its reduction off in percentage points, not as a factor: 90 less 20 gives 70. The
// floor of 10 keeps lines advancing downwards.
double reducedLinePercent(double percent, double reduction) {
  return std::max(percent - reduction, 10.0);
}

// Lays out the whole body first and draws afterwards, because centre and bottom anchoring need the
// total height. With a null painter it only measures. The result is the text height plus top and
// bottom insets, in pixels, or 0 without a body.
double drawTextBody(PptxContext& ctx, QPainter* painter, const PptxNode* txBody, const QRectF& box,
                    const PptxTextChain& chain) {
  if (!txBody) return 0;
  // 1. The text frame from the body properties, weakest first.
  double ins[4] = {91440, 45720, 91440, 45720};  // l, t, r, b
  QString anchor = "t", vert = "horz";
  bool wrap = true;
  double fontScale = 1, reduction = 0;
  for (const PptxNode* body : chain.bodyProps) {
    if (!body) continue;
    const char* names[4] = {"lIns", "tIns", "rIns", "bIns"};
    // The value so far is passed as the default, so a body that omits an inset keeps the weaker
    // level's.
    for (int i = 0; i < 4; ++i) ins[i] = body->num(names[i], ins[i]);
    anchor = body->attr("anchor", anchor);
    vert = body->attr("vert", vert);
    if (body->has("wrap")) wrap = body->attr("wrap") != "none";
    // Stored in thousandths of a percent: fontScale 62500 becomes 0.625 and lnSpcReduction 20000
    // becomes 20. A body with no fit element leaves an inherited shrink in force.
    if (const PptxNode* fit = body->child("normAutofit")) {
      fontScale = fit->num("fontScale", 100000) / 100000;
      reduction = fit->num("lnSpcReduction", 0) / 1000;
    } else if (body->child("noAutofit") || body->child("spAutoFit")) {
      // Another explicit fit mode cancels a shrink inherited from a weaker level.
      fontScale = 1;
      reduction = 0;
    }
  }
  // 2. Turned text lays out in the box turned about its centre.
  const double angle = (vert == "vert" || vert == "eaVert") ? 90 : vert == "vert270" ? 270 : 0;
  // For turned text the sides are swapped about the same centre: a box of 100 by 40 at the origin
  // gives a frame of 40 by 100 at (30, -30). The painter's rotation later brings that frame back
  // over the box.
  QRectF frame = box;
  if (angle != 0)
    frame = QRectF(box.center().x() - box.height() / 2, box.center().y() - box.width() / 2, box.height(),
                   box.width());
  // Insets wider than the frame would make this negative, so at least one pixel is kept for the
  // line breaker.
  const double width = std::max(frame.width() - (ins[0] + ins[2]) * ctx.scale, 1.0);
  const double available = frame.height() - (ins[1] + ins[3]) * ctx.scale;
  const QColor tx1 = schemeColour(ctx, "tx1");

  std::vector<Laid> paragraphs;
  // The last number used at each level. The map is ordered so that all deeper levels can be erased
  // as one range.
  std::map<int, int> counters;
  for (const PptxNode& p : txBody->children) {
    if (p.name != "p") continue;
    // 3. Paragraph properties.
    const PptxNode* pPr = p.child("pPr");
    const int level = pPr ? static_cast<int>(pPr->num("lvl", 0)) : 0;
    // The level attribute counts from zero but the style elements from one: lvl 0 reads lvl1pPr.
    const QString levelName = QString("lvl%1pPr").arg(level + 1);
    ParaProps props;
    for (const PptxNode* s : chain.listStyles)
      if (s) mergePara(ctx, props, s->child(levelName));
    // The chain's colour and weight sit between the inherited list styles and the body's own list
    // style, so they beat the former and yield to the latter, to the paragraph and to its runs.
    if (chain.textColour) props.defaults.colour = *chain.textColour;
    if (chain.bold) props.defaults.bold = *chain.bold;
    if (chain.ownListStyle) mergePara(ctx, props, chain.ownListStyle->child(levelName));
    mergePara(ctx, props, pPr);

    // 4. Runs.
    QString text;
    QList<QTextLayout::FormatRange> formats;
    // The first run that yields text. It sets the size and colour of the bullet and the base for
    // percentage spacing.
    std::optional<RunProps> reference;
    for (const PptxNode& r : p.children) {
      if (r.name != "r" && r.name != "fld" && r.name != "br") continue;
      RunProps run = props.defaults;
      mergeRun(ctx, run, r.child("rPr"));
      QString piece;
      // U+2028 makes QTextLayout start a new line inside the same paragraph, so no paragraph
      // spacing or bullet is added.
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
      const QColor colour = run.colour ? *run.colour : tx1;
      format.setForeground(colour.isValid() ? colour : QColor(Qt::black));
      format.setFontUnderline(run.underline.value_or(false));
      format.setFontStrikeOut(run.strike.value_or(false));
      if (run.baseline && *run.baseline > 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
      else if (run.baseline && *run.baseline < 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
      // The range starts at the length before this piece, so it has to be recorded before the
      // piece is appended.
      formats.append({static_cast<int>(text.size()), static_cast<int>(piece.size()), format});
      text += piece;
    }
    // A paragraph without text still lays out as one empty line, and these properties give that
    // line its height.
    RunProps endProps = props.defaults;
    mergeRun(ctx, endProps, p.child("endParaRPr"));
    const RunProps ref = reference.value_or(endProps);

    // 5. Bullets and numbers.
    Laid laid;
    const bool showsBullet = !text.isEmpty() && (props.bulletKind == 2 || props.bulletKind == 3);
    bool symbolFont = false;
    if (showsBullet && props.bulletKind == 3) {
      const auto c = counters.find(level);
      const int n = c == counters.end() ? props.startAt : c->second + 1;
      counters[level] = n;
      // A new number at this level restarts the deeper ones. Starting at 1, levels 0, 1, 1, 0, 1
      // are numbered 1, 1, 2, 2, 1.
      counters.erase(counters.upper_bound(level), counters.end());
      laid.bullet = autoNumberText(props.numberType, n);
    } else if (showsBullet) {
      symbolFont = props.bulletTypeface.contains("Wingdings", Qt::CaseInsensitive) ||
                   props.bulletTypeface.contains("Symbol", Qt::CaseInsensitive);
      if (symbolFont) {
        // The empty test comes first because front() needs a character. Symbols not in the table
        // are drawn as a round bullet.
        const auto g = props.bulletChar.isEmpty() ? bulletGlyphs().end()
                                                  : bulletGlyphs().find(props.bulletChar.front());
        laid.bullet = g == bulletGlyphs().end() ? QString::fromUtf8("\u2022") : g->second;
      } else {
        laid.bullet = props.bulletChar;
      }
    } else if (props.bulletKind != 2) {
      counters.erase(level);
    }
    const QFont base = runFont(ctx, ref, fontScale);
    laid.layout = std::make_unique<QTextLayout>(text, base);
    laid.layout->setCacheEnabled(true);
    laid.layout->setFormats(formats);
    QTextOption option;
    option.setAlignment(props.align == "ctr"                           ? Qt::AlignHCenter
                        : props.align == "r"                           ? Qt::AlignRight
                        : (props.align == "just" || props.align == "dist") ? Qt::AlignJustify
                                                                       : Qt::AlignLeft);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    laid.layout->setTextOption(option);

    // 6. Lines.
    const double marL = props.marL.value_or(0) * ctx.scale;
    // With a bullet the text starts at the margin and the bullet hangs at margin plus indent. With
    // margin 342900, indent -342900 and 6350 EMU per pixel, the bullet is at 0 and the text at 54.
    // Without a bullet the indent moves the first line itself.
    const double firstX = showsBullet ? marL : std::max((props.marL.value_or(0) + props.indent.value_or(0)) * ctx.scale, 0.0);
    laid.layout->beginLayout();
    double y = 0;
    bool first = true;
    double firstTop = 0, firstAscent = 0;
    for (;;) {
      QTextLine line = laid.layout->createLine();
      if (!line.isValid()) break;
      line.setLeadingIncluded(true);
      const double x = first ? firstX : marL;
      // The width has to be set before the height is read, since this call is what fills the line
      // with text.
      line.setLineWidth(std::max(width - x, 1.0));
      const double h = line.height();
      // The distance to the next line. Fixed spacing follows the font scale; percentage spacing
      // takes the autofit reduction, so 90 percent less 20 on a 40 pixel line gives 28.
      const double pitch =
          props.lineSpacing && !props.lineSpacing->percent
              ? props.lineSpacing->value * 12700 * ctx.scale * fontScale
              : reducedLinePercent(props.lineSpacing ? props.lineSpacing->value : 100, reduction) / 100 * h;
      // Extra pitch goes above the line: at 150 percent a 40 pixel line has a pitch of 60 and sits
      // 20 lower. A pitch below the height adds nothing here and lets lines overlap.
      const double top = y + std::max(pitch - h, 0.0);
      line.setPosition(QPointF(x, top));
      if (first) {
        firstTop = top;
        firstAscent = line.ascent();
      }
      y += pitch;
      first = false;
    }
    laid.layout->endLayout();
    laid.height = y;

    if (!laid.bullet.isEmpty()) {
      RunProps b = ref;
      // Only character bullets take their own typeface. Symbol fonts are left out because their
      // characters were already replaced by Unicode glyphs, which the text font draws.
      if (props.bulletKind == 2 && !props.bulletTypeface.isEmpty() && !props.bulletTypeface.contains("Wingdings") &&
          !props.bulletTypeface.contains("Symbol"))
        b.typeface = themeTypeface(ctx, props.bulletTypeface);
      if (props.bulletSize) b.size = ref.size.value_or(18) * *props.bulletSize;
      laid.bulletFont = runFont(ctx, b, fontScale);
      const QColor colour = props.bulletColour ? *props.bulletColour : ref.colour ? *ref.colour : tx1;
      laid.bulletColour = colour.isValid() ? colour : QColor(Qt::black);
      laid.bulletX = std::max((props.marL.value_or(0) + props.indent.value_or(0)) * ctx.scale, 0.0);
      laid.bulletBaseline = firstTop + firstAscent;
    }
    // 7. Spacing before and after.
    const double refPx = ctx.scale * fontScale * ref.size.value_or(18) * 12700;
    // Percentage spacing is taken of a line estimated at 1.2 times the reference size: 20 percent
    // at 36 pixels gives 8.64.
    const auto spacing = [&](const std::optional<Spacing>& s) {
      if (!s) return 0.0;
      return s->percent ? refPx * s->value / 100 * 1.2 : s->value * 12700 * ctx.scale * fontScale;
    };
    laid.before = spacing(props.spaceBefore);
    laid.after = spacing(props.spaceAfter);
    paragraphs.push_back(std::move(laid));
  }

  // Space before the first paragraph and after the last is not counted, and the drawing loop
  // places paragraphs to match.
  double total = 0;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    total += paragraphs[i].height;
    if (i > 0) total += paragraphs[i].before;
    if (i + 1 < paragraphs.size()) total += paragraphs[i].after;
  }
  if (painter) {
    // 8. Drawing.
    painter->save();
    if (angle != 0) {
      painter->translate(box.center());
      painter->rotate(angle);
      painter->translate(-box.center());
    }
    double y = frame.top() + ins[1] * ctx.scale;
    // With 200 available and 120 of text, centring moves down 40 and bottom anchoring 80. Text
    // taller than the frame gives a negative shift and starts above it.
    if (anchor == "ctr")
      y += (available - total) / 2;
    else if (anchor == "b")
      y += available - total;
    const double x = frame.left() + ins[0] * ctx.scale;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      Laid& laid = paragraphs[i];
      if (i > 0) y += laid.before;
      if (!laid.bullet.isEmpty()) {
        painter->setFont(laid.bulletFont);
        painter->setPen(laid.bulletColour);
        // drawText takes a baseline, whereas the layout below is placed by its top, hence the
        // stored bulletBaseline.
        painter->drawText(QPointF(x + laid.bulletX, y + laid.bulletBaseline), laid.bullet);
      }
      laid.layout->draw(painter, QPointF(x, y));
      y += laid.height + laid.after;
    }
    painter->restore();
  }
  return total + (ins[1] + ins[3]) * ctx.scale;
}

}  // namespace brv::presentation
