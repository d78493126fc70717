/*
 * Turns a scoreboard's parameters and live state into pixels, and supplies the drawing helpers the
 * layouts share. paintScoreboard first has makeLook resolve colours and sport rules into one Look,
 * then scales the painter so that the frame is 1080 units high, moves the origin to the layout's
 * anchor and hands over to that layout's painter. Sizes passed to the helpers are therefore layout
 * units, not pixels. The helpers keep nothing between calls; what carries over is the painter's
 * own state, which most of them save and restore while drawLabel does not.
 */
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "show/scoreboard/score_look.h"

namespace brv::scoreboard {

namespace {

// Texts longer than this are cut for drawing: a label this long fits no
// box anyway, and measuring it on every paint would cost the render thread.
constexpr int kMaxShownChars = 200;

// The byte cut comes first so that a huge text is never converted whole. 800 UTF-8 bytes give at
// least 266 UTF-16 units, so a character split by that cut lies past unit 200 and falls to the
// truncate below.
QString shown(const std::string& text) {
  QString s = QString::fromStdString(text.size() > 4 * kMaxShownChars
                                         ? text.substr(0, 4 * kMaxShownChars)
                                         : text);
  if (s.size() > kMaxShownChars) s.truncate(kMaxShownChars);
  return s;
}

}  // namespace

// An empty, overlong or unreadable colour gives the fallback, so callers get a usable colour from
// any stored text.
QColor toColour(const std::string& text, const QColor& fallback) {
  if (text.empty() || text.size() > 64) return fallback;
  const QColor c = QColor::fromString(QString::fromUtf8(text.data(), int(text.size())));
  return c.isValid() ? c : fallback;
}

// Dark ink goes only on clearly light colours. The default accent #F5B400 has HSL lightness (245 +
// 0) / 2 / 255 = 0.48 and so gets white ink; white itself, at 1.0, gets the dark one.
QColor contrastInk(const QColor& c) {
  return c.lightnessF() > 0.62 ? QColor("#101418") : QColor("#FFFFFF");
}

QColor teamColour(const Team& team, bool home) {
  return toColour(team.colour, QColor(home ? "#C62828" : "#1565C0"));
}

// The fallback ink is judged against the colour really drawn, so a team whose own colour is empty
// or invalid gets ink that suits the default red or blue.
QColor teamInk(const Team& team, bool home) {
  return toColour(team.textColour, contrastInk(teamColour(team, home)));
}

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with factor
// 0.35 ends at 0.175. The clamp is there because setAlphaF accepts only 0 to 1.
QColor withAlpha(QColor c, double factor) {
  c.setAlphaF(std::clamp(c.alphaF() * factor, 0.0, 1.0));
  return c;
}

QColor blackAlpha(int alpha) { return QColor(0, 0, 0, alpha); }
QColor whiteAlpha(int alpha) { return QColor(255, 255, 255, alpha); }

Look makeLook(const ScoreParams& params, const ScoreLive& live) {
  Look look{params, live, sportDef(params.sport), {}, {}, {}, {}};
  look.accent = toColour(params.accent, QColor("#F5B400"));
  look.onAccent = contrastInk(look.accent);
  // Opacity is stored in percent. A negative or non-finite value counts as 0 and anything above
  // 100 as 100, so the alpha below stays within 0 to 255: 85 gives 0.85 and an alpha of 217.
  const double o =
      params.opacity < 0 || !std::isfinite(params.opacity) ? 0 : std::min(params.opacity, 100.0) / 100;
  look.panel = QColor(16, 20, 25, static_cast<int>(std::round(o * 255)));
  // Raised parts keep at least 60 % opacity (alpha 153), so they stay visible even when the panel
  // is set fully transparent.
  look.panelRaised = QColor(44, 52, 61, static_cast<int>(std::round(std::max(o, 0.6) * 255)));
  return look;
}

// Builds every score text's font. The preset's font leads the family list and the others stand in
// where it is not installed. Weights fall into three steps: 700 and up is bold, 600 to 699
// demi-bold, the rest normal.
QFont scoreFont(const ScoreParams& params, int weight, bool condensed, double size) {
  QFont font;
  QStringList families;
  if (!params.font.empty()) families << QString::fromStdString(params.font);
  families << "Helvetica Neue" << "Bahnschrift" << "Arial Narrow" << "Arial";
  font.setFamilies(families);
  // QFont refuses a pixel size of zero or less, so tiny sizes are held at 4.
  font.setPixelSize(std::max(4, static_cast<int>(std::round(size))));
  font.setWeight(weight >= 700 ? QFont::Bold : weight >= 600 ? QFont::DemiBold : QFont::Normal);
  if (condensed) font.setStretch(75);
  return font;
}

double advance(const QFont& font, const QString& text) {
  return QFontMetricsF(font).horizontalAdvance(text);
}

// Shrinks a font until the text fits and never enlarges it. Width is taken as proportional to
// size: a 48 px text 940 wide that must fit 470 becomes 24 px. The floor of 4 px means an
// extremely long text can still be too wide, and a maxWidth of zero or less leaves the font alone.
QFont fitFont(QFont font, const QString& text, double maxWidth) {
  const double a = advance(font, text);
  if (maxWidth > 0 && a > maxWidth)
    font.setPixelSize(std::max(4, static_cast<int>(std::floor(maxWidth * font.pixelSize() / a))));
  return font;
}

// Leaves its font and pen set on the painter. A caller that draws shapes afterwards must set its
// own pen again or wrap the call in save and restore.
void drawLabel(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
               const QColor& colour, Align align) {
  painter.setFont(font);
  painter.setPen(colour);
  int flags = Qt::TextSingleLine | Qt::AlignVCenter;
  flags |= align == Align::Left ? Qt::AlignLeft : align == Align::Right ? Qt::AlignRight
                                                                        : Qt::AlignHCenter;
  painter.drawText(rect, flags, text);
}

// Fakes a soft shadow without a blur: three faint rounded rectangles, each a unit smaller per side
// than the last, overlap so that the edge fades. Where all three lie over each other the darkness
// adds up to about 28 %.
void drawShadow(QPainter& painter, const QRectF& r, double radius) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(blackAlpha(26));
  painter.drawRoundedRect(QRectF(r.x() - 3, r.y() + 3.5, r.width() + 6, r.height() + 4),
                          radius + 3, radius + 3);
  painter.drawRoundedRect(QRectF(r.x() - 2, r.y() + 3, r.width() + 4, r.height() + 2),
                          radius + 2, radius + 2);
  painter.drawRoundedRect(QRectF(r.x() - 1, r.y() + 2.5, r.width() + 2, r.height()), radius + 1,
                          radius + 1);
  painter.restore();
}

