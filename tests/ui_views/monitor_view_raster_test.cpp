// The monitor view without OpenGL paints the pixels the OpenGL view draws:
// the same test picture through both paths, at the view's own size, into
// a letterbox, mirrored, over the checkerboard and under an overlay, with
// see-through parts and without.
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPainter>
#include <QWindow>
#include <map>
#include <memory>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "test_support.h"
#include "ui/monitors/gl_view.h"
#include "ui/monitors/monitor_view.h"
#include "ui/monitors/output_size.h"

namespace brv {

namespace {

// Four quadrants, a one-pixel frame and a band that lets 60 % through.
QImage testPicture() {
  QImage image(640, 360, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.fillRect(0, 0, 320, 180, QColor(200, 30, 30));
  p.fillRect(320, 0, 320, 180, QColor(30, 200, 30));
  p.fillRect(0, 180, 320, 180, QColor(30, 30, 200));
  p.fillRect(320, 180, 320, 180, QColor(220, 220, 40));
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(0, 160, 640, 40, QColor(255, 255, 255, 100));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setPen(QColor(255, 255, 255));
  p.drawRect(0, 0, 639, 359);
  return image;
}

// The same over a solid ground: every pixel opaque.
QImage opaqueTestPicture() {
  QImage image(640, 360, QImage::Format_RGBA8888_Premultiplied);
  image.fill(QColor(90, 60, 20));
  QPainter(&image).drawImage(0, 0, testPicture());
  return image;
}

// The picture at whatever size a view asks for, as bytes for the raster
// path and as textures of the shared context group for the OpenGL path.
class PictureCompositor : public Compositor {
 public:
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return false; }
  int outputWidth() const override { return 1920; }
  int outputHeight() const override { return 1080; }
  bool capture(const std::string&, const ViewKind&, int width, int height, CaptureFormat format,
               Bytes& bytes, int* age) override {
    if (format != CaptureFormat::Rgba && format != CaptureFormat::Bgra) return false;
    QImage image = at(width, height);
    if (format == CaptureFormat::Bgra) image = image.rgbSwapped();
    bytes.resize(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
      std::copy_n(image.constScanLine(y), width * 4, bytes.data() + std::size_t(y) * width * 4);
    if (age) *age = 0;
    lastBytes = bytes.data();
    return true;
  }
  QImage at(int width, int height) const {
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  }
  QImage picture = testPicture();
  // Where the last capture put its bytes.
  const std::uint8_t* lastBytes = nullptr;
};

class MonitorViewRaster : public ::testing::Test {
 protected:
  void SetUp() override {
    setMonitorCompositor(&compositor);
    // Copies are laid out with their first texel row at the bottom. A copy
    // is made in a view's context; looked for outside one, none finished.
    monitorDisplaySource() = [this](const ViewKind&, int width, int height) {
      GLuint& texture = textures[{width, height}];
      if (!texture) {
        if (!QOpenGLContext::currentContext()) return DisplayTexture{};
        const QImage rows = compositor.at(width, height).mirrored(false, true);
        QOpenGLExtraFunctions* f = QOpenGLContext::currentContext()->extraFunctions();
        f->glGenTextures(1, &texture);
        f->glBindTexture(GL_TEXTURE_2D, texture);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        rows.constBits());
      }
      return DisplayTexture{texture, width, height, true, copyStamp};
    };
  }
  void TearDown() override {
    monitorDisplaySource() = {};
    monitorDisplayRequest() = {};
    setMonitorCompositor(nullptr);
    setMonitorViewsRasterForTesting(std::nullopt);
  }

  // What a view of `size` shows, painted by one path or the other.
  QImage shot(bool raster, QSize size, const std::function<void(MonitorView&)>& setUp,
              const ViewKind& kind = {}) {
    setMonitorViewsRasterForTesting(raster);
    MonitorView view(Engine::get(), kind, 1, nullptr);
    EXPECT_EQ(view.raster(), raster);
    view.resize(size);
    setUp(view);
    view.show();
    QImage image;
    if (raster) {
      image = view.grab().toImage();
    } else {
      EXPECT_TRUE(test::waitFor([&] { return view.glView()->isValid(); }));
      image = view.glView()->grabFramebuffer();
      view.glView()->makeCurrent();
      QOpenGLExtraFunctions* f = view.glView()->context()->extraFunctions();
      for (auto& [key, texture] : textures) f->glDeleteTextures(1, &texture);
      view.glView()->doneCurrent();
      textures.clear();
    }
    return image.convertToFormat(QImage::Format_RGB32);
  }

  PictureCompositor compositor;
  std::map<std::pair<int, int>, GLuint> textures;
  // The frame of the copies handed out: another stamp is another picture.
  std::int64_t copyStamp = 1;
};

int largestDifference(const QImage& a, const QImage& b, QPoint* where) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
      if (d > largest) {
        largest = d;
        *where = QPoint(x, y);
      }
    }
  return largest;
}

}  // namespace

