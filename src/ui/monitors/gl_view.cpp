/*
 * Draws a compositor view in a widget, in two steps at different times. On engine frames, onFrame
 * asks for a copy one frame ahead of a due repaint and schedules a paint if something visible
 * changed; paintGL then fetches the newest copy and draws it, with the overlay on top. The picture
 * is either a shared texture or, on a device that shares none, pixels read back and uploaded. What
 * a paint drew is remembered in paintedCopy_ and readBack_, against which the next due frame
 * compares.
 */
#include "ui/monitors/gl_view.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "ui/monitors/on_screen.h"
#include "ui/monitors/output_size.h"
#include "ui/monitors/overlay_signature.h"

namespace brv {

namespace {

// The corner position, 0 to 1, doubles as the texture coordinate. u_rect holds x, y, width and
// height in clip space; a negative width or height flips the picture.
const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform vec4 u_rect;
out vec2 v_uv;
void main() {
  v_uv = a_pos;
  gl_Position = vec4(u_rect.x + a_pos.x * u_rect.z, u_rect.y + a_pos.y * u_rect.w, 0.0, 1.0);
}
)";

// The fragment stages, one source built three ways so that no branch runs
// per pixel: the picture, premultiplied, over black (PICTURE) or over a
// checkerboard with cells of u_cell in texture coordinates (CHECKERBOARD),
// opaque either way; the overlay passes its colour through for a
// premultiplied blend (OVERLAY).
const char* const kFragment = R"(
in vec2 v_uv;
uniform sampler2D u_tex;
uniform vec2 u_cell;
out vec4 fragColor;
void main() {
  vec4 c = texture(u_tex, v_uv);
#if defined(OVERLAY)
  fragColor = c;
#elif defined(CHECKERBOARD)
  vec2 q = floor(v_uv / u_cell);
  vec3 background = mod(q.x + q.y, 2.0) < 1.0 ? vec3(0.227, 0.239, 0.259)
                                              : vec3(0.173, 0.184, 0.200);
  fragColor = vec4(c.rgb + background * (1.0 - c.a), 1.0);
#else
  fragColor = vec4(c.rgb, 1.0);
#endif
}
)";

// A device without OpenGL textures to share (the Vulkan back end).
bool readBackOnly() { return qgetenv("BRV_RHI").contains("vulkan"); }

// The size a picture read back for `rect` has: even, at least 2 x 2.
QSize readBackPixels(const QRect& rect, qreal dpr) {
  // Clearing the lowest bit rounds down to even, 101 to 100. The maximum comes first, so an empty
  // rectangle still gives 2.
  return {std::max(2, int(std::lround(dpr * rect.width()))) & ~1,
          std::max(2, int(std::lround(dpr * rect.height()))) & ~1};
}

