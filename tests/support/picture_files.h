// Pictures the tests write as files.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace brv::test {

// The bytes of a PNG file of `size` filled with `colour`.
inline QByteArray pngBytes(const QColor& colour, QSize size = QSize(8, 8),
                           QImage::Format format = QImage::Format_ARGB32) {
  QImage image(size, format);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace brv::test