TEST_F(MonitorViewRaster, PaintsThePixelsOfTheOpenGlView) {
  const QColor wash(255, 0, 0, 128);
  struct Case {
    const char* name;
    QSize size;
    std::function<void(MonitorView&)> setUp;
    ViewKind kind{};
    bool opaque = false;
  } cases[] = {
      {"at the view's size", QSize(320, 180), [](MonitorView&) {}},
      {"of an input", QSize(320, 180), [](MonitorView&) {}, ViewKind{ViewKind::kInput, "cam"}},
      {"letterboxed", QSize(400, 100), [](MonitorView& v) { v.clearColour = QColor(10, 20, 30); }},
      {"mirrored", QSize(320, 180), [](MonitorView& v) { v.mirror = true; }},
      {"over the checkerboard", QSize(320, 180), [](MonitorView& v) { v.checkerboard = true; }},
      {"under an overlay", QSize(320, 180),
       [wash](MonitorView& v) {
         v.overlay = [wash](QPainter& p, const QRect& r) { p.fillRect(r.adjusted(0, 0, -160, 0), wash); };
       }},
      {"opaque", QSize(320, 180), [](MonitorView&) {}, {}, true},
      {"opaque, letterboxed and mirrored",
       QSize(400, 100),
       [](MonitorView& v) {
         v.clearColour = QColor(10, 20, 30);
         v.mirror = true;
       },
       {},
       true},
      {"opaque, over the checkerboard",
       QSize(320, 180),
       [](MonitorView& v) { v.checkerboard = true; },
       {},
       true},
  };
  for (const auto& c : cases) {
    compositor.picture = c.opaque ? opaqueTestPicture() : testPicture();
    const QImage gl = shot(false, c.size, c.setUp, c.kind);
    const QImage raster = shot(true, c.size, c.setUp, c.kind);
    ASSERT_EQ(gl.size(), raster.size()) << c.name;
    QPoint where;
    EXPECT_LE(largestDifference(gl, raster, &where), 2)
        << c.name << " at " << where.x() << "," << where.y() << ": "
        << QColor(gl.pixel(where)).name().toStdString() << " against "
        << QColor(raster.pixel(where)).name().toStdString();
  }
}

// Neither path holds an interest in an input or layer view (their copies
// draw them when read); both hold one in a multiview while shown.
TEST_F(MonitorViewRaster, InterestByPathAndKind) {
  const ViewKind input{ViewKind::kInput, "cam"}, layers{ViewKind::kLayers, {}, 3},
      multiview{ViewKind::kMultiView, {}};
  const FramePlanner& planner = Engine::get().planner();
  for (const bool raster : {false, true}) {
    SCOPED_TRACE(raster ? "raster" : "GL");
    setMonitorViewsRasterForTesting(raster);
    MonitorView view(Engine::get(), input, 1, nullptr);
    view.resize(160, 90);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.interestHeld());
    EXPECT_TRUE(planner.inputViewInterest().empty());
    view.setKind(layers);
    EXPECT_FALSE(view.interestHeld());
    EXPECT_TRUE(planner.maskViewInterest().empty());
    view.setKind(multiview);
    EXPECT_TRUE(view.interestHeld());
    EXPECT_EQ(planner.multiviewInterest(0), 1);
    view.setKind(input);
    EXPECT_FALSE(view.interestHeld());
    EXPECT_EQ(planner.multiviewInterest(0), 0);
    view.setKind(multiview);
    view.hide();
    EXPECT_FALSE(view.interestHeld());
    view.show();
    EXPECT_TRUE(view.interestHeld());
    view.hide();
    EXPECT_EQ(planner.multiviewInterest(0), 0);
  }
}

