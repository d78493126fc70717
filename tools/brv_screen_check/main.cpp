// Shows a one-colour program through a compositor screen (OpenGL device,
// render thread, present thread) in a frameless window at 0,0:
//   brv-screen-check [--colour #RRGGBB] [--size WxH] [--limited] [--seconds N]
// The window is the display's size unless --size says otherwise; the
// production is 1920x1080. It prints "presented N" four times a second,
// "ready" once the first picture was presented, and runs until killed or
// for N seconds.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include "display_needed.h"

#include "engine/plan/frame_plan.h"
#include "engine/sources/video_frame.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gl_gpu.h"

using namespace brv;

namespace {

// A solid fill looks the same at any scale, so 16x9 pixels are enough for the whole production.
std::shared_ptr<const VideoFrame> solid(const QColor& colour) {
  auto image = std::make_shared<QImage>(16, 9, QImage::Format_RGBA8888);
  image->fill(colour);
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Rgba;
  f->width = image->width();
  f->height = image->height();
  f->data[0] = image->bits();
  f->stride[0] = static_cast<std::int32_t>(image->bytesPerLine());
  // `data[0]` points into the QImage's own pixels, so the frame holds the image as its owner;
  // without this the pixels would be freed when the function returns.
  f->owner = image;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before QGuiApplication is constructed, since Qt ends the process itself when it cannot
  // open a display.
  if (brv::tools::displayMissing("brv-screen-check", argc, argv)) return 1;
  // Context sharing and the default format have to be set before the application object exists,
  // because Qt creates its global shared context in that constructor.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setSwapInterval(1);
  format.setDepthBufferSize(0);
  QSurfaceFormat::setDefaultFormat(format);
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({"colour", "Colour of the program.", "colour", "#FF0000"});
  parser.addOption({"size", "Window size WxH.", "size"});
  parser.addOption({"limited", "Map the picture to limited range."});
  parser.addOption({"seconds", "Stop after this many seconds.", "seconds", "0"});
  parser.process(app);

  const QColor colour(parser.value("colour"));
  if (!colour.isValid()) {
    std::fprintf(stderr, "not a colour: %s\n", qPrintable(parser.value("colour")));
    return 2;
  }
  QSize size = app.primaryScreen() ? app.primaryScreen()->size() : QSize(1920, 1080);
  if (parser.isSet("size")) {
    // "1280x720" splits into two parts and replaces the display's size; "1280" gives one part and
    // leaves it as it was. Text that is no number becomes 0, so "ax720" ends at the empty-size
    // check with exit code 2.
    const QStringList wh = parser.value("size").split('x');
    if (wh.size() == 2) size = QSize(wh[0].toInt(), wh[1].toInt());
  }
  if (size.isEmpty()) {
    std::fprintf(stderr, "bad size\n");
    return 2;
  }

  std::string error;
  std::unique_ptr<Gpu> device = GlGpu::make(&error);
  if (!device) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  setGpu(device.get());
  // The block makes the compositor, window and timers go out of scope before the device is unset
  // and released below.
  int code = 0;
  {
    render::Compositor comp;
    if (!comp.init(&error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    comp.setOutputSize(1920, 1080);
    comp.startThread();

    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.setFlags(Qt::FramelessWindowHint);
    window.setGeometry(QRect(QPoint(0, 0), size));
    window.show();

    auto state = std::make_shared<FrameState>();
    InputState input;
    input.key = "colour";
    input.type = "Colour";
    state->index = {{"colour", 0}};
    state->inputs = {input};
    state->sources["colour"].frame = solid(colour);
    // Each tick posts a fresh plan, but all of them share the one `state`, so the picture is built
    // only once.
    auto postPlan = [&] {
      FramePlan plan;
      plan.main.active = "colour";
      plan.state = state;
      comp.post(std::move(plan));
    };
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, postPlan);
    // About 30 plans a second; the timer first fires once `app.exec()` runs the event loop.
    frames.start(33);

    void* target = device->createScreen(&window);
    device->resizeScreen(target, size.width(), size.height(), window.devicePixelRatio());
    const int id = comp.addScreen(target, ViewKind{}, parser.isSet("limited"));
    if (id == 0) {
      std::fprintf(stderr, "no screen\n");
      code = 1;
    }
    // Set at the first report that sees a non-zero count, so "ready" can trail the first picture
    // by about 250 ms and is printed just before that report's "presented" line.
    bool ready = false;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
      const auto presented = comp.presentedFrames.load();
      if (!ready && presented > 0) {
        ready = true;
        std::printf("ready\n");
      }
      std::printf("presented %llu\n", static_cast<unsigned long long>(presented));
      std::fflush(stdout);
    });
    report.start(250);
    const int seconds = parser.value("seconds").toInt();
    if (seconds > 0) QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    // Without a screen the event loop is skipped, but the teardown below still runs and the exit
    // code is 1.
    if (code == 0) app.exec();

    // The compositor lets go of the screen before its target is destroyed, while window and device
    // both still exist.
    comp.removeScreen(id);
    device->destroyScreen(target);
    comp.stopThread();
  }
  setGpu(nullptr);
  device->release();
  return code;
}
