/*
 * Shows one view in a window of its own and turns keys and clicks into closing or a multiview
 * selection. The picture comes from a compositor screen or, failing that, from the fallback
 * picture; attachScreen settles which at the first expose, and at most one of the two is in use.
 * Later changes of view, range or size are forwarded to whichever exists. The window reports
 * interest in its view through the outputs' hooks and withdraws it on destruction.
 */
#include "outputs/fullscreen/fullscreen_window.h"

#include <QCursor>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>

#include "engine/screen_service.h"
#include "outputs/manager/outputs.h"

namespace brv {

FullscreenFallback& fullscreenFallback() {
  static FullscreenFallback fallback;
  return fallback;
}

FullscreenWindow::FullscreenWindow(int index, const ViewKind& view, bool limited)
    : index_(index), view_(view), limited_(limited) {
  setTitle(QStringLiteral("Brivane Fullscreen Output %1").arg(index + 1));
  // The present thread draws into this window through its own context.
  setSurfaceType(QSurface::OpenGLSurface);
  // Keyboard shortcuts work on the fullscreen outputs too.
  setProperty("brvShortcuts", true);
}

// The picture was made with this window as its host, so it goes first, while the window is still
// whole.
FullscreenWindow::~FullscreenWindow() {
  picture_.reset();
  auto& hooks = Outputs::get().hooks;
  if (interest_ && hooks.viewInterest) hooks.viewInterest(view_, false);
  if (screenId_ != 0 && screenService().close) screenService().close(screenId_);
}

bool FullscreenWindow::isClick(QPoint press, QPoint release) { return (release - press).manhattanLength() <= 5; }

// Runs at every expose; the checks on interest_, screenId_ and picture_ make repeats do no more
// than pass on the size.
void FullscreenWindow::attachScreen() {
  auto& hooks = Outputs::get().hooks;
  if (!interest_ && hooks.viewInterest) {
    hooks.viewInterest(view_, true);
    interest_ = true;
  }
  const auto& s = screenService();
  const bool screens = s.supported && s.supported() && s.open;
  if (screenId_ == 0 && !picture_ && screens) screenId_ = s.open(this, view_, limited_);
  // Reached also when opening a screen returned 0, not just when screens are unsupported.
  if (screenId_ == 0 && !picture_ && fullscreenFallback()) {
    picture_ = fullscreenFallback()(*this);
    qInfo("Fullscreen %d: shown in a monitor view (the drawing layer presents into no window)", index_ + 1);
  }
  resizeScreen();
}

void FullscreenWindow::resizeScreen() {
  if (picture_) picture_->resize(width(), height());
  if (screenId_ != 0 && screenService().resize) screenService().resize(screenId_, width(), height(), devicePixelRatio());
}

bool FullscreenWindow::event(QEvent* event) {
  // Deletion waits for the event loop, because this object is still handling the close event.
  if (event->type() == QEvent::Close) deleteLater();
  return QWindow::event(event);
}

void FullscreenWindow::exposeEvent(QExposeEvent*) {
  if (isExposed()) attachScreen();
}

void FullscreenWindow::resizeEvent(QResizeEvent*) { resizeScreen(); }

void FullscreenWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWindow::keyPressEvent(event);
}

void FullscreenWindow::mousePressEvent(QMouseEvent* event) { pressPos_ = event->position().toPoint(); }

void FullscreenWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isClick(pressPos_, event->position().toPoint()))
    clickSelect(event->position());
}

void FullscreenWindow::mouseDoubleClickEvent(QMouseEvent*) { close(); }

void FullscreenWindow::setKind(const ViewKind& view) {
  if (view == view_) return;
  auto& hooks = Outputs::get().hooks;
  // The old view is released under its old value before view_ changes, so that each registration
  // is matched by one release.
  if (interest_ && hooks.viewInterest) {
    hooks.viewInterest(view_, false);
    hooks.viewInterest(view, true);
  }
  view_ = view;
  if (picture_) picture_->setKind(view_);
  if (screenId_ != 0 && screenService().set) screenService().set(screenId_, view_, limited_);
}

void FullscreenWindow::setLimited(bool on) {
  if (on == limited_) return;
  limited_ = on;
  if (screenId_ != 0 && screenService().set) screenService().set(screenId_, view_, limited_);
}

void FullscreenWindow::setHideCursor(bool on) { setCursor(on ? Qt::BlankCursor : Qt::ArrowCursor); }

QRectF FullscreenWindow::videoRect() const {
  const auto& hooks = Outputs::get().hooks;
  const auto [ow, oh] = hooks.outputSize ? hooks.outputSize() : std::pair<int, int>(1920, 1080);
  const double aspect = static_cast<double>(ow) / std::max(1, oh);
  const double w = width(), h = height();
  if (w <= 0 || h <= 0) return {};
  // A window wider than the picture gets bars at the sides, otherwise above and below: 1920x1200
  // with a 1920x1080 output gives 1920x1080 at y 60.
  if (w / h > aspect) return QRectF((w - h * aspect) / 2, 0, h * aspect, h);
  return QRectF(0, (h - w / aspect) / 2, w, w / aspect);
}

void FullscreenWindow::clickSelect(QPointF point) {
  if (view_.kind != ViewKind::kMultiView) return;
  const QRectF r = videoRect();
  if (r.width() <= 0 || r.height() <= 0) return;
  const auto& hooks = Outputs::get().hooks;
  // The position is passed as a fraction of the picture; a click in the bars gives a value below 0
  // or above 1, which the hook has to expect.
  if (hooks.multiviewClick)
    hooks.multiviewClick(view_.index == 1 ? 1 : 0, (point.x() - r.left()) / r.width(),
                         (point.y() - r.top()) / r.height());
}

}  // namespace brv