// Leaves the texture bound, which the uploads in paintGL rely on. The filters must be set because
// OpenGL's default minifying filter expects mipmaps, and these uploads have none.
void setSampling(QOpenGLExtraFunctions& f, GLuint texture, GLint filter = GL_LINEAR) {
  f.glBindTexture(GL_TEXTURE_2D, texture);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

// For a 1920 x 1080 output, a 400 x 400 widget gives e = 225 and the rectangle (0, 87, 400, 225);
// a 400 x 180 widget is too low for that and gives (40, 0, 320, 180).
QRect videoRectFor(int W, int H, int outputWidth, int outputHeight, bool letterbox) {
  if (!letterbox) return {0, 0, W, H};
  const double aspect = double(outputWidth) / (outputHeight < 2 ? 1 : outputHeight);
  const int e = int(std::lround(W / aspect));
  const int h = std::min(H, e);
  const int w = H < e ? int(std::lround(aspect * H)) : W;
  return {(W - w) / 2, (H - h) / 2, w, h};
}

// At 60 fps an input thumbnail with interval 2 and no preview skip gets max(2, 4, 1) = 4, and 12
// while the encoder is behind. The result is at least 1 because onFrame divides by it.
int repaintDivisor(int interval, bool inputView, double fps, int previewSkip, bool encoderBehind) {
  int d = interval;
  if (inputView && interval >= 2) d = std::max({interval, int(std::lround(fps / 15.0)), previewSkip + 1});
  if (encoderBehind) d = std::max(d, int(std::lround(fps / 5.0)));
  return std::max(1, d);
}

bool plannedOnDemand(const ViewKind& kind) { return kind.kind == ViewKind::kMultiView; }

// The new entry's filter of 0 equals neither GL_NEAREST nor GL_LINEAR, so the setFilter that
// follows reports a change and the sampling gets set. Emptying the cache costs no more than
// setting the sampling again for handles that come back.
bool AdoptedTextures::adopt(std::uint64_t handle, QSize size) {
  const auto it = entries_.find(handle);
  if (it != entries_.end() && it->second.size == size) return false;
  if (entries_.size() >= kMax) entries_.clear();
  entries_[handle] = Entry{size, 0};
  return true;
}

// An unknown handle gives false, so adopt has to come first.
bool AdoptedTextures::setFilter(std::uint64_t handle, int filter) {
  const auto it = entries_.find(handle);
  if (it == entries_.end() || it->second.filter == filter) return false;
  it->second.filter = filter;
  return true;
}

// One variant of the view's shaders with its uniform locations, built the
// first time it is used (most views never show a checkerboard).
class ViewProgram {
 public:
  explicit ViewProgram(const char* variant) : variant_(variant) {}

  // Binds the program; false, with one warning, when it does not build.
  bool use() {
    if (!tried_) {
      // Marked before building, so a shader that fails is not compiled again on each paint.
      tried_ = true;
      ok_ = build();
      if (!ok_)
        qWarning("Monitor view: shaders not built: %s", qPrintable(program_.log()));
    }
    if (ok_) program_.bind();
    return ok_;
  }
  int rect() const { return rect_; }
  int cell() const { return cell_; }

 private:
  bool build() {
    // GLSL wants #version ahead of everything else, so the define that picks the variant goes
    // between it and the shared source.
    const QByteArray fragment =
        QByteArray("#version 330 core\n#define ") + variant_ + "\n" + kFragment;
    if (!program_.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex) ||
        !program_.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program_.link())
      return false;
    // A variant that does not use a uniform gets location -1, which OpenGL ignores when it is set.
    rect_ = program_.uniformLocation("u_rect");
    cell_ = program_.uniformLocation("u_cell");
    program_.bind();
    program_.setUniformValue("u_tex", 0);
    return true;
  }

  const char* variant_;
  QOpenGLShaderProgram program_;
  int rect_ = -1;
  int cell_ = -1;
  bool tried_ = false;
  bool ok_ = false;
};

// The objects that belong to the widget's OpenGL context. overlayBytes and overlaySize describe
// what overlayTexture holds now; the initial size of -1 matches no real target, so the first
// overlay gets drawn.
struct GLView::Gl {
  ViewProgram picture{"PICTURE"}, checkerboard{"CHECKERBOARD"}, overlay{"OVERLAY"};
  QOpenGLVertexArrayObject vao;
  QOpenGLBuffer vertices{QOpenGLBuffer::VertexBuffer};
  GLuint overlayTexture = 0;
  QSize overlayTextureSize;
  QByteArray overlayBytes;
  QSize overlaySize{-1, -1};
  bool overlayVisible = false;
  GLuint readBackTexture = 0;
};

GLView::GLView(Engine& engine, const ViewKind& kind, int interval, QWidget* parent)
    : QOpenGLWidget(parent), engine_(engine), kind_(kind), interval_(std::max(1, interval)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&engine_, &Engine::frameRendered, this, &GLView::onFrame);
}