// The GL view asks for its copy, at the size it paints it, before each
// engine frame it repaints on: every frame for a monitor, every few for a
// thumbnail of an input, never while hidden. The compositor draws a copy,
// and the view it shows, only in the frames it was asked for.
TEST_F(MonitorViewRaster, TheGlViewAsksForItsCopyBeforeTheFramesItRepaintsOn) {
  std::vector<QSize> asked, painted;
  monitorDisplayRequest() = [&](const ViewKind& view, int width, int height) {
    EXPECT_EQ(view.key, "cam");
    asked.emplace_back(width, height);
  };
  const DisplaySource shown = monitorDisplaySource();
  monitorDisplaySource() = [&](const ViewKind& view, int width, int height) {
    painted.emplace_back(width, height);
    return shown(view, width, height);
  };
  setMonitorViewsRasterForTesting(false);
  const ViewKind input{ViewKind::kInput, "cam"};
  for (const int interval : {1, 2}) {
    SCOPED_TRACE(interval);
    MonitorView view(Engine::get(), input, interval, nullptr);
    view.resize(320, 180);
    view.show();
    ASSERT_TRUE(test::waitFor([&] { return view.glView()->isValid() && !painted.empty(); }));
    // Shown: asked for once, for the first picture.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.back(), painted.back());
    const int every = repaintDivisor(interval, true, Engine::get().fps(),
                                     Store::get().settings.performance.previewSkip);
    for (int frame = 1; frame <= 6; ++frame) {
      SCOPED_TRACE(frame);
      asked.clear();
      Q_EMIT Engine::get().frameRendered();
      // Asked now when the view repaints on the next frame.
      EXPECT_EQ(asked.size(), (frame + 1) % every == 0 ? 1u : 0u);
      if (!asked.empty()) {
        EXPECT_EQ(asked.back(), QSize(320, 180));
      }
    }
    view.hide();
    asked.clear();
    for (int frame = 0; frame < 4; ++frame) Q_EMIT Engine::get().frameRendered();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(every > 1, interval > 1);
    painted.clear();
  }
}

// Counts the paint events a widget gets.
class PaintCount : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The paints `painted` gets over five due frames of `view` at a time, as
// what the view shows changes: none while the picture stays, one for each
// change of the picture, its overlay or its look, and a new size.
// `newPicture` hands the view another picture.
template <typename View>
void expectRepaintsOnlyOnChange(View& view, QWidget& painted, const ViewKind& kind, int interval,
                                const std::function<void()>& newPicture) {
  PaintCount count;
  painted.installEventFilter(&count);
  // Shared with the overlay, which the view may still paint after this.
  const auto mark = std::make_shared<QString>("one");
  view.overlay = [mark](QPainter& p, const QRect& r) { p.drawText(r, Qt::AlignCenter, *mark); };
  view.resize(320, 180);
  view.show();
  // Until the window system has exposed the window: the view is painted
  // on its resize before that, and the paint the exposure brings would
  // otherwise come as late as the X server sends it, maybe after the
  // picture changed below, painting the change before any frame is due.
  ASSERT_TRUE(test::waitFor(
      [&] { return count.paints > 0 && view.windowHandle() && view.windowHandle()->isExposed(); }));
  const int every = repaintDivisor(interval, kind.kind == ViewKind::kInput, Engine::get().fps(),
                                   Store::get().settings.performance.previewSkip);
  // The paints during five of the view's own frames.
  const auto paintsOverFrames = [&] {
    QCoreApplication::processEvents();
    const int before = count.paints;
    for (int frame = 0; frame < 5 * every; ++frame) {
      Q_EMIT Engine::get().frameRendered();
      QCoreApplication::processEvents();
    }
    return count.paints - before;
  };
  // The first frames read the overlay's calls the first time.
  paintsOverFrames();
  EXPECT_EQ(paintsOverFrames(), 0) << "the same picture";
  newPicture();
  EXPECT_EQ(paintsOverFrames(), 1) << "a new picture";
  EXPECT_EQ(paintsOverFrames(), 0) << "the new picture again";
  *mark = "two";
  EXPECT_EQ(paintsOverFrames(), 1) << "a new overlay";
  view.mirror = true;
  EXPECT_EQ(paintsOverFrames(), 1) << "mirrored";
  view.resize(400, 225);
  EXPECT_GE(paintsOverFrames(), 1) << "a new size";
  EXPECT_EQ(paintsOverFrames(), 0) << "the new size again";
  painted.removeEventFilter(&count);
}

// A painted monitor or card fed the same picture frame after frame is not
// painted again; it is when its picture, its size, its overlay or its look
// changes, once for each change.
TEST_F(MonitorViewRaster, APaintedViewRepaintsOnlyWhenWhatItShowsChanged) {
  setMonitorViewsRasterForTesting(true);
  const struct {
    const char* name;
    ViewKind kind;
    int interval;
  } views[] = {{"monitor", ViewKind{}, 1}, {"card", ViewKind{ViewKind::kInput, "cam"}, 2}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.name);
    compositor.picture = testPicture();
    MonitorView view(Engine::get(), v.kind, v.interval, nullptr);
    expectRepaintsOnlyOnChange(view, view, v.kind, v.interval,
                               [&] { compositor.picture = opaqueTestPicture(); });
    // What it shows after all that is the picture at its new size.
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.size(), QSize(400, 225));
  }
}

