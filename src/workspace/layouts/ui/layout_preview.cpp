/*
 * Draws a layout as coloured, numbered boxes, for thumbnails and for a preview widget. The widget
 * reuses the thumbnail, cuts away what lies outside the boxes and lays the rest over its
 * background colour in a centred 16:9 area.
 */
#include "workspace/layouts/ui/layout_preview.h"

#include <QPainter>

namespace brv::workspace {
namespace {

constexpr const char* kPalette[10] = {"#2E6DB4", "#B4472E", "#2E9E5B", "#8E44AD", "#C08A1E",
                                      "#1E9EA8", "#A83262", "#5B6B7A", "#6D8F1E", "#3F51B5"};

QRectF boxRect(const Box& b, int width, int height) {
  return QRectF(b.x * width, b.y * height, b.w * width, b.h * height);
}

}  // namespace

QImage layoutThumbnail(const LayoutDef& layout, int width, int height, const QStringList& labels) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor("#0A0F14"));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  // Labels need room, so the text is smaller with them: at height 180 it is 15 pixels instead of
  // 36, and never below 9.
  font.setPixelSize(std::max(height / (labels.isEmpty() ? 5 : 12), 9));
  font.setWeight(QFont::Bold);
  p.setFont(font);
  for (std::size_t i = 0; i < layout.boxes.size(); ++i) {
    const QRectF r = boxRect(layout.boxes[i], width, height);
    p.fillRect(r, QColor(kPalette[i % 10]));
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the one-pixel outline inside the box.
    p.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1));
    const int n = static_cast<int>(i);
    const QString text = n < labels.size() && !labels[n].isEmpty()
                             ? QString("%1  %2").arg(n + 1).arg(labels[n])
                             : QString::number(n + 1);
    p.setPen(Qt::white);
    p.drawText(QRectF(r.left() + 3, r.top() + 2, r.width() - 6, r.height() - 4),
               Qt::AlignCenter | Qt::TextWordWrap, text);
  }
  return image;
}

// The largest 16:9 rectangle that fits, centred: 600 x 236 gives 419 x 236 at x = 90.
QRect previewArea(const QSize& size) {
  const int W = size.width(), H = size.height();
  const int h16 = static_cast<int>(W / (16.0 / 9.0));
  QSize area = H < h16 ? QSize(static_cast<int>(H * 16.0 / 9.0), H) : QSize(W, h16);
  return QRect(QPoint((W - area.width()) / 2, (H - area.height()) / 2), area);
}

PreviewBox::PreviewBox(QWidget* parent) : QWidget(parent) { setMinimumSize(420, 236); }

PreviewBox::~PreviewBox() = default;

void PreviewBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor("#0A0F14"));
  const QRect area = previewArea(size());
  p.fillRect(area, background);
  QImage picture = layoutThumbnail(layout, area.width(), area.height(), labels);
  // The thumbnail is opaque between the boxes too. DestinationIn keeps it only where the mask is
  // painted, so the background shows through the gaps.
  QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter m(&mask);
    for (const Box& b : layout.boxes)
      m.fillRect(boxRect(b, area.width(), area.height()), Qt::black);
  }
  {
    QPainter c(&picture);
    c.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    c.drawImage(0, 0, mask);
  }
  p.drawImage(area.topLeft(), picture);
  p.setPen(QPen(QColor("#3E4854"), 1));
  p.setBrush(Qt::NoBrush);
  // One less each way, since a one-pixel outline extends past the rectangle's size by one pixel.
  p.drawRect(QRect(area.topLeft(), QSize(area.width() - 1, area.height() - 1)));
}

}  // namespace brv::workspace
