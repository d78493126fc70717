// What a monitor view puts on screen, read back with grabFramebuffer: the
// copy texel for texel at its own size, mirrored, scaled into a letterboxed
// rectangle, over the checkerboard, and with an overlay blended on top.
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPainter>
#include <cstdlib>

#include "engine/engine.h"
#include "test_support.h"
#include "ui/monitors/gl_view.h"
#include "ui/monitors/output_size.h"

namespace brv {

namespace {

// A view of `size` showing whatever texture `shown` names.
class GlViewPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    monitorDisplaySource() = [this](const ViewKind&, int, int) { return shown; };
  }
  void TearDown() override {
    if (view) {
      view->makeCurrent();
      QOpenGLExtraFunctions* f = view->context()->extraFunctions();
      for (GLuint t : textures) f->glDeleteTextures(1, &t);
      view->doneCurrent();
    }
    view.reset();
    monitorDisplaySource() = {};
  }

  void makeView(QSize size) {
    view = std::make_unique<GLView>(Engine::get(), ViewKind{}, 1, nullptr);
    view->resize(size);
    view->show();
    ASSERT_TRUE(test::waitFor([&] { return view->isValid(); }));
  }

  // Shows `image` as the view's copy: its first row at the top, as the
  // compositor's copies are laid out (their first texel row at the bottom).
  void show(const QImage& image) {
    const QImage rows = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                            .mirrored(false, true);
    view->makeCurrent();
    QOpenGLExtraFunctions* f = view->context()->extraFunctions();
    GLuint texture = 0;
    f->glGenTextures(1, &texture);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rows.width(), rows.height(), 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, rows.constBits());
    view->doneCurrent();
    textures.push_back(texture);
    shown = DisplayTexture{texture, rows.width(), rows.height(), true};
  }

  QImage grab() { return view->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

  std::unique_ptr<GLView> view;
  DisplayTexture shown;
  std::vector<GLuint> textures;
};

// Four quadrants and a one-texel frame, so that a shift, a flip or a
// filtered edge shows.
QImage pattern(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  const int w = size.width() / 2, h = size.height() / 2;
  p.fillRect(0, 0, w, h, QColor(200, 30, 30));
  p.fillRect(w, 0, size.width() - w, h, QColor(30, 200, 30));
  p.fillRect(0, h, w, size.height() - h, QColor(30, 30, 200));
  p.fillRect(w, h, size.width() - w, size.height() - h, QColor(220, 220, 40));
  p.setPen(QColor(255, 255, 255));
  p.drawRect(0, 0, size.width() - 1, size.height() - 1);
  return image;
}

bool near(QColor a, QColor b, int tolerance = 2) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST_F(GlViewPaint, ACopyAtTheViewsSizeShowsTexelForTexel) {
  makeView(QSize(320, 180));  // 16:9 like the output: the picture fills it
  const QImage picture = pattern(QSize(320, 180));
  show(picture);
  for (const bool mirror : {false, true}) {
    view->mirror = mirror;
    const QImage expected =
        (mirror ? picture.mirrored(true, false) : picture).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(grab(), expected) << "mirror " << mirror;
  }
}

TEST_F(GlViewPaint, ASmallerCopyIsScaledIntoTheLetterboxedRectangle) {
  makeView(QSize(400, 100));  // the picture takes (111, 0, 178, 100)
  view->clearColour = QColor(10, 20, 30);
  QImage green(64, 36, QImage::Format_RGB32);
  green.fill(QColor(40, 180, 60));
  show(green);
  const QImage image = grab();
  for (const auto& [x, colour] : {std::pair{50, view->clearColour}, {110, view->clearColour},
                                  {111, QColor(40, 180, 60)}, {200, QColor(40, 180, 60)},
                                  {288, QColor(40, 180, 60)}, {289, view->clearColour}})
    EXPECT_TRUE(near(image.pixelColor(x, 50), colour)) << x << " " << image.pixelColor(x, 50).name().toStdString();
}

TEST_F(GlViewPaint, TransparencyOverBlackOrTheCheckerboard) {
  makeView(QSize(320, 180));
  QImage clear(320, 180, QImage::Format_RGBA8888_Premultiplied);
  clear.fill(Qt::transparent);
  show(clear);
  EXPECT_TRUE(near(grab().pixelColor(4, 4), Qt::black));
  view->checkerboard = true;
  const QImage image = grab();
  const QColor light(58, 61, 66), dark(44, 47, 51);
  // Cells of 8 pixels alternate along a row.
  const QColor a = image.pixelColor(4, 4), b = image.pixelColor(12, 4);
  EXPECT_TRUE((near(a, light) && near(b, dark)) || (near(a, dark) && near(b, light)))
      << a.name().toStdString() << " " << b.name().toStdString();
  EXPECT_EQ(image.pixelColor(20, 4), a);
}

TEST_F(GlViewPaint, TheOverlayBlendsOverThePictureAndFollowsItsContent) {
  makeView(QSize(320, 180));
  QImage green(320, 180, QImage::Format_RGB32);
  green.fill(QColor(0, 255, 0));
  show(green);
  QColor fill(255, 0, 0, 128);
  view->overlay = [&fill](QPainter& p, const QRect& r) { p.fillRect(r.adjusted(0, 0, -160, 0), fill); };
  QImage image = grab();
  EXPECT_TRUE(near(image.pixelColor(40, 90), QColor(128, 127, 0))) << image.pixelColor(40, 90).name().toStdString();
  EXPECT_TRUE(near(image.pixelColor(280, 90), QColor(0, 255, 0)));
  fill = QColor(0, 0, 255);
  image = grab();
  EXPECT_TRUE(near(image.pixelColor(40, 90), QColor(0, 0, 255)));
  // An overlay that draws nothing leaves the picture bare.
  view->overlay = [](QPainter&, const QRect&) {};
  EXPECT_TRUE(near(grab().pixelColor(40, 90), QColor(0, 255, 0)));
}

}  // namespace brv