// The OpenGL objects can be deleted only with the widget's context current, hence makeCurrent
// before releaseGl. The capture id must be built as in readBack, or the compositor would keep that
// capture.
GLView::~GLView() {
  if (interestHeld_) engine_.removeViewInterest(kind_);
  if (Compositor* c = monitorCompositor(); c && readBackOnly())
    c->releaseCapture("view:" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  makeCurrent();
  releaseGl();
  doneCurrent();
}

void GLView::setKind(const ViewKind& kind) {
  if (kind == kind_) return;
  // The interest is given back under the old kind, before kind_ changes, so that adds and removes
  // pair up. A hidden view takes its new interest in showEvent.
  if (interestHeld_) {
    engine_.removeViewInterest(kind_);
    interestHeld_ = false;
  }
  kind_ = kind;
  // The picture of the other view is not shown for this one.
  readBack_ = QImage();
  if (isVisible()) {
    if (plannedOnDemand(kind_)) {
      engine_.addViewInterest(kind_);
      interestHeld_ = true;
    }
    requestCopy();
  }
  update();
}

// The request, the check for a new picture and the paint all use this size, so they ask for the
// same copy.
QSize GLView::picturePixels() const {
  const qreal dpr = devicePixelRatioF();
  const QRect R = videoRect();
  return {int(std::lround(dpr * R.width())), int(std::lround(dpr * R.height()))};
}

void GLView::requestCopy() {
  if (readBackOnly()) return;  // its read-back draws what it reads
  if (const DisplayRequest& request = monitorDisplayRequest()) {
    const QSize pixels = picturePixels();
    request(kind_, pixels.width(), pixels.height());
  }
}

QRect GLView::videoRect() const {
  const QSize out = monitorOutputSize();
  return videoRectFor(width(), height(), out.width(), out.height(), letterbox);
}

void GLView::onFrame() {
  // Out of sight (a card scrolled out of the list) the view asks for no
  // copy and no paint.
  if (!showsOnScreen(*this)) return;
  // Runs before the checks below because the host may change the letterbox, mirror or colours
  // here.
  if (beforePaint) beforePaint(*this);
  const int d = repaintDivisor(interval_, kind_.kind == ViewKind::kInput, engine_.fps(),
                               Store::get().settings.performance.previewSkip,
                               Store::get().production.outputStatus.encoderBehind);
  // With a divisor of 4 the copy is asked for on frames 3 and 7 and painted on 4 and 8; with 1
  // both happen on each frame.
  ++frameCounter_;
  // The next frame's copy is asked for now when the view repaints on it.
  if ((frameCounter_ + 1) % d == 0) requestCopy();
  if (frameCounter_ % d != 0) return;
  // Painted again only when what it shows changed.
  if (!repaintCheck_.due(newPicture(), overlay, size(), videoRect(), look())) return;
  if (syncRepaint) {
    repaint();
    // The immediate repaint switches the OpenGL context in the middle of the engine's signal, so
    // the engine's own is made current again before returning.
    engine_.makeCurrent();
  } else {
    update();
  }
}

ViewLook GLView::look() const { return ViewLook{letterbox, mirror, clearColour, checkerboard}; }

// On the read-back path this also stores the new image, which paintGL then uploads. A failed
// capture leaves the last image in place.
bool GLView::newPicture() {
  if (readBackOnly()) {
    QImage image = readBack(videoRect(), devicePixelRatioF());
    // The comparison is by pixels, so an unchanged picture brings no paint.
    if (image.isNull() || image == readBack_) return false;
    readBack_ = std::move(image);
    return true;
  }
  const DisplaySource& source = monitorDisplaySource();
  if (!source) return false;
  // No copy finished (yet, or at this size) is nothing new to show.
  const QSize pixels = picturePixels();
  const DisplayTexture shown = source(kind_, pixels.width(), pixels.height());
  return shown.valid && shown.texture && shown != paintedCopy_;
}

void GLView::showEvent(QShowEvent* event) {
  QOpenGLWidget::showEvent(event);
  // interestHeld_ keeps repeated show events from adding a second interest that hideEvent would
  // not take back.
  if (!interestHeld_ && plannedOnDemand(kind_)) {
    engine_.addViewInterest(kind_);
    interestHeld_ = true;
  }
  requestCopy();
}

void GLView::hideEvent(QHideEvent* event) {
  QOpenGLWidget::hideEvent(event);
  if (interestHeld_) {
    engine_.removeViewInterest(kind_);
    interestHeld_ = false;
  }
}

void GLView::mousePressEvent(QMouseEvent* event) {
  pressPos_ = event->position().toPoint();
  Q_EMIT pressed(event);
  if (event->button() == Qt::RightButton) Q_EMIT rightClicked(event);
}

void GLView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint d = event->position().toPoint() - pressPos_;
  // The horizontal and vertical distances are added: a move of 3 and 2 pixels still counts as a
  // click, 4 and 2 does not.
  if (std::abs(d.x()) + std::abs(d.y()) <= 5) Q_EMIT clicked(event);
}

