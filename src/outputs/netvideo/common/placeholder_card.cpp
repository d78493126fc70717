/*
 * Paints a fixed-size status card with centred text, and makes names displayable by escaping their
 * control characters.
 */
#include "outputs/netvideo/common/placeholder_card.h"

#include <QFont>
#include <QPainter>

namespace brv {

QImage placeholderCard(const QString& protocol, const QString& message, const char* stripColour) {
  QImage image(1280, 720, QImage::Format_RGBA8888_Premultiplied);
  image.fill(QColor("#14181D"));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The strip fills the last 8 rows, 712 to 719.
  p.fillRect(QRect(0, 712, 1280, 8), QColor(stripColour));
  QFont title("Segoe UI");
  title.setPixelSize(52);
  title.setWeight(QFont::DemiBold);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 270, 1280, 70), Qt::AlignCenter, protocol);
  QFont body("Segoe UI");
  body.setPixelSize(24);
  body.setWeight(QFont::Normal);
  p.setFont(body);
  p.setPen(QColor("#AEB4BA"));
  p.drawText(QRect(40, 355, 1200, 60), Qt::AlignCenter | Qt::TextWordWrap, message);
  return image;
}

QString escapedName(const std::string& name) {
  QString out;
  for (const QChar c : QString::fromStdString(name)) {
    // Codes below 0x20 and 0x7f become two hex digits padded with a zero, so a line feed reads
    // \x0a; other characters pass unchanged.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      out += QString("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
    else
      out += c;
  }
  return out;
}

}  // namespace brv
