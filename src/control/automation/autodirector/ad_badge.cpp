// The "AUTO" badge in the top left corner of the Output monitor's picture
// while the Auto Director is on; amber "AUTO ‖" while it holds back for a
// manually chosen program input.
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "control/automation/autodirector/auto_director.h"
#include "ui/guides/overlay_places.h"

namespace brv::automation {

void paintAdBadge(QPainter& painter, const QRect& picture, bool isOutput) {
  const AutoDirector& ad = AutoDirector::instance();
  if (!isOutput || !ad.config.active) return;
  const int h = picture.height();
  QFont font = painter.font();
  font.setPixelSize(h < 180 ? 9 : std::min(h / 20, 16));
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const bool held = ad.status.startsWith(QStringLiteral("Manual override"));
  const QString text = held ? QStringLiteral("AUTO \u2016") : QStringLiteral("AUTO");
  const QRect badge =
      guides::placeOverlay(QRect(picture.left() + 8, picture.top() + 8,
                                 metrics.horizontalAdvance(text) + 14, metrics.height() + 4));
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(held ? QColor(180, 120, 0, 220) : QColor(0, 120, 0, 220));
  painter.drawRoundedRect(badge, 3, 3);
  painter.setPen(QColor(255, 255, 255));
  painter.drawText(badge, Qt::AlignCenter, text);
}

}  // namespace brv::automation
