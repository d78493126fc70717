// What an OpenGL view of a compositor picture costs on the engine's frames:
// the Input Settings window's preview (checkerboard and overlay) and three
// 640x360 monitors over 300 frames, once with a still picture (the same
// finished copy every frame) and once with a moving one (another copy every
// frame), in the same run. Prints, for each, the views' paints and the CPU
// of the GUI thread and of the whole process (the software renderer's
// threads draw the paints on a machine without a GPU) per frame. A view
// paints only a picture, overlay or look it has not shown: the still
// picture needs no paint after the first.
// Run by hand (the views need OpenGL):
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/gl_views_bench
#include <sys/resource.h>
#include <time.h>
#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/store.h"
#include "engine/engine.h"
#include "gl_bench_main.h"
#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/monitors/gl_view.h"
#include "ui/monitors/output_size.h"

using namespace brv;

namespace {

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

double processSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class PaintCount : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  bench::useGlSurfaceDefaults();
  QApplication app(argc, argv);
  Store& store = Store::get();
  InputState in;
  in.key = "cam";
  in.title = "Camera";
  in.type = "Colour";
  store.production.inputs.push_back(in);
  store.renumber();
  openInputSettings(Engine::get(), "cam", "General");
  InputSettingsWindow* window = inputSettingsWindow("cam");
  window->show();
  std::vector<std::unique_ptr<GLView>> monitors;
  for (int i = 0; i < 3; ++i) {
    monitors.push_back(std::make_unique<GLView>(Engine::get(), ViewKind{}, 1, nullptr));
    monitors.back()->resize(640, 360);
    monitors.back()->move(660 * i, 600);
    monitors.back()->show();
  }
  std::vector<GLView*> views{window->preview()};
  for (auto& m : monitors) views.push_back(m.get());
  settle();

  // Two pictures of the output's size, textures of the shared group.
  GLuint textures[2] = {0, 0};
  views.front()->makeCurrent();
  QOpenGLExtraFunctions* f = QOpenGLContext::currentContext()->extraFunctions();
  const QSize size(640, 360);
  for (int t = 0; t < 2; ++t) {
    std::vector<unsigned char> pixels(std::size_t(size.width()) * size.height() * 4,
                                      static_cast<unsigned char>(60 + 120 * t));
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    f->glGenTextures(1, &textures[t]);
    f->glBindTexture(GL_TEXTURE_2D, textures[t]);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels.data());
  }
  f->glFinish();
  views.front()->doneCurrent();

  int frame = 0;
  bool moving = false;
  monitorDisplaySource() = [&](const ViewKind&, int, int) {
    const GLuint t = textures[moving ? frame % 2 : 0];
    DisplayTexture shown;
    shown.texture = t;
    shown.width = size.width();
    shown.height = size.height();
    shown.valid = true;
    return shown;
  };
  settle();

  PaintCount count;
  for (GLView* v : views) v->installEventFilter(&count);
  const int frames = 300;
  for (const bool move : {false, true}) {
    moving = move;
    // A first frame of each picture is painted; what follows is measured.
    ++frame;
    Q_EMIT Engine::get().frameRendered();
    settle();
    count.paints = 0;
    const double thread0 = threadSeconds(), process0 = processSeconds();
    for (int i = 0; i < frames; ++i) {
      ++frame;
      Q_EMIT Engine::get().frameRendered();
      QCoreApplication::processEvents();
    }
    settle();
    const double thread = threadSeconds() - thread0, process = processSeconds() - process0;
    std::printf(
        "%s picture, %zu views, %d frames: %d paints; GUI thread %.3f ms a frame, "
        "process %.3f ms a frame\n",
        move ? "moving" : "still", views.size(), frames, count.paints, 1000 * thread / frames,
        1000 * process / frames);
  }
  monitorDisplaySource() = {};
  views.front()->makeCurrent();
  f->glDeleteTextures(2, textures);
  views.front()->doneCurrent();
  monitors.clear();
  delete window;
  return 0;
}
