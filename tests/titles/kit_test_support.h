// A transparent picture with a DrawCtx for title drawing tests.
#pragma once

#include <QImage>
#include <QPainter>
#include <optional>
#include <string>

#include "titles/draw_ctx.h"

namespace brv::titles {

// Drawing goes through ctx() into image_, and the readers then inspect the pixels one by one.
class Canvas {
 public:
  Canvas(int w, int h) : image_(w, h, QImage::Format_ARGB32_Premultiplied) {
    // A new QImage holds uninitialised pixels, so without this fill inkBox() could count garbage
    // as ink.
    image_.fill(Qt::transparent);
    painter_.emplace(&image_);
    painter_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  }
  // The context borrows the painter, so call this before end() and don't use the result
  // afterwards.
  DrawCtx ctx() {
    DrawCtx c;
    c.painter = &*painter_;
    c.width = image_.width();
    c.height = image_.height();
    c.text = [](const std::string&) { return std::string(); };
    return c;
  }
  void end() { painter_.reset(); }
  const QImage& image() const { return image_; }
  // The bounds of every pixel that is not fully transparent.
  QRect inkBox() const {
    // Starts null, and uniting with a null rectangle yields the other one, so a blank picture
    // returns a null box.
    QRect box;
    for (int y = 0; y < image_.height(); ++y)
      for (int x = 0; x < image_.width(); ++x)
        if (qAlpha(image_.pixel(x, y)) > 0) box |= QRect(x, y, 1, 1);
    return box;
  }
  // The match is exact, alpha included: qRgb() colours count only fully opaque pixels, not
  // antialiased edges.
  int countColour(QRgb colour) const {
    int n = 0;
    for (int y = 0; y < image_.height(); ++y)
      for (int x = 0; x < image_.width(); ++x) n += image_.pixel(x, y) == colour ? 1 : 0;
    return n;
  }
  QRgb at(int x, int y) const { return image_.pixel(x, y); }

 private:
  QImage image_;
  // Declared after image_ so that it is destroyed first, since a painter must not outlive its
  // device.
  std::optional<QPainter> painter_;
};

}  // namespace brv::titles
