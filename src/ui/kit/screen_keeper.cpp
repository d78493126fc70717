#include "ui/kit/screen_keeper.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "ui/kit/window.h"

namespace brv {

namespace {

// Room kept above a window for a title bar the window manager has not drawn
// yet.
constexpr int kTitleRoom = 30;

// How often, and how many times after a window is shown, it is looked at
// while the window manager has drawn no frame around it.
constexpr int kFrameLookMs = 250;
constexpr int kFrameLooks = 40;

// The frame the window manager drew around a window, as the window system
// tells it now. A widget's own frame geometry learns of a frame only with
// the next move or resize, and the window manager may announce its frame
// after its last one.
QMargins frameOf(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

int bodyHeight(QWidget* body, int width) {
  QLayout* layout = body->layout();
  if (layout && layout->hasHeightForWidth()) return layout->totalHeightForWidth(width);
  return body->sizeHint().height();
}

// Watches one window: each check runs on the next turn of the event loop,
// after the window's own layout and any fitting of its opener.
class ScreenKeeper : public QObject {
 public:
  explicit ScreenKeeper(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_) return false;
    switch (event->type()) {
      case QEvent::Show:
        looks_ = 0;
        later();
        break;
      case QEvent::Resize:
      case QEvent::LayoutRequest:
        later();
        break;
      case QEvent::Move:
        // The window manager framing and placing the window moves it: its
        // title bar may now stand above the screen, or its side past an
        // edge. Its placement comes before the window is first activated,
        // though not always in the same event as its frame; a move by the
        // operator, later, stays.
        if (framed() != framed_ || !activated_) later();
        break;
      case QEvent::WindowActivate:
        if (framed() != framed_) later();
        if (framed()) activated_ = true;
        break;
      case QEvent::Hide:
        activated_ = false;
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void later() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      check();
    });
  }

  bool framed() const { return !frameOf(window_).isNull(); }

  void check() {
    framed_ = framed();
    QWidget& w = window_;
    if (!w.isVisible() || w.isMinimized() || w.isMaximized() || w.isFullScreen()) return;
    // The offscreen platform's screen stands in for none that anyone sees.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    keepInside(w, freeAreaFor(w));
    if (!framed_) lookForFrame();
  }

  // Looks again a while later for a frame, which may come with no event of
  // the window's own.
  void lookForFrame() {
    if (looking_ || looks_ >= kFrameLooks) return;
    looking_ = true;
    ++looks_;
    QTimer::singleShot(kFrameLookMs, this, [this] {
      looking_ = false;
      if (!window_.isVisible()) return;
      if (framed())
        later();
      else
        lookForFrame();
    });
  }

  QWidget& window_;
  bool pending_ = false;
  bool framed_ = false;
  bool activated_ = false;
  bool looking_ = false;
  int looks_ = 0;
};

}  // namespace

void keepOnScreen(QWidget& window) { new ScreenKeeper(window); }

void keepInside(QWidget& w, const QRect& free) {
  if (free.isEmpty()) return;
  const QMargins frame = frameOf(w);
  const QRect inner = w.geometry();
  const bool framed = !frame.isNull();
  const int top = framed ? frame.top() : kTitleRoom;
  const int bottom = frame.bottom();
  const int sides = frame.left() + frame.right();
  const int tallest = free.height() - top - bottom;
  const int widest = free.width() - sides;
  int width = w.width(), height = w.height();
  if (height > tallest) {
    if (auto* window = qobject_cast<Window*>(&w); window && tallest < w.minimumSizeHint().height())
      scrollBody(*window);
    height = std::max(tallest, 1);
    // The screen wins over a minimum the window was given for a larger one.
    if (w.minimumHeight() > height) w.setMinimumHeight(height);
  }
  width = std::min(width, widest);
  if (w.minimumWidth() > width) w.setMinimumWidth(std::max(width, 1));
  if (width != w.width() || height != w.height()) w.resize(width, height);
  // The frame's top-left corner, kept inside the free area.
  const int frameWidth = w.width() + sides, frameHeight = w.height() + top + bottom;
  const QPoint at(inner.left() - frame.left(), inner.top() - top);
  const int left =
      std::clamp(at.x(), free.left(), std::max(free.left(), free.right() + 1 - frameWidth));
  const int frameTop =
      std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() + 1 - frameHeight));
  if (left == at.x() && frameTop == at.y()) return;
  // move() places the window by the frame the widget last learned of, which
  // may lag the one just read: the window itself is placed where it must lie.
  const QPoint lag = w.geometry().topLeft() - w.pos();
  w.move(QPoint(left + frame.left(), frameTop + top) - lag);
}

void scrollBody(Window& w) {
  QWidget* body = w.bodyWidget;
  auto* outer = qobject_cast<QBoxLayout*>(w.layout());
  if (!body || !outer || outer->indexOf(body) < 0) return;
  auto* area = new QScrollArea(&w);
  area->setObjectName(QStringLiteral("scrolledBody"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  delete outer->replaceWidget(body, area);
  area->setWidget(body);
  outer->invalidate();
  outer->activate();
}

int contentHeight(QWidget& window, int width) {
  auto* w = qobject_cast<Window*>(&window);
  if (!w) {
    QLayout* layout = window.layout();
    if (!layout) return window.sizeHint().height();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                       : layout->totalSizeHint().height();
  }
  int height = bodyHeight(w->bodyWidget, width);
  if (w->footer && !w->footer->isHidden()) height += w->footer->sizeHint().height();
  if (QLayout* layout = w->layout()) {
    const QMargins m = layout->contentsMargins();
    height += m.top() + m.bottom();
  }
  return height;
}

QRect freeAreaFor(QWidget& window) {
  // A shown window is kept on the screen it is on (the operator may have
  // moved it to another); before that it opens on its owner's.
  QScreen* screen = window.isVisible() ? window.screen() : nullptr;
  if (!screen)
    if (QWidget* parent = window.parentWidget()) screen = parent->window()->screen();
  if (!screen) screen = window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace brv