// A painted view paints the bytes each capture hands it as they are, not a
// copy of them, frame after frame.
TEST_F(MonitorViewRaster, APaintedViewPaintsTheCapturesOwnBytes) {
  setMonitorViewsRasterForTesting(true);
  MonitorView view(Engine::get(), ViewKind{}, 1, nullptr);
  view.resize(320, 180);
  view.show();
  ASSERT_TRUE(test::waitFor([&] { return !view.shownPicture().isNull(); }));
  for (int frame = 0; frame < 3; ++frame) {
    compositor.picture = frame % 2 ? testPicture() : opaqueTestPicture();
    Q_EMIT Engine::get().frameRendered();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.shownPicture().constBits(), compositor.lastBytes) << "frame " << frame;
    EXPECT_EQ(view.shownPicture().hasAlphaChannel(), frame % 2 == 1) << "frame " << frame;
  }
}

// The same for the OpenGL view, on its own (the settings windows' previews,
// the fullscreen picture) and inside a monitor or card, with the
// compositor's copy shared and, where the device shares none, read back.
TEST_F(MonitorViewRaster, AnOpenGlViewRepaintsOnlyWhenWhatItShowsChanged) {
  setMonitorViewsRasterForTesting(false);
  const ViewKind input{ViewKind::kInput, "cam"};
  const struct {
    const char* name;
    ViewKind kind;
    int interval;
    bool inMonitorView;
    bool readBack;
  } views[] = {{"monitor", ViewKind{}, 1, true, false},
               {"card", input, 2, true, false},
               {"preview", input, 1, false, false},
               {"preview read back", input, 1, false, true}};
  const QByteArray device = qgetenv("BRV_RHI");
  for (const auto& v : views) {
    SCOPED_TRACE(v.name);
    if (v.readBack) qputenv("BRV_RHI", "rhi-vulkan");
    compositor.picture = testPicture();
    // The compositor draws a new copy of another picture.
    const auto newPicture = [&] {
      compositor.picture = opaqueTestPicture();
      ++copyStamp;
    };
    const auto check = [&](auto& view, GLView& gl) {
      expectRepaintsOnlyOnChange(view, gl, v.kind, v.interval, newPicture);
      EXPECT_EQ(gl.grabFramebuffer().size(), QSize(400, 225));
      gl.makeCurrent();
      QOpenGLExtraFunctions* f = gl.context()->extraFunctions();
      for (auto& [key, texture] : textures) f->glDeleteTextures(1, &texture);
      gl.doneCurrent();
      textures.clear();
    };
    if (v.inMonitorView) {
      MonitorView view(Engine::get(), v.kind, v.interval, nullptr);
      check(view, *view.glView());
    } else {
      GLView view(Engine::get(), v.kind, v.interval, nullptr);
      check(view, view);
    }
    if (device.isNull())
      qunsetenv("BRV_RHI");
    else
      qputenv("BRV_RHI", device);
  }
}

TEST_F(MonitorViewRaster, MouseAndInterestOnBothPaths) {
  for (const bool raster : {false, true}) {
    setMonitorViewsRasterForTesting(raster);
    MonitorView view(Engine::get(), ViewKind{ViewKind::kMultiView, {}}, 1, nullptr);
    int clicks = 0;
    QObject::connect(&view, &MonitorView::clicked, [&] { ++clicks; });
    view.resize(160, 90);
    view.show();
    ASSERT_TRUE(test::waitFor([&] { return view.interestHeld(); })) << raster;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(11, 11), QPointF(11, 11), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    // A click on the picture reaches the view itself, not an OpenGL child.
    QWidget* target = view.childAt(10, 10) ? view.childAt(10, 10) : &view;
    EXPECT_TRUE(target == &view || target->testAttribute(Qt::WA_TransparentForMouseEvents)) << raster;
    QCoreApplication::sendEvent(&view, &press);
    QCoreApplication::sendEvent(&view, &release);
    EXPECT_EQ(clicks, 1) << raster;
    view.hide();
    EXPECT_FALSE(view.interestHeld()) << raster;
  }
}

}  // namespace brv
