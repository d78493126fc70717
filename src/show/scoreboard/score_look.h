// The drawing elements the scoreboard's layouts share: the palette of one
// paint, fonts, the shadow, logos, team labels, the animated score box, the
// possession marks, the title tab and the extras row. Internal to the
// scoreboard drawing.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <string>
#include <vector>

#include "show/scoreboard/score_paint.h"

class QPainter;

namespace brv::scoreboard {

struct Look {
  const ScoreParams& params;
  const ScoreLive& live;
  const SportDef& sport;
  QColor accent;
  QColor onAccent;
  QColor panel;
  QColor panelRaised;
  QColor white{"#FFFFFF"};
  QColor dim{"#A3ACB6"};
  QColor light{"#F3F4F6"};
  QColor dark{"#101418"};
};

Look makeLook(const ScoreParams& params, const ScoreLive& live);
QColor contrastInk(const QColor& c);
QColor teamColour(const Team& team, bool home);
QColor teamInk(const Team& team, bool home);
QColor withAlpha(QColor c, double factor);  // alpha multiplied by factor
QColor blackAlpha(int alpha);
QColor whiteAlpha(int alpha);

enum class Align { Centre, Left, Right };
QFont scoreFont(const ScoreParams& params, int weight, bool condensed, double size);
QFont fitFont(QFont font, const QString& text, double maxWidth);
double advance(const QFont& font, const QString& text);
void drawLabel(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
               const QColor& colour, Align align = Align::Centre);

void drawShadow(QPainter& painter, const QRectF& rect, double radius);
// A logo scaled to fit 512 x 512, premultiplied; null when the path is empty
// or not a readable image. Files are re-read when they change. A remote
// caller's (`remoteFolders` set) is read from the descriptor it was judged
// by inside those folders, and cached apart from the operator's.
QImage loadLogo(const std::string& path,
                const std::optional<QStringList>& remoteFolders = std::nullopt);
// The bytes the logo cache holds (decoded logos and their keys).
qint64 logoCacheBytes();
void drawFitted(QPainter& painter, const QRectF& rect, const QImage& image);
QString teamLabel(const Team& team, bool shortFirst);
void drawScoreBox(QPainter& painter, const Look& look, const QRectF& rect, const QString& text,
                  const ScoreChange& change, const QColor& background, const QColor& ink,
                  double size, double radius);
void drawPossessionArrow(QPainter& painter, bool pointsLeft, const QColor& colour, double x,
                         double y, double size);
void drawServeDot(QPainter& painter, double x, double y, double radius);
void drawTitleTab(QPainter& painter, const Look& look, bool centred, double top,
                  double maxWidth);
// The colours of the clock and shot-clock texts.
QColor clockColour(const Look& look);
QColor shotColour(double shotMs);

struct Extra {
  QString label;
  QString value;
  int pips = -1;
  int pipsMax = 0;
  bool highlight = false;
};
std::vector<Extra> extrasFor(const Look& look, bool home, bool withSets);
double extraWidth(const Look& look, const Extra& item, double size);
// The width of a row of items at a size, gaps included.
double extrasRowWidth(const Look& look, const std::vector<Extra>& items, double size);
void drawExtras(QPainter& painter, const Look& look, const QRectF& rect,
                const std::vector<Extra>& items, bool alignRight, double size);

// The layouts, each around the anchor paintScoreboard translated to.
void drawBug(QPainter& painter, const Look& look);
void drawSetBug(QPainter& painter, const Look& look);
void drawBar(QPainter& painter, const Look& look);
void drawFull(QPainter& painter, const Look& look);

}  // namespace brv::scoreboard
