/*
 * Publishes its picture straight from the constructor; 1920 x 1080 gives 64 x 36, while 320 x 180
 * is raised to 16 x 9.
 */
#include "sources/still/black_source.h"

#include <QImage>
#include <algorithm>

namespace brv {

BlackSource::BlackSource(const InputState& input, int width, int height) : Source(input) {
  QImage image(std::max(width / 30, 16), std::max(height / 30, 9),
               QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::black);
  publishImage(image);
}

}  // namespace brv
