// Fullscreen screens on OpenGL. The render thread copies each finished
// picture into a texture from a pool and fences the copy (`retain`); the
// screen's present thread, in its own context sharing the device's objects,
// waits on that fence, draws the picture letterboxed with a box filter when
// it is shown smaller, optionally mapped to limited range, and swaps. A
// picture that fills the screen pixel for pixel in full range is copied as
// it stands: on a software renderer the filter's shader and the clear cost
// several times the copy for every pixel.
//
// A picture the CPU made (pixels the device was not given yet) is handed to
// the present thread as those pixels, which it uploads itself. On a
// software renderer one shown pixel for pixel skips OpenGL where the window
// system lets it: its rows go in the window's byte order straight into
// memory the X server reads (`X11WindowPut`), one copy where OpenGL makes
// three (into a texture, to the back buffer, to the server). Where the
// server refuses that, it is uploaded in the window's byte order and upside
// down, and copied to the window with a blit that flips it back: Mesa then
// sees a copy between two top-down surfaces of one format and copies
// memory, where any other blit to the window runs a shader over every
// pixel.
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLVersionFunctionsFactory>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "render/gpu/gl_gpu.h"
#include "render/gpu/present_fit.h"
#include "render/gpu/x11_window_put.h"

namespace brv {

namespace {

const char* const kPresentVertex = R"(#version 330 core
out vec2 uv;
void main() {
  vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  uv = p;
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
)";

const char* const kPresentFragment = R"(#version 330 core
in vec2 uv;
out vec4 colour;
uniform sampler2D picture;
uniform vec2 texel;
uniform vec2 taps;
uniform float limited;
void main() {
  int nx = int(taps.x), ny = int(taps.y);
  vec3 sum = vec3(0.0);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      vec2 o = vec2((float(i) + 0.5) / float(nx) - 0.5, (float(j) + 0.5) / float(ny) - 0.5);
      sum += texture(picture, uv + o * texel).rgb;
    }
  vec3 c = sum / float(nx * ny);
  if (limited > 0.5) c = 16.0 / 255.0 + c * 219.0 / 255.0;
  colour = vec4(c, 1.0);
}
)";

// One screen: its window and, once its present thread began, its context.
struct GlScreen {
  QWindow* window = nullptr;
  std::atomic<int> width{0}, height{0};  // drawable pixels
  QOpenGLContext* ctx = nullptr;
  QOpenGLFunctions_3_3_Core* gl = nullptr;
  GLuint program = 0, vao = 0;
  GLuint readFbo = 0;  // reads a picture shown pixel for pixel
  GLint texel = -1, taps = -1, limited = -1, picture = -1;
  bool failed = false;
  bool software = false;              // the device rasterises on the CPU
  std::vector<std::uint8_t> flipped;  // a CPU picture in the window's order, last row first
  // The X window a CPU picture may be put on without OpenGL (0: none), and
  // the present thread's way to it once tried; `putRefused` once the server
  // refused it, after which this screen draws through OpenGL alone.
  std::uint32_t xWindow = 0;
  std::unique_ptr<X11WindowPut> put;
  bool putRefused = false;
};

// A retained picture: a copy in a pooled texture, the fence of the copy and,
// once shown, the fence of the present's reads.
struct Retained {
  GLuint tex = 0, fbo = 0;
  int width = 0, height = 0;
  GLsync copied = nullptr;
  GLsync read = nullptr;
  // A picture the CPU made, uploaded by the present thread instead of
  // copied by the render thread; RGBA rows `stride` bytes apart.
  std::shared_ptr<const QByteArray> pixels;
  int stride = 0;
  bool bgra = false;  // the texture keeps the window's byte order (for CPU pictures)
};

// RGBA rows to BGRA rows `width` pixels long, the last row first.
// Built for 512-bit and 256-bit vectors too and picked at load where the
// processor has them (not under ThreadSanitizer, whose runtime is not up
// yet when the clones' resolvers run).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void toBgraUpsideDown(const std::uint8_t* rgba, int stride, int width, int height,
                      std::uint8_t* bgra) {
  // Red and blue of little-endian words swapped, sixteen pixels at a time
  // as one vector of words (four at a time in 128-bit vectors, a 1080p
  // picture took 0.7-0.9 ms on one core; now 0.4-0.5).
  using Words = std::uint32_t __attribute__((vector_size(64)));
  constexpr int kPixels = int(sizeof(Words) / 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = rgba + std::size_t(height - 1 - y) * std::size_t(stride);
    std::uint8_t* out = bgra + std::size_t(y) * std::size_t(width) * 4;
    int x = 0;
    for (; x + kPixels <= width; x += kPixels) {
      Words v;
      std::memcpy(&v, in + std::size_t(x) * 4, sizeof v);
      v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
      std::memcpy(out + std::size_t(x) * 4, &v, sizeof v);
    }
    for (; x < width; ++x) {
      std::uint32_t v;
      std::memcpy(&v, in + std::size_t(x) * 4, 4);
      v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
      std::memcpy(out + std::size_t(x) * 4, &v, 4);
    }
  }
}

