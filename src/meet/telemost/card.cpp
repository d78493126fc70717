/*
 * Paints a 1280 by 720 card on a dark ground, with every row centred. A pending card shows the
 * service name in green near the top; otherwise a title brings a circle with its initials. Title
 * and text follow below, each left out when empty.
 */
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QStringList>

#include "meet/telemost/delivery.h"

namespace brv::telemost {

QImage card(const QString& title, const QString& text, bool pending) {
  QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0x1F, 0x1F, 0x22));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QString family = QGuiApplication::instance() ? QGuiApplication::font().family() : QFont().family();
  auto font = [&](int px, bool bold) {
    QFont f(family);
    f.setPixelSize(px);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
  };
  auto draw = [&](const QRect& r, const QFont& f, const QColor& c, const QString& s, bool elide) {
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, elide ? QFontMetrics(f).elidedText(s, Qt::ElideRight, 1200) : s);
  };
  if (pending) {
    draw(QRect(0, 180, 1280, 190), font(104, true), QColor(0x4C, 0xC8, 0x64), QStringLiteral("Telemost"), false);
  }
  if (!title.isEmpty()) {
    if (!pending) {
      // At most two words give a letter: Ann Marie Lee becomes AM, and repeated spaces add no
      // empty parts.
      QString initials;
      for (const QString& part : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (initials.size() >= 2) break;
        initials += part.left(1).toUpper();
      }
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x3A, 0x3A, 0x40));
      p.drawEllipse(QRect(520, 170, 240, 240));
      draw(QRect(520, 170, 240, 240), font(96, true), QColor(0xE8, 0xE8, 0xEC), initials, false);
    }
    draw(QRect(40, 440, 1200, 80), font(56, false), Qt::white, title, true);
  }
  // The text moves up from 530 to 400 when there is no title above it, and is cut with an ellipsis
  // at 1200 pixels, the row's width.
  if (!text.isEmpty())
    draw(QRect(40, title.isEmpty() ? 400 : 530, 1200, 60), font(36, false), QColor(0xB0, 0xB0, 0xB8), text, true);
  return image;
}

}  // namespace brv::telemost
