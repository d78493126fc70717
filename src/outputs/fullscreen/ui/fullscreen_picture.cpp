/*
 * Shows a GLView inside a fullscreen window, as a native child window that covers it. The factory
 * hands out a GlPicture, whose constructor wires the view to its host: Escape or a double click
 * closes the window and a single click is passed on for selection. Later view and size changes are
 * forwarded to the GLView, which lives exactly as long as the picture.
 */
#include "outputs/fullscreen/ui/fullscreen_picture.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <algorithm>

#include "ui/monitors/gl_view.h"

namespace brv {

namespace {

// Escape on the view closes the fullscreen window, as it does on the window.
class EscapeCloses : public QObject {
 public:
  EscapeCloses(FullscreenWindow& host, QObject* parent) : QObject(parent), host_(&host) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The QPointer turns null once the window is destroyed, so a late Escape falls through to the
    // default handling.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && host_) {
      host_->close();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<FullscreenWindow> host_;
};

// The bars around the picture are the output's black.
QColor barColour(const ViewKind& view) {
  // Levels outside 0 to 255 would give an invalid QColor: 300 becomes 255 and -5 becomes 0.
  const int level = std::clamp(view.black, 0, 255);
  return QColor(level, level, level);
}

class GlPicture : public FullscreenPicture {
 public:
  GlPicture(Engine& engine, FullscreenWindow& host)
      : view_(new GLView(engine, host.view(), 1, nullptr)) {
    view_->syncRepaint = true;
    view_->clearColour = barColour(host.view());
    view_->setWindowFlags(Qt::FramelessWindowHint);
    view_->setProperty("brvShortcuts", true);
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->installEventFilter(new EscapeCloses(host, view_));
    FullscreenWindow* window = &host;
    // The host as context object ends the connection with the window, so the captured pointer is
    // not used after it.
    QObject::connect(view_, &GLView::doubleClicked, &host, [window](QMouseEvent*) { window->close(); });
    QObject::connect(view_, &GLView::clicked, &host,
                     [window](QMouseEvent* event) { window->clickSelect(event->position()); });
    // The view's own native window becomes a child of the fullscreen window.
    view_->winId();
    // windowHandle() is null until winId() has made the native window, so the order matters.
    view_->windowHandle()->setParent(&host);
    view_->setGeometry(0, 0, std::max(1, host.width()), std::max(1, host.height()));
    view_->show();
    view_->setFocus();
  }
  ~GlPicture() override { delete view_; }

  void setKind(const ViewKind& view) override {
    view_->clearColour = barColour(view);
    view_->setKind(view);
  }
  void resize(int width, int height) override { view_->setGeometry(0, 0, std::max(1, width), std::max(1, height)); }

 private:
  GLView* view_;
};

}  // namespace

std::unique_ptr<FullscreenPicture> makeFullscreenPicture(Engine& engine, FullscreenWindow& host) {
  return std::make_unique<GlPicture>(engine, host);
}

}  // namespace brv
