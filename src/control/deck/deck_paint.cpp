/*
 * Draws one deck button from back to front with the caller's painter: fill, gloss, border, flash,
 * label, then the edit-mode texts. An empty button takes a shorter path and returns early. Colours
 * come from the button's own text fields with fixed fallbacks, and the lit fill comes from the
 * deck, while tally, light and label are handed in by the caller. The painter's state is saved at
 * entry and restored on both ways out.
 */
#include "control/deck/deck_paint.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "control/deck/deck.h"

namespace brv {

QColor deckColour(const std::string& text, const QColor& fallback) {
  const QColor c(QString::fromStdString(text));
  return c.isValid() ? c : fallback;
}

namespace {

QFont labelFont(int pixelSize) {
  QFont font = QGuiApplication::font();
  font.setWeight(QFont::Bold);
  // Qt rejects a pixel size of zero or less, so the size is held at 1 or more.
  font.setPixelSize(std::max(1, pixelSize));
  return font;
}

constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

}  // namespace

int deckFitFontSize(const QString& text, const QRectF& rect, const QRectF& area) {
  // A 120 by 72 button gives min(20.4, 17.28), so the search starts at 17 px. Size 8 is accepted
  // without measuring, which ends the loop even for text that cannot fit.
  int n = static_cast<int>(std::clamp(std::min(0.17 * rect.width(), 0.24 * rect.height()), 9.0, 30.0));
  while (n > 8) {
    const QRectF used = QFontMetricsF(labelFont(n)).boundingRect(area, kTextFlags, text);
    if (used.width() <= area.width() + 0.5 && used.height() <= area.height() + 0.5) break;
    --n;
  }
  return n;
}

void paintDeckButton(QPainter& painter, const QRectF& rect, const DeckButton& button,
                     const QString& label, int tally, bool lit, bool editMode, bool flash,
                     int number, bool dropTarget) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Half a pixel inward puts a 1 px outline on pixel centres, which keeps it sharp under
  // antialiasing.
  const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);

  if (button.empty()) {
    QPen pen(dropTarget ? QColor("#0087FF") : QColor("#2A3138"), dropTarget ? 2 : 1);
    pen.setStyle(editMode ? Qt::DashLine : Qt::SolidLine);
    painter.setPen(pen);
    painter.setBrush(QColor("#15191D"));
    painter.drawRoundedRect(r, 4, 4);
    if (editMode) {
      QFont font = QGuiApplication::font();
      font.setPixelSize(std::max(1, static_cast<int>(0.3 * std::min(rect.width(), rect.height()))));
      painter.setFont(font);
      painter.setPen(QColor("#3E4854"));
      painter.drawText(rect, Qt::AlignCenter, QStringLiteral("+"));
    }
    painter.restore();
    return;
  }

  const QColor background = deckColour(button.bg, QColor("#293038"));
  const QColor textColour = deckColour(button.fg, Qt::white);
  QColor fill = lit ? Deck::get().litColour(button) : background;
  // Program tally wins over the light: red replaces even a lit fill, whereas preview changes
  // nothing but the border.
  if (tally == 1) fill = QColor("#B71C1C");
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(r, 4, 4);

  QLinearGradient gloss(r.topLeft(), r.bottomLeft());
  gloss.setColorAt(0, QColor(255, 255, 255, 26));
  gloss.setColorAt(0.5, QColor(255, 255, 255, 0));
  gloss.setColorAt(1, QColor(255, 255, 255, 0));
  painter.setBrush(gloss);
  painter.drawRoundedRect(r, 4, 4);

  QColor border = tally == 1 ? QColor("#FF4D4D")
                  : tally == 2 ? QColor("#22D022")
                  : lit        ? QColor("#FFD54A")
                               : QColor(255, 255, 255, 40);
  double width = tally != 0 || lit ? 3 : 1;
  if (dropTarget) {
    border = QColor("#0087FF");
    width = 3;
  }
  QPen pen(border, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A stroke is centred on its path, so moving the path in by half the width, 1.5 px for a 3 px
  // border, keeps the stroke inside the button.
  const double half = width / 2;
  painter.drawRoundedRect(r.adjusted(half, half, -half, -half), 4, 4);

  if (flash) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 110));
    painter.drawRoundedRect(r, 4, 4);
  }

  // Edit mode keeps more height free above and below the label, where the number and the action
  // summary go.
  const QRectF area = editMode ? rect.adjusted(6, 10, -6, -12) : rect.adjusted(6, 4, -6, -4);
  QString text = label;
  if (text.isEmpty() && !button.actions.empty()) text = QString::fromStdString(button.actions.front().function);
  if (!text.isEmpty()) {
    const int size = button.fontSize > 0 ? button.fontSize : deckFitFontSize(text, rect, area);
    painter.setFont(labelFont(size));
    painter.setPen(textColour);
    // Clipped to the button: a label that does not fit at the smallest
    // size never spills over its neighbours.
    painter.setClipRect(rect);
    painter.drawText(area, kTextFlags, text);
    painter.setClipping(false);
  }

  if (editMode) {
    QFont small = QGuiApplication::font();
    small.setPixelSize(9);
    painter.setFont(small);
    painter.setPen(QColor(255, 255, 255, 150));
    painter.drawText(rect.adjusted(5, 2, -5, -2), Qt::AlignTop | Qt::AlignLeft, QString::number(number));
    if (!button.actions.empty()) {
      QString summary = QString::fromStdString(button.actions.front().function);
      // With three actions the summary is the first function's name followed by " +2".
      if (button.actions.size() >= 2) summary += QStringLiteral(" +%1").arg(button.actions.size() - 1);
      const QFontMetrics metrics(small);
      // The 10 px match the 5 px inset on each side of the rectangle the summary is drawn in.
      summary = metrics.elidedText(summary, Qt::ElideRight, static_cast<int>(rect.width()) - 10);
      painter.drawText(rect.adjusted(5, 2, -5, -3), Qt::AlignBottom | Qt::AlignRight, summary);
    }
  }
  painter.restore();
}

}  // namespace brv
