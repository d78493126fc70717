// The record that tells a monitor view its overlay changed: equal for equal
// paints, different for any change that shows, and small for big pictures.
#include <QImage>
#include <QPainter>
#include <functional>

#include "test_support.h"
#include "ui/monitors/overlay_signature.h"

namespace brv {

namespace {

using Paint = std::function<void(QPainter&)>;

QByteArray record(const Paint& paint, bool* drew = nullptr) {
  OverlaySignature device(QSize(320, 180));
  {
    QPainter painter(&device);
    paint(painter);
  }
  if (drew) *drew = device.drew();
  return device.bytes();
}

}  // namespace

TEST(OverlaySignature, ChangesExactlyWhenThePaintDoes) {
  QImage picture(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::darkGreen);
  const QImage shared = picture;  // a copy of the same pixels
  QImage edited = picture;
  edited.setPixel(5, 5, qRgb(1, 2, 3));

  // A tally-style badge: a filled box at x with its text centred in the box
  // at x 10.
  const auto badge = [](int x, QColor colour, const char* text) -> Paint {
    return [=](QPainter& p) {
      p.fillRect(QRect(x, 10, 50, 20), colour);
      p.setPen(Qt::white);
      p.drawText(QRect(10, 10, 50, 20), Qt::AlignCenter, text);
    };
  };
  const Paint base = badge(10, QColor(200, 0, 0, 224), "LIVE");
  const Paint image = [&](QPainter& p) { p.drawImage(QRect(0, 0, 320, 180), picture); };
  struct Case {
    const char* name;
    Paint a, b;
    bool same;
  };
  const Case cases[] = {
      {"same calls", base, base, true},
      {"another colour", base, badge(10, QColor(0, 200, 0, 224), "LIVE"), false},
      {"another text", base, badge(10, QColor(200, 0, 0, 224), "REC"), false},
      {"moved", base, badge(11, QColor(200, 0, 0, 224), "LIVE"), false},
      {"antialiasing switched on", base,
       [&](QPainter& p) {
         p.setRenderHint(QPainter::Antialiasing);
         base(p);
       },
       false},
      {"the same picture", image, [&](QPainter& p) { p.drawImage(QRect(0, 0, 320, 180), shared); },
       true},
      {"an edited picture", image, [&](QPainter& p) { p.drawImage(QRect(0, 0, 320, 180), edited); },
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(record(c.a) == record(c.b), c.same) << c.name;
  // The picture is recorded by its key, not its 8 MB of pixels.
  EXPECT_LT(record(image).size(), 1024);
}

TEST(OverlaySignature, DrewOnlyWhenSomethingWasDrawn) {
  bool drew = true;
  record([](QPainter&) {}, &drew);
  EXPECT_FALSE(drew);
  record([](QPainter& p) { p.setPen(Qt::red); }, &drew);
  EXPECT_FALSE(drew);
  record([](QPainter& p) { p.drawLine(0, 0, 10, 10); }, &drew);
  EXPECT_TRUE(drew);
}

}  // namespace brv
