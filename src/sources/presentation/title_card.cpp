/*
 * Paints the card in one pass on a premultiplied RGBA picture: background, accent strip along the
 * bottom edge, title, then the detail if there is one.
 */
#include "sources/presentation/title_card.h"

#include <QPainter>

namespace brv::presentation {

QImage titleCard(const QString& title, const QString& detail) {
  QImage card(1280, 720, QImage::Format_RGBA8888_Premultiplied);
  card.fill(QColor("#14181D"));
  QPainter p(&card);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRect(0, 712, 1280, 8), QColor("#0087FF"));
  QFont big("Arial");
  big.setPixelSize(48);
  big.setWeight(QFont::Bold);
  p.setFont(big);
  p.setPen(Qt::white);
  // Alone, the title centres on row 360; with a detail it centres in the top 620 rows, on row 310,
  // clear of the detail starting at row 380.
  p.drawText(QRect(0, 0, 1280, detail.isEmpty() ? 720 : 620), Qt::AlignCenter, title);
  if (!detail.isEmpty()) {
    QFont small("Arial");
    small.setPixelSize(20);
    p.setFont(small);
    p.setPen(QColor("#AEB4BA"));
    p.drawText(QRect(80, 380, 1120, 300), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, detail);
  }
  return card;
}

}  // namespace brv::presentation