GLuint compilePresentShader(QOpenGLFunctions_3_3_Core* gl, GLenum type, const char* source) {
  const GLuint shader = gl->glCreateShader(type);
  gl->glShaderSource(shader, 1, &source, nullptr);
  gl->glCompileShader(shader);
  GLint ok = 0;
  gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl->glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    qWarning("GPU: present shader: %s", log);
    gl->glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool begin(GlScreen& s, QOpenGLContext* share) {
  s.ctx = new QOpenGLContext;
  s.ctx->setFormat(share->format());
  s.ctx->setShareContext(share);
  if (!s.ctx->create() || !s.ctx->makeCurrent(s.window)) return false;
  s.gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(s.ctx);
  if (!s.gl || !s.gl->initializeOpenGLFunctions()) return false;
  QOpenGLFunctions_3_3_Core* gl = s.gl;
  const GLuint vs = compilePresentShader(gl, GL_VERTEX_SHADER, kPresentVertex);
  const GLuint fs = compilePresentShader(gl, GL_FRAGMENT_SHADER, kPresentFragment);
  if (!vs || !fs) return false;
  s.program = gl->glCreateProgram();
  gl->glAttachShader(s.program, vs);
  gl->glAttachShader(s.program, fs);
  gl->glLinkProgram(s.program);
  gl->glDeleteShader(vs);
  gl->glDeleteShader(fs);
  GLint ok = 0;
  gl->glGetProgramiv(s.program, GL_LINK_STATUS, &ok);
  if (!ok) return false;
  s.texel = gl->glGetUniformLocation(s.program, "texel");
  s.taps = gl->glGetUniformLocation(s.program, "taps");
  s.limited = gl->glGetUniformLocation(s.program, "limited");
  s.picture = gl->glGetUniformLocation(s.program, "picture");
  gl->glGenVertexArrays(1, &s.vao);
  return true;
}

}  // namespace

// Textures given back by the present threads, reused by the render thread
// once the present's reads are done.
struct GlGpu::RetainPool {
  std::mutex mutex;
  std::vector<Retained*> free;
};

void* GlGpu::createScreen(void* window) {
  if (!window || !ctx_) return nullptr;
  auto* s = new GlScreen;
  s->window = static_cast<QWindow*>(window);
  const qreal ratio = s->window->devicePixelRatio();
  s->width = static_cast<int>(s->window->width() * ratio);
  s->height = static_cast<int>(s->window->height() * ratio);
  s->software = software();
  if (s->software && windowPuts_.allowed && QGuiApplication::platformName() == "xcb")
    s->xWindow = static_cast<std::uint32_t>(s->window->winId());
  return s;
}

void GlGpu::resizeScreen(void* screen, int width, int height, double scale) {
  if (!screen) return;
  auto* s = static_cast<GlScreen*>(screen);
  s->width = static_cast<int>(width * scale);
  s->height = static_cast<int>(height * scale);
}

void GlGpu::destroyScreen(void* screen) { delete static_cast<GlScreen*>(screen); }

void GlGpu::releaseScreen(void* screen) {
  auto* s = static_cast<GlScreen*>(screen);
  if (!s) return;
  s->put.reset();
  if (!s->ctx) return;
  if (s->gl && s->ctx->makeCurrent(s->window)) {
    if (s->program) s->gl->glDeleteProgram(s->program);
    if (s->vao) s->gl->glDeleteVertexArrays(1, &s->vao);
    if (s->readFbo) s->gl->glDeleteFramebuffers(1, &s->readFbo);
    s->ctx->doneCurrent();
  }
  delete s->ctx;
  s->ctx = nullptr;
  s->gl = nullptr;
  s->program = s->vao = s->readFbo = 0;
  s->flipped = {};
}

