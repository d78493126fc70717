/*
 * Paints a 1280 by 720 picture to stand for a meeting or participant: a mark or initials on top,
 * then a title and a smaller line, each drawn centred by one helper.
 */
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "meetings/zoom/delivery.h"

namespace brv::zoom {

namespace {

QFont sized(int pixels, bool bold) {
  QFont font;
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Takes two words at most: "anna maria lee" gives "AM".
QString initialsOf(const QString& title) {
  QString out;
  for (const QString& word : title.split(' ', Qt::SkipEmptyParts)) {
    out += word.at(0).toUpper();
    if (out.size() >= 2) break;
  }
  return out;
}

void centred(QPainter& p, const QRect& rect, const QString& text, int pixels, bool bold,
             const QColor& colour, bool elide) {
  p.setFont(sized(pixels, bold));
  p.setPen(colour);
  // 1200 pixels is the width of the boxes that card() passes with `elide` set.
  const QString shown =
      elide ? QFontMetrics(p.font()).elidedText(text, Qt::ElideRight, 1200) : text;
  p.drawText(rect, Qt::AlignCenter, shown);
}

}  // namespace

QImage card(const QString& title, const QString& line, bool problem) {
  QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor("#1F1F22"));
  QPainter p(&image);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  // A problem shows the word even when there is a title; without either, the upper part stays
  // empty.
  if (problem) {
    centred(p, QRect(0, 170, 1280, 200), "zoom", 120, true, QColor("#2D8CFF"), false);
  } else if (!title.isEmpty()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#3A3A40"));
    p.drawEllipse(QRect(520, 170, 240, 240));
    centred(p, QRect(520, 170, 240, 240), initialsOf(title), 96, true, QColor("#E8E8EC"), false);
  }
  if (!title.isEmpty()) centred(p, QRect(40, 440, 1200, 80), title, 56, false, Qt::white, true);
  // Without a title the line moves up, from 530 to 400.
  if (!line.isEmpty())
    centred(p, title.isEmpty() ? QRect(40, 400, 1200, 60) : QRect(40, 530, 1200, 60), line, 36,
            false, QColor("#B0B0B8"), true);
  return image;
}

}  // namespace brv::zoom