void GLView::mouseDoubleClickEvent(QMouseEvent* event) { Q_EMIT doubleClicked(event); }

void GLView::initializeGL() {
  // Qt calls this again when the widget gets a new context, so the earlier set of objects is
  // dropped first.
  releaseGl();
  gl_ = std::make_unique<Gl>();
  Gl& g = *gl_;
  g.vao.create();
  g.vao.bind();
  // The order of a triangle strip: bottom left, bottom right, top left, top right. The stride of 8
  // below is two floats.
  const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  g.vertices.create();
  g.vertices.bind();
  g.vertices.allocate(corners, sizeof corners);
  QOpenGLExtraFunctions* f = context()->extraFunctions();
  f->glEnableVertexAttribArray(0);
  f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  g.vao.release();
  adopted_.clear();
}

// Needs a current context. The compositor's textures are only forgotten here, not deleted: the
// view merely samples them.
void GLView::releaseGl() {
  if (!gl_) return;
  if (context()) {
    QOpenGLExtraFunctions* f = context()->extraFunctions();
    if (gl_->overlayTexture) f->glDeleteTextures(1, &gl_->overlayTexture);
    if (gl_->readBackTexture) f->glDeleteTextures(1, &gl_->readBackTexture);
  }
  gl_.reset();
  adopted_.clear();
}

// Gives a null image when there is no compositor, the capture fails or it delivers fewer than w *
// h * 4 bytes.
QImage GLView::readBack(const QRect& rect, qreal dpr) {
  Compositor* c = monitorCompositor();
  if (!c) return {};
  Compositor::Bytes bytes;
  int age = 0;
  const QSize pixels = readBackPixels(rect, dpr);
  const int w = pixels.width(), h = pixels.height();
  const std::string id = "view:" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
  if (!c->capture(id, kind_, w, h, CaptureFormat::Rgba, bytes, &age) ||
      bytes.size() < std::size_t(w) * h * 4)
    return {};
  // The QImage only wraps the local byte buffer; copy() gives it pixels of its own that outlive
  // this call.
  return QImage(bytes.data(), w, h, w * 4, QImage::Format_RGBA8888_Premultiplied).copy();
}

