#include "meet/mtslink/card.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include "meet/mtslink/delivery.h"

namespace brv::mtslink {
namespace {

QFont sized(int pixels, bool bold) {
  QFont f;
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

void centred(QPainter& p, const QRect& r, const QString& text, const QFont& font, const QColor& colour) {
  p.setFont(font);
  p.setPen(colour);
  p.drawText(r, Qt::AlignCenter, QFontMetrics(font).elidedText(text, Qt::ElideRight, 1200));
}

}  // namespace

QImage card(const QString& title, const QString& line, bool problem) {
  QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor("#1F1F22"));
  QPainter p(&image);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  if (problem) {
    centred(p, QRect(0, 180, 1280, 190), delivery::brand(), sized(104, true), QColor("#4A9BF0"));
  } else if (!title.isEmpty()) {
    QString initials;
    for (const QString& word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      initials += word.left(1).toUpper();
      if (initials.size() >= 2) break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#3A3A40"));
    p.drawEllipse(QRect(520, 170, 240, 240));
    centred(p, QRect(520, 170, 240, 240), initials, sized(96, true), QColor("#E8E8EC"));
  }
  if (!title.isEmpty()) centred(p, QRect(40, 440, 1200, 80), title, sized(56, false), Qt::white);
  if (!line.isEmpty())
    centred(p, title.isEmpty() ? QRect(40, 400, 1200, 60) : QRect(40, 530, 1200, 60), line, sized(36, false),
            QColor("#B0B0B8"));
  return image;
}

}  // namespace brv::mtslink
