/*
 * Paints the whole card in one pass on a fixed canvas: a brand name or a disc with initials in the
 * upper part, then the title, then the text. Every string goes through one helper that sets its
 * own font and pen, so no line inherits the style of the one before.
 */
#include "meetings/kit/status_card.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace brv::meet {

namespace {

void centred(QPainter& p, const QRect& area, const QString& text, int pixelSize, int weight,
             const QColor& colour, bool elide) {
  QFont f = p.font();
  f.setPixelSize(pixelSize);
  f.setWeight(QFont::Weight(weight));
  p.setFont(f);
  p.setPen(colour);
  // 1200 is the width of the title and text areas, so a longer line ends in an ellipsis instead of
  // running past them.
  const QString shown = elide ? QFontMetrics(f).elidedText(text, Qt::ElideRight, 1200) : text;
  p.drawText(area, Qt::AlignCenter, shown);
}

}  // namespace

QString initials(const QString& title) {
  QString out;
  for (const QString& word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    out += word.left(1).toUpper();
    // Upper-casing can turn one letter into two ("ß" becomes "SS"), so the test is on the length
    // reached and not on the words read.
    if (out.size() >= 2) break;
  }
  return out;
}

QImage card(const QString& title, const QString& text, const QString& brand) {
  QImage img(1280, 720, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(0x1F, 0x1F, 0x22));
  QPainter p(&img);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  if (!brand.isEmpty()) {
    centred(p, QRect(0, 180, 1280, 190), brand, 104, 700, QColor(0x4A, 0x9B, 0xF0), false);
  } else if (!title.isEmpty()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3A, 0x3A, 0x40));
    p.drawEllipse(QRect(520, 170, 240, 240));
    centred(p, QRect(520, 170, 240, 240), initials(title), 96, 700, QColor(0xE8, 0xE8, 0xEC), false);
  }
  if (!title.isEmpty()) centred(p, QRect(40, 440, 1200, 80), title, 56, 400, Qt::white, true);
  // Without a title the text moves up from y 530 to y 400.
  if (!text.isEmpty())
    centred(p, title.isEmpty() ? QRect(40, 400, 1200, 60) : QRect(40, 530, 1200, 60), text, 36, 400,
            QColor(0xB0, 0xB0, 0xB8), true);
  return img;
}

}  // namespace brv::meet