void GLView::paintGL() {
  if (beforePaint) beforePaint(*this);
  QOpenGLExtraFunctions* f = context()->extraFunctions();
  f->glClearColor(clearColour.redF(), clearColour.greenF(), clearColour.blueF(), 1.0f);
  f->glClear(GL_COLOR_BUFFER_BIT);
  if (!gl_) return;
  Gl& g = *gl_;
  const qreal dpr = devicePixelRatioF();
  const QSize target(std::lround(width() * dpr), std::lround(height() * dpr));
  const QRect R = videoRect();
  const double W = std::max(1, width()), H = std::max(1, height());

  // The picture: the compositor's copy, or a read-back of it (taken on the
  // due frame; read here on a first paint or one at a new size).
  GLuint picture = 0;
  bool topFirst = false;
  // Cleared first, so that after a paint without a picture the next finished copy counts as new.
  paintedCopy_ = {};
  repaintCheck_.painted(look());
  if (readBackOnly()) {
    const QSize pixels = readBackPixels(R, dpr);
    // If this read fails too, the sizes still differ and the paint shows just the clear colour and
    // the overlay.
    if (readBack_.size() != pixels) readBack_ = readBack(R, dpr);
    if (readBack_.size() == pixels) {
      const QImage& image = readBack_;
      if (!g.readBackTexture) f->glGenTextures(1, &g.readBackTexture);
      setSampling(*f, g.readBackTexture);
      f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, image.constBits());
      picture = g.readBackTexture;
      // QImage rows start at the top while OpenGL puts the first row at the bottom, so the quad is
      // flipped below.
      topFirst = true;
    }
  } else if (const DisplaySource& source = monitorDisplaySource()) {
    const QSize pixels = picturePixels();
    const DisplayTexture shown = source(kind_, pixels.width(), pixels.height());
    if (shown.valid && shown.texture) {
      paintedCopy_ = shown;
      picture = GLuint(shown.texture);
      // A copy made at the picture's pixel size maps texel to pixel: the
      // nearest texel is what linear filtering would give, at less cost.
      const QSize size(shown.width, shown.height);
      // A fractional device pixel ratio such as 1.25 keeps linear filtering, even when the sizes
      // match.
      const GLint filter = size == pixels && dpr == std::round(dpr) ? GL_NEAREST : GL_LINEAR;
      adopted_.adopt(shown.texture, size);
      if (adopted_.setFilter(shown.texture, filter)) setSampling(*f, picture, filter);
    }
  }

  g.vao.bind();
  f->glActiveTexture(GL_TEXTURE0);
  if (picture) {
    float x = float(2.0 * R.left() / W - 1.0), w = float(2.0 * R.width() / W);
    // Mirroring starts at the right edge and runs back: x = -0.8, w = 1.6 becomes x = 0.8, w =
    // -1.6.
    if (mirror) {
      x += w;
      w = -w;
    }
    // Clip space points up, so y is the lower edge. QRect::bottom() is top + height - 1, hence the
    // + 1.
    float y = float(1.0 - 2.0 * (R.bottom() + 1) / H), h = float(2.0 * R.height() / H);
    if (topFirst) {
      y += h;
      h = -h;
    }
    ViewProgram& p = checkerboard ? g.checkerboard : g.picture;
    if (p.use()) {
      f->glUniform4f(p.rect(), x, y, w, h);
      if (checkerboard)
        f->glUniform2f(p.cell(), 8.0f / std::max(R.width(), 1), 8.0f / std::max(R.height(), 1));
      f->glBindTexture(GL_TEXTURE_2D, picture);
      f->glDisable(GL_BLEND);
      f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
  }

  if (overlay) {
    // The overlay is drawn into its texture only when what it paints
    // changed; a record of its calls (without pixels) tells.
    OverlaySignature recorded(QSize(std::max(1, width()), std::max(1, height())));
    {
      // The overlay callback runs on the recorder first and a second time on the image if the
      // record differs, so it must paint the same both times. The inner scope ends the painter
      // before the bytes are read.
      QPainter painter(&recorded);
      overlay(painter, R);
    }
    const QByteArray& bytes = recorded.bytes();
    if (recorded.drew()) {
      // The target size is compared as well, because a new pixel ratio changes it while the
      // recorded calls may stay the same.
      if (bytes != g.overlayBytes || target != g.overlaySize) {
        QImage image(target, QImage::Format_RGBA8888_Premultiplied);
        // Lets the overlay paint in widget coordinates at full pixel resolution.
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
          QPainter painter(&image);
          painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
          overlay(painter, R);
        }
        // Drawn over the whole target at its pixel size: texel for pixel.
        if (!g.overlayTexture) f->glGenTextures(1, &g.overlayTexture);
        setSampling(*f, g.overlayTexture, GL_NEAREST);
        // Texture storage is allocated anew only for another size; otherwise the pixels are
        // overwritten in place.
        if (g.overlayTextureSize != target) {
          f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, target.width(), target.height(), 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, image.constBits());
          g.overlayTextureSize = target;
        } else {
          f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, target.width(), target.height(), GL_RGBA,
                             GL_UNSIGNED_BYTE, image.constBits());
        }
        g.overlayBytes = bytes;
        g.overlaySize = target;
      }
      g.overlayVisible = true;
    } else {
      // Texture and record stay, so the same overlay can come back without a new upload.
      g.overlayVisible = false;
    }
    if (g.overlayVisible && g.overlayTexture && g.overlay.use()) {
      // Covers the whole widget, with a negative height because the image's first row is its top.
      f->glUniform4f(g.overlay.rect(), -1.0f, 1.0f, 2.0f, -2.0f);
      f->glBindTexture(GL_TEXTURE_2D, g.overlayTexture);
      f->glEnable(GL_BLEND);
      // The overlay's colours are already multiplied by alpha, so the source factor is one; using
      // alpha again would darken soft edges.
      f->glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      f->glDisable(GL_BLEND);
    }
  }
  // Unbinds what this paint bound, so later drawing in this context does not pick it up.
  g.vao.release();
  f->glUseProgram(0);
  f->glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace brv
