#include "ui/monitors/gl_view.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QPainter>
#include <QPicture>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "ui/monitors/output_size.h"

namespace brv {

namespace {

const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform vec4 u_rect;
out vec2 v_uv;
void main() {
  v_uv = a_pos;
  gl_Position = vec4(u_rect.x + a_pos.x * u_rect.z, u_rect.y + a_pos.y * u_rect.w, 0.0, 1.0);
}
)";

// The picture, premultiplied, over black or a checkerboard and opaque; the
// overlay passes its colour through for a premultiplied blend.
const char* const kFragment = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_tex;
uniform vec2 u_cell;
uniform int u_overlay;
out vec4 fragColor;
void main() {
  vec4 c = texture(u_tex, v_uv);
  if (u_overlay == 1) {
    fragColor = c;
    return;
  }
  vec3 background = vec3(0.0);
  if (u_cell.x > 0.0) {
    vec2 q = floor(v_uv / u_cell);
    background = mod(q.x + q.y, 2.0) < 1.0 ? vec3(0.227, 0.239, 0.259)
                                           : vec3(0.173, 0.184, 0.200);
  }
  fragColor = vec4(c.rgb + background * (1.0 - c.a), 1.0);
}
)";

// A device without OpenGL textures to share (the Vulkan back end).
bool readBackOnly() { return qgetenv("BRV_RHI").contains("vulkan"); }

void setSampling(QOpenGLExtraFunctions& f, GLuint texture) {
  f.glBindTexture(GL_TEXTURE_2D, texture);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

QRect videoRectFor(int W, int H, int outputWidth, int outputHeight, bool letterbox) {
  if (!letterbox) return {0, 0, W, H};
  const double aspect = double(outputWidth) / (outputHeight < 2 ? 1 : outputHeight);
  const int e = int(std::lround(W / aspect));
  const int h = std::min(H, e);
  const int w = H < e ? int(std::lround(aspect * H)) : W;
  return {(W - w) / 2, (H - h) / 2, w, h};
}

int repaintDivisor(int interval, bool inputView, double fps, int previewSkip) {
  if (!inputView || interval < 2) return interval;
  return std::max({interval, int(std::lround(fps / 15.0)), previewSkip + 1});
}

bool AdoptedTextures::adopt(std::uint64_t handle, QSize size) {
  const auto it = entries_.find(handle);
  if (it != entries_.end() && it->second == size) return false;
  if (entries_.size() >= kMax) entries_.clear();
  entries_[handle] = size;
  return true;
}

struct GLView::Gl {
  QOpenGLShaderProgram program;
  QOpenGLVertexArrayObject vao;
  QOpenGLBuffer vertices{QOpenGLBuffer::VertexBuffer};
  GLuint overlayTexture = 0;
  QSize overlayTextureSize;
  QByteArray overlayBytes;
  QSize overlaySize{-1, -1};
  bool overlayVisible = false;
  GLuint readBackTexture = 0;
};

GLView::GLView(const ViewKind& kind, int interval, QWidget* parent)
    : QOpenGLWidget(parent), kind_(kind), interval_(std::max(1, interval)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&Engine::get(), &Engine::frameRendered, this, &GLView::onFrame);
}

