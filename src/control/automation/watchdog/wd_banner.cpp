// The red banner over the Output monitor's picture that names the Signal
// Monitor's active problems.
#include <QFontMetrics>
#include <QPainter>

#include "control/automation/watchdog/monitor.h"

namespace brv::automation {

// Sizes and paints a strip low in a picture rectangle. paintProblemBanner fetches the labels,
// picks a font size from the picture's height (160 rows give 10 pixels, 320 give 20), then passes
// the measured line height to bannerRect, so the box follows the text.
int bannerFontPixels(int h) { return h < 160 ? 10 : std::min(h / 16, 22); }

QRect bannerRect(const QRect& monitor, int fontHeight) {
  const int x = monitor.x(), w = monitor.width(), h = monitor.height();
  const int height = fontHeight + 8;
  // With h = 300 this leaves 11 rows free under the banner.
  const int bottom = monitor.y() + h - (h / 30 + 1);  // one past the banner's last row
  return QRect(x + w / 20, bottom - height, w - w / 10, height);
}

void paintProblemBanner(QPainter& painter, const QRect& rect, bool output) {
  Monitor& m = Monitor::get();
  if (!output || !m.active || !m.banner) return;
  const QStringList labels = activeProblemLabels();
  if (labels.isEmpty()) return;
  QFont font = painter.font();
  font.setPixelSize(bannerFontPixels(rect.height()));
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const QRect box = bannerRect(rect, metrics.height());
  painter.fillRect(box, QColor(200, 0, 0, 230));
  painter.setPen(QPen(QColor(255, 255, 255, 120), 1));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel past the rectangle's right and bottom, hence the shrink.
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  painter.setPen(Qt::white);
  const QString text = QStringLiteral("\u26A0  ") + labels.join(QStringLiteral("  \u00B7  "));
  painter.drawText(box, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, box.width() - 12));
}

}  // namespace brv::automation
