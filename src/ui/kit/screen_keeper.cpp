#include "ui/kit/screen_keeper.h"

#include <xcb/xproto.h>

#include <QAbstractNativeEventFilter>
#include <QBoxLayout>
#include <QCoreApplication>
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

// How many times, each time a window is shown, it asks the window system
// again for a size it has already asked for: a window manager that keeps
// answering with another size is left alone after that.
constexpr int kAsksAgain = 4;

// The frame the window manager drew around a window, as the window system
// tells it now. A widget's own frame geometry learns of a frame only with
// the next move or resize, and the window manager may announce its frame
// after its last one. While the window manager is still taking the window
// into a frame it has not sized yet, the margins read from them come out
// negative (a frame of 1 x 1 around the whole window): no frame is known
// then.
QMargins frameOf(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  if (!handle) return {};
  const QMargins frame = handle->frameMargins();
  if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return {};
  return frame;
}

int bodyHeight(QWidget* body, int width) {
  QLayout* layout = body->layout();
  if (layout && layout->hasHeightForWidth()) return layout->totalHeightForWidth(width);
  return body->sizeHint().height();
}

class ScreenKeeper;

// Hands every ConfigureNotify the X server or the window manager sends a
// watched window (its answer to a move or a resize) to the window's keeper.
// Qt delivers no resize when the answer holds the size the window last had:
// a window manager that left a window at its old size would leave the
// widget believing it has the size it asked for, with nothing to look
// again, while the window on the screen keeps the other.
class ConfigureWatch : public QAbstractNativeEventFilter {
 public:
  static ConfigureWatch& get() {
    static auto* watch = [] {
      auto* w = new ConfigureWatch;
      QCoreApplication::instance()->installNativeEventFilter(w);
      return w;
    }();
    return *watch;
  }

  void add(ScreenKeeper* keeper) { keepers_.append(keeper); }
  void remove(ScreenKeeper* keeper) { keepers_.removeAll(keeper); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;

 private:
  QList<ScreenKeeper*> keepers_;
};

// Watches one window: each check runs on the next turn of the event loop,
// after the window's own layout and any fitting of its opener.
class ScreenKeeper : public QObject {
 public:
  explicit ScreenKeeper(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
    ConfigureWatch::get().add(this);
  }
  ~ScreenKeeper() override { ConfigureWatch::get().remove(this); }

  QWidget& window() const { return window_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_) return false;
    switch (event->type()) {
      case QEvent::Show:
        looks_ = 0;
        asksAgain_ = 0;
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

  // The window system answered with the window's place and size: once Qt
  // has taken the answer in, a window whose size is not the widget's is
  // looked at as a resized one is. A move alone is left to the Move event
  // (a move by the operator stays).
  void answered() {
    QTimer::singleShot(0, this, [this] {
      const QWindow* handle = window_.windowHandle();
      if (handle && handle->size() != window_.size()) later();
    });
  }

  void later() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      check();
    });
  }

 private:
  bool framed() const { return !frameOf(window_).isNull(); }

  void check() {
    framed_ = framed();
    QWidget& w = window_;
    if (!w.isVisible() || w.isMinimized() || w.isMaximized() || w.isFullScreen()) return;
    // The offscreen platform's screen stands in for none that anyone sees.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    if (keepInside(w, freeAreaFor(w), asksAgain_ < kAsksAgain)) ++asksAgain_;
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
  int asksAgain_ = 0;
};

bool ConfigureWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return false;
  const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
  // The window's own notice, not one of a window inside it.
  if (configure->event != configure->window) return false;
  for (ScreenKeeper* keeper : keepers_)
    if (keeper->window().internalWinId() == configure->window) keeper->answered();
  return false;
}

}  // namespace

void keepOnScreen(QWidget& window) { new ScreenKeeper(window); }

bool keepInside(QWidget& w, const QRect& free, bool mayAskAgain) {
  if (free.isEmpty()) return false;
  const QMargins frame = frameOf(w);
  const QRect inner = w.geometry();
  const bool framed = !frame.isNull();
  const int top = framed ? frame.top() : kTitleRoom;
  const int bottom = frame.bottom();
  const int sides = frame.left() + frame.right();
  const int tallest = free.height() - top - bottom;
  const int widest = free.width() - sides;
  // The size the window system last gave the window, which is the widget's
  // own but after an answer that left the window at another size than the
  // widget asked for.
  const QWindow* handle = w.windowHandle();
  const QSize now = handle ? handle->size() : w.size();
  int width = now.width(), height = now.height();
  if (height > tallest) {
    if (auto* window = qobject_cast<Window*>(&w); window && tallest < w.minimumSizeHint().height())
      scrollBody(*window);
    height = std::max(tallest, 1);
    // The screen wins over a minimum the window was given for a larger one.
    if (w.minimumHeight() > height) w.setMinimumHeight(height);
  }
  width = std::min(width, widest);
  if (w.minimumWidth() > width) w.setMinimumWidth(std::max(width, 1));
  bool askedAgain = false;
  if (QSize(width, height) != now) {
    if (QSize(width, height) != w.size()) {
      w.resize(width, height);
    } else if (mayAskAgain) {
      // The widget has this size already, so resizing it asks nothing:
      // its window asks the window system again.
      w.windowHandle()->resize(width, height);
      askedAgain = true;
    }
  }
  // The frame's top-left corner, kept inside the free area.
  const int frameWidth = w.width() + sides, frameHeight = w.height() + top + bottom;
  const QPoint at(inner.left() - frame.left(), inner.top() - top);
  const int left =
      std::clamp(at.x(), free.left(), std::max(free.left(), free.right() + 1 - frameWidth));
  const int frameTop =
      std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() + 1 - frameHeight));
  if (left == at.x() && frameTop == at.y()) return askedAgain;
  // move() places the window by the frame the widget last learned of, which
  // may lag the one just read: the window itself is placed where it must lie.
  const QPoint lag = w.geometry().topLeft() - w.pos();
  w.move(QPoint(left + frame.left(), frameTop + top) - lag);
  return askedAgain;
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