GLView::~GLView() {
  if (interestHeld_) Engine::get().removeViewInterest(kind_);
  if (Compositor* c = monitorCompositor(); c && readBackOnly())
    c->releaseCapture("view:" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  makeCurrent();
  releaseGl();
  doneCurrent();
}

void GLView::setKind(const ViewKind& kind) {
  if (kind == kind_) return;
  if (interestHeld_) {
    Engine::get().removeViewInterest(kind_);
    Engine::get().addViewInterest(kind);
  }
  kind_ = kind;
  update();
}

QRect GLView::videoRect() const {
  const QSize out = monitorOutputSize();
  return videoRectFor(width(), height(), out.width(), out.height(), letterbox);
}

void GLView::onFrame() {
  if (!isVisible()) return;
  const int d = repaintDivisor(interval_, kind_.kind == ViewKind::kInput, Engine::get().fps(),
                               Store::get().settings.performance.previewSkip);
  if (++frameCounter_ % d != 0) return;
  if (syncRepaint) {
    repaint();
    Engine::get().makeCurrent();
  } else {
    update();
  }
}

void GLView::showEvent(QShowEvent* event) {
  QOpenGLWidget::showEvent(event);
  if (!interestHeld_) {
    Engine::get().addViewInterest(kind_);
    interestHeld_ = true;
  }
}

void GLView::hideEvent(QHideEvent* event) {
  QOpenGLWidget::hideEvent(event);
  if (interestHeld_) {
    Engine::get().removeViewInterest(kind_);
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
  if (std::abs(d.x()) + std::abs(d.y()) <= 5) Q_EMIT clicked(event);
}

void GLView::mouseDoubleClickEvent(QMouseEvent* event) { Q_EMIT doubleClicked(event); }

void GLView::initializeGL() {
  releaseGl();
  gl_ = std::make_unique<Gl>();
  Gl& g = *gl_;
  if (!g.program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex) ||
      !g.program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragment) ||
      !g.program.link()) {
    qWarning("Monitor view: shaders not built: %s", qPrintable(g.program.log()));
    gl_.reset();
    return;
  }
  g.vao.create();
  g.vao.bind();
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

QImage GLView::readBack(const QRect& rect, qreal dpr) {
  Compositor* c = monitorCompositor();
  if (!c) return {};
  Compositor::Bytes bytes;
  int age = 0;
  const int w = std::max(2, int(std::lround(dpr * rect.width()))) & ~1;
  const int h = std::max(2, int(std::lround(dpr * rect.height()))) & ~1;
  const std::string id = "view:" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
  if (!c->capture(id, kind_, w, h, CaptureFormat::Rgba, bytes, &age) ||
      bytes.size() < std::size_t(w) * h * 4)
    return {};
  return QImage(bytes.data(), w, h, w * 4, QImage::Format_RGBA8888_Premultiplied).copy();
}

void GLView::paintGL() {
  QOpenGLExtraFunctions* f = context()->extraFunctions();
  f->glClearColor(clearColour.redF(), clearColour.greenF(), clearColour.blueF(), 1.0f);
  f->glClear(GL_COLOR_BUFFER_BIT);
  if (!gl_) return;
  Gl& g = *gl_;
  const qreal dpr = devicePixelRatioF();
  const QSize target(std::lround(width() * dpr), std::lround(height() * dpr));
  const QRect R = videoRect();
  const double W = std::max(1, width()), H = std::max(1, height());

  // The picture: the compositor's copy, or a read-back of it.
  GLuint picture = 0;
  bool topFirst = false;
  if (readBackOnly()) {
    const QImage image = readBack(R, dpr);
    if (!image.isNull()) {
      if (!g.readBackTexture) f->glGenTextures(1, &g.readBackTexture);
      setSampling(*f, g.readBackTexture);
      f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, image.constBits());
      picture = g.readBackTexture;
      topFirst = true;
    }
  } else if (const DisplaySource& source = monitorDisplaySource()) {
    const DisplayTexture shown =
        source(kind_, int(std::lround(dpr * R.width())), int(std::lround(dpr * R.height())));
    if (shown.valid && shown.texture) {
      picture = GLuint(shown.texture);
      if (adopted_.adopt(shown.texture, QSize(shown.width, shown.height)))
        setSampling(*f, picture);
    }
  }

  g.program.bind();
  g.vao.bind();
  g.program.setUniformValue("u_tex", 0);
  f->glActiveTexture(GL_TEXTURE0);
  if (picture) {
    float x = float(2.0 * R.left() / W - 1.0), w = float(2.0 * R.width() / W);
    if (mirror) {
      x += w;
      w = -w;
    }
    float y = float(1.0 - 2.0 * (R.bottom() + 1) / H), h = float(2.0 * R.height() / H);
    if (topFirst) {
      y += h;
      h = -h;
    }
    g.program.setUniformValue("u_rect", x, y, w, h);
    g.program.setUniformValue("u_cell", checkerboard ? 8.0f / std::max(R.width(), 1) : 0.0f,
                              checkerboard ? 8.0f / std::max(R.height(), 1) : 0.0f);
    g.program.setUniformValue("u_overlay", 0);
    f->glBindTexture(GL_TEXTURE_2D, picture);
    f->glDisable(GL_BLEND);
    f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

  if (overlay) {
    QPicture recorded;
    {
      QPainter painter(&recorded);
      overlay(painter, R);
    }
    const QByteArray bytes(recorded.data(), int(recorded.size()));
    if (!recorded.isNull() && !recorded.boundingRect().isEmpty()) {
      if (bytes != g.overlayBytes || target != g.overlaySize) {
        QImage image(target, QImage::Format_RGBA8888_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
          QPainter painter(&image);
          painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
          recorded.play(&painter);
        }
        if (!g.overlayTexture) f->glGenTextures(1, &g.overlayTexture);
        setSampling(*f, g.overlayTexture);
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
      g.overlayVisible = false;
    }
    if (g.overlayVisible && g.overlayTexture) {
      g.program.setUniformValue("u_rect", -1.0f, 1.0f, 2.0f, -2.0f);
      g.program.setUniformValue("u_cell", 0.0f, 0.0f);
      g.program.setUniformValue("u_overlay", 1);
      f->glBindTexture(GL_TEXTURE_2D, g.overlayTexture);
      f->glEnable(GL_BLEND);
      f->glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      f->glDisable(GL_BLEND);
    }
  }
  g.vao.release();
  g.program.release();
  f->glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace brv