void drawFitted(QPainter& painter, const QRectF& rect, const QImage& image) {
  if (image.isNull()) return;
  // The image keeps its proportions and is centred in the rest of the box: a 400 x 200 logo in a
  // 164 unit square is drawn 164 x 82.
  QSizeF size = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
  const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
                      size.width(), size.height());
  painter.drawImage(target, image);
}

// When the preferred name is empty the other one is used, so a team with just one name filled in
// is still labelled in both places.
QString teamLabel(const Team& team, bool shortFirst) {
  const std::string& first = shortFirst ? team.shortName : team.name;
  const std::string& second = shortFirst ? team.name : team.shortName;
  return shown(first.empty() ? second : first).toUpper();
}

// Paints one score with its change effect, driven purely by the milliseconds since the change, so
// any frame can be drawn without knowing the one before. The order matters: clip, background,
// flash, then the text, so that the flash stays inside the box and under the digits.
void drawScoreBox(QPainter& painter, const Look& look, const QRectF& rect, const QString& text,
                  const ScoreChange& change, const QColor& background, const QColor& ink,
                  double size, double radius) {
  painter.save();
  const double t = change.sinceMs;
  const bool animating = look.params.anim != "None" && t < 1000;
  // Everything is drawn inside the box; a rounded clip (slow on large
  // areas) is set only when something fills it.
  if (radius <= 0) {
    painter.setClipRect(rect, Qt::IntersectClip);
  } else if (background.alpha() > 0 || animating) {
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.setClipPath(clip, Qt::IntersectClip);
  }
  if (background.alpha() > 0) painter.fillRect(rect, background);
  QString shownText = text;
  double squeeze = 1;
  bool accentFlash = false;
  if (look.params.anim != "None") {
    if (t < 1000) {
      // A white flash would not show on a light box, so there the accent colour fades out instead,
      // from 0.9 alpha to 0.45 after 500 ms. Other boxes, transparent ones included, flash white
      // from alpha 150 down to 0.
      if (background.alpha() > 0 && background.lightnessF() > 0.62) {
        painter.fillRect(rect, withAlpha(look.accent, std::clamp(0.9 * (1 - t / 1000), 0.0, 1.0)));
        accentFlash = true;
      } else {
        painter.fillRect(rect, whiteAlpha(static_cast<int>(150 * (1 - t / 1000))));
      }
    }
    // The flip takes 360 ms: the old text is squeezed to nothing in the first half and the new one
    // opens in the second. At 90 ms the old value stands at half height, at 270 ms the new one
    // does.
    if (look.params.anim == "Flip" && t < 360) {
      if (t < 180) {
        shownText = change.previous;
        squeeze = 1 - t / 180;
      } else {
        squeeze = (t - 180) / 180;
      }
    }
  }
  QFont font = scoreFont(look.params, 700, true, size);
  // Fitted to the text now showing, since during a flip the old value may be wider or narrower
  // than the new one.
  font = fitFont(font, shownText, rect.width() - 0.25 * size);
  if (squeeze < 0.999) {
    painter.translate(rect.center());
    // At exactly 180 ms the squeeze is 0, which would make the transform singular; 0.02 keeps it
    // invertible.
    painter.scale(1, std::max(squeeze, 0.02));
    painter.translate(-rect.center());
    painter.fillRect(QRectF(rect.x(), rect.y() + rect.height() / 2 - 1, rect.width(), 2),
                     blackAlpha(50));
  }
  // During the first half of an accent flash the accent still dominates the box, so the ink
  // contrasts with it and only then returns to the normal ink.
  const QColor colour = accentFlash && t < 500 ? contrastInk(look.accent) : ink;
  drawLabel(painter, rect, shownText, font, colour);
  painter.restore();
}