std::shared_ptr<void> GlGpu::retain(GpuTex* texture) {
  if (!texture || !gl_ || !makeCurrent()) return {};
  auto* source = static_cast<GlTex*>(texture);
  if (!retainPool_) retainPool_ = std::make_shared<RetainPool>();
  // The picture in its texture, which goes back to the pool when the last
  // holder lets it go.
  const auto keep = [pool = std::weak_ptr<RetainPool>(retainPool_)](Retained* r) {
    return std::shared_ptr<void>(r, [pool](void* p) {
      auto* retained = static_cast<Retained*>(p);
      retained->pixels.reset();  // the CPU's buffer goes back to its pool
      if (auto alive = pool.lock()) {
        std::lock_guard lock(alive->mutex);
        alive->free.push_back(retained);
      } else {
        delete retained;  // the device is gone with its objects
      }
    });
  };
  // A CPU picture goes to a texture in the window's byte order, one the
  // device drew to a texture in its own, which the render thread's copy
  // into it can then take as memory too.
  const bool bgra = source->unloaded != nullptr;
  Retained* r = nullptr;
  {
    std::lock_guard lock(retainPool_->mutex);
    auto& free = retainPool_->free;
    for (auto it = free.begin(); it != free.end(); ++it)
      if ((*it)->width == source->width && (*it)->height == source->height && (*it)->bgra == bgra) {
        r = *it;
        free.erase(it);
        break;
      }
  }
  if (r) {
    // Its last present must have finished reading it.
    if (r->read) {
      gl_->glClientWaitSync(r->read, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
      gl_->glDeleteSync(r->read);
      r->read = nullptr;
    }
    if (r->copied) gl_->glDeleteSync(r->copied);
    r->copied = nullptr;
  } else {
    r = new Retained;
    r->width = source->width;
    r->height = source->height;
    r->bgra = bgra;
    gl_->glGenTextures(1, &r->tex);
    gl_->glBindTexture(GL_TEXTURE_2D, r->tex);
    // Unsized and given as BGRA, the order of a window's pixels on X11, Mesa
    // keeps the texture in that order (a sized RGBA8 it keeps as RGBA
    // whatever the pixels it is given), so that a blit of it to the window
    // can be a copy of memory on its software renderer.
    if (bgra)
      gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, r->width, r->height, 0, GL_BGRA,
                        GL_UNSIGNED_BYTE, nullptr);
    else
      gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, r->width, r->height, 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, nullptr);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->glGenFramebuffers(1, &r->fbo);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, r->fbo);
    gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r->tex, 0);
  }
  if (source->unloaded) {
    // Pixels the device was not given yet go to the present thread, which
    // uploads them in the order and way up its copy to the window needs.
    r->pixels = source->unloaded;
    r->stride = source->unloadedStride;
    gl_->glFlush();  // a new texture is seen by the present thread's context
    return keep(r);
  }
  r->pixels.reset();
  ensureFramebuffer(source);
  gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, source->fbo);
  gl_->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r->fbo);
  gl_->glBlitFramebuffer(0, 0, r->width, r->height, 0, 0, r->width, r->height, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  r->copied = gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl_->glFlush();
  return keep(r);
}

void GlGpu::releaseRetainPool() {
  if (!retainPool_) return;
  std::lock_guard lock(retainPool_->mutex);
  for (Retained* r : retainPool_->free) {
    if (r->read) gl_->glDeleteSync(r->read);
    if (r->copied) gl_->glDeleteSync(r->copied);
    gl_->glDeleteFramebuffers(1, &r->fbo);
    gl_->glDeleteTextures(1, &r->tex);
    delete r;
  }
  retainPool_->free.clear();
}

namespace {

// Puts a CPU picture that fills the screen pixel for pixel on its window
// without OpenGL; false, and the screen keeps to OpenGL from then on, when
// the window system cannot take it.
bool putOnWindow(GlScreen& s, const Retained& r) {
  if (!s.xWindow || s.putRefused) return false;
  if (!s.put) s.put = X11WindowPut::open(s.xWindow);
  std::uint8_t* out = s.put ? s.put->pixels(r.width, r.height) : nullptr;
  if (out) {
    // The picture's first row is its bottom one, the window's its top.
    toBgraUpsideDown(reinterpret_cast<const std::uint8_t*>(r.pixels->constData()), r.stride,
                     r.width, r.height, out);
    if (s.put->show()) return true;
  }
  qInfo(
      "GPU: a screen's pictures cannot be put on its X window through shared memory; it is "
      "drawn through OpenGL");
  s.put.reset();
  s.putRefused = true;
  return false;
}

}  // namespace