void drawPossessionArrow(QPainter& painter, bool pointsLeft, const QColor& colour, double x,
                         double y, double c) {
  // The sign mirrors the triangle about x. Pointing left with x = -60 and c = 52, the tip is at
  // -88.6 and the base at -36.6, 31.2 above and below y.
  const double d = pointsLeft ? 1 : -1;
  const QPointF points[3] = {{x - d * 0.55 * c, y},
                             {x + d * 0.45 * c, y - 0.6 * c},
                             {x + d * 0.45 * c, y + 0.6 * c}};
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawPolygon(points, 3);
  painter.restore();
}

void drawServeDot(QPainter& painter, double x, double y, double r) {
  QRadialGradient g(QPointF(x - 0.3 * r, y - 0.3 * r), 1.3 * r);
  g.setColorAt(0, QColor("#FFF59D"));
  g.setColorAt(1, QColor("#F9A825"));
  painter.save();
  painter.setBrush(g);
  painter.setPen(QPen(blackAlpha(90), std::max(0.12 * r, 1.0)));
  painter.drawEllipse(QPointF(x, y), r, r);
  painter.restore();
}

// Drawn upwards from `top`, starting at x = 0 or centred on it. The tab reaches 6 units below
// `top`, while its text is centred in the 30 units above. A long title stops at maxWidth and its
// font shrinks to w - 16.
void drawTitleTab(QPainter& painter, const Look& look, bool centred, double top,
                  double maxWidth) {
  if (!look.params.showTitle || look.params.title.empty()) return;
  const QString text = shown(look.params.title).toUpper();
  QFont font = scoreFont(look.params, 700, true, 18);
  const double w = std::min(advance(font, text) + 30, maxWidth);
  const double x = centred ? -w / 2 : 0;
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(look.accent);
  painter.drawRoundedRect(QRectF(x, top - 30, w, 36), 5, 5);
  drawLabel(painter, QRectF(x, top - 30, w, 30), text, fitFont(font, text, w - 16),
            look.onAccent);
  painter.restore();
}

QColor clockColour(const Look& look) {
  // Zero is an alarm only for a game clock that counts down; one that counts up stands at zero
  // before it starts.
  return look.sport.countDown && look.sport.clock && look.live.clockMs <= 0 ? QColor("#FF3B30")
                                                                            : look.white;
}

// Exactly 5000 ms is still yellow; orange begins below that and red at zero.
QColor shotColour(double shotMs) {
  if (shotMs <= 0) return QColor("#FF3B30");
  if (shotMs < 5000) return QColor("#FF6F3C");
  return QColor("#FFC400");
}

void paintScoreboard(QPainter& painter, int width, int height, const ScoreParams& params,
                     const ScoreLive& live) {
  if (width <= 0 || height <= 0) return;
  const Look look = makeLook(params, live);
  painter.save();
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
  // Only the height sets the scale, so a board has the same proportions on every frame shape. A
  // 3840 x 2160 frame gives s = 2 and is 1920 x 1080 units large.
  const double s = height / 1080.0;
  painter.scale(s, s);
  // A clamp alone would let NaN through, hence the finite test first. The lower bound also keeps a
  // stored scale of 0 from collapsing the transform.
  const double k = std::isfinite(params.scale) ? std::clamp(params.scale, 0.2, 4.0) : 1.0;
  const double x = std::isfinite(params.x) ? std::clamp(params.x, -1e5, 1e5) : 0;
  const double y = std::isfinite(params.y) ? std::clamp(params.y, -1e5, 1e5) : 0;
  if (params.layout == "Full") {
    // Moving before scaling makes the board grow about its anchor and keeps the x and y offsets in
    // frame units, whatever the scale. The anchor here is the frame centre.
    painter.translate(width / s / 2 + x, 540 + y);
    painter.scale(k, k);
    drawFull(painter, look);
  } else if (params.layout == "Bar") {
    // Anchored at the middle of the frame, 56 units above its lower edge.
    painter.translate(width / s / 2 + x, 1024 + y);
    painter.scale(k, k);
    drawBar(painter, look);
  } else {
    // Any layout name other than Full and Bar ends here, so an unknown stored value still draws a
    // board in the top left corner.
    painter.translate(64 + x, 64 + y);
    painter.scale(k, k);
    if (look.sport.tennis || look.sport.volley)
      drawSetBug(painter, look);
    else
      drawBug(painter, look);
  }
  painter.restore();
}

}  // namespace brv::scoreboard