void GlGpu::setWindowPuts(bool allowed) { windowPuts_.allowed = allowed; }

std::uint64_t GlGpu::windowPuts() const { return windowPuts_.count.load(); }

bool GlGpu::present(void* screen, const std::shared_ptr<void>& retained, int sourceWidth,
                    int sourceHeight, bool limited, int barLevel) {
  auto* s = static_cast<GlScreen*>(screen);
  auto* r = static_cast<Retained*>(retained.get());
  if (!s || !r || !ctx_ || s->failed || !s->window->isExposed()) return false;
  const int dw = std::max(s->width.load(), 1), dh = std::max(s->height.load(), 1);
  const PresentFit fit = presentFit(dw, dh, sourceWidth, sourceHeight);
  const bool pixelForPixel = !limited && fit.x == 0 && fit.y == 0 && fit.width == dw &&
                             fit.height == dh && sourceWidth == dw && sourceHeight == dh &&
                             r->width == dw && r->height == dh;
  if (r->pixels && pixelForPixel && s->software && putOnWindow(*s, *r)) {
    windowPuts_.count.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  if (!s->ctx && !begin(*s, ctx_)) {
    qWarning("GPU: a screen's OpenGL context could not be made; it shows nothing");
    s->failed = true;
    return false;
  }
  if (!s->ctx->makeCurrent(s->window)) return false;
  QOpenGLFunctions_3_3_Core* gl = s->gl;
  if (r->copied) gl->glWaitSync(r->copied, 0, GL_TIMEOUT_IGNORED);

  const GLuint screenFbo = s->ctx->defaultFramebufferObject();
  gl->glDisable(GL_BLEND);
  gl->glDisable(GL_SCISSOR_TEST);
  // A CPU picture shown pixel for pixel on a software renderer is stored
  // upside down, to be flipped back by the blit.
  const bool upsideDown = r->pixels && pixelForPixel && s->software;
  if (r->pixels) {
    gl->glBindTexture(GL_TEXTURE_2D, r->tex);
    if (upsideDown) {
      s->flipped.resize(std::size_t(r->width) * std::size_t(r->height) * 4);
      toBgraUpsideDown(reinterpret_cast<const std::uint8_t*>(r->pixels->constData()), r->stride,
                       r->width, r->height, s->flipped.data());
      gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, r->width, r->height, GL_BGRA, GL_UNSIGNED_BYTE,
                          s->flipped.data());
    } else {
      gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, r->stride / 4);
      gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, r->width, r->height, GL_RGBA, GL_UNSIGNED_BYTE,
                          r->pixels->constData());
      gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
  }
  if (pixelForPixel) {
    // Shown pixel for pixel over the whole screen: copied as it stands, with
    // nothing to clear around it and no filter to run.
    if (!s->readFbo) gl->glGenFramebuffers(1, &s->readFbo);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, s->readFbo);
    gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r->tex, 0);
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, screenFbo);
    if (upsideDown)
      gl->glBlitFramebuffer(0, dh, dw, 0, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else
      gl->glBlitFramebuffer(0, 0, dw, dh, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  } else {
    gl->glBindFramebuffer(GL_FRAMEBUFFER, screenFbo);
    gl->glViewport(0, 0, dw, dh);
    // The bars are the picture's black, mapped as the picture is.
    const float black = static_cast<float>(std::clamp(barLevel, 0, 255)) / 255;
    const float bar = limited ? (16.0f + black * 219.0f) / 255 : black;
    gl->glClearColor(bar, bar, bar, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glViewport(fit.x, fit.y, fit.width, fit.height);
    gl->glUseProgram(s->program);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, r->tex);
    gl->glUniform1i(s->picture, 0);
    gl->glUniform2f(s->texel, fit.texel[0], fit.texel[1]);
    gl->glUniform2f(s->taps, static_cast<float>(fit.taps[0]), static_cast<float>(fit.taps[1]));
    gl->glUniform1f(s->limited, limited ? 1.0f : 0.0f);
    gl->glBindVertexArray(s->vao);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl->glBindVertexArray(0);
  }
  if (r->read) gl->glDeleteSync(r->read);
  r->read = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  s->ctx->swapBuffers(s->window);
  return true;
}

}  // namespace brv
