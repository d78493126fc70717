// The studio clock's window, its full screen and the view's interaction.
#include "show/studio/ui/studio_clock.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/store.h"
#include "show/studio/ui/studio_face.h"
#include "state/api_error.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::show {

namespace {

// A QPointer turns null by itself when the window is destroyed, so closing needs no code here. It
// sits in a function so that it is built at first use.
QPointer<Window>& clockWindow() {
  static QPointer<Window> w;
  return w;
}

// The full-screen view currently open, or null. studioClockFullscreen is the one place that sets
// it.
QPointer<StudioClockView>& fullView() {
  static QPointer<StudioClockView> v;
  return v;
}

}  // namespace

StudioClockView::StudioClockView(bool fullscreen, QWidget* parent)
    : QWidget(parent), fullscreen_(fullscreen) {
  // Qt does not clear the background for an opaque widget, which saves flicker. In return the
  // paint must cover every pixel; paintStudioFace does so with a black fill as its first drawing
  // step.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 200);
  // Without a focus policy the view would get no key presses, and Esc could not close the full
  // screen.
  setFocusPolicy(Qt::StrongFocus);
  // Ten repaints a second let the second hand move in small steps. The timer carries no data: each
  // paint reads the current state itself.
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] { update(); });
  timer_.start();
}

void StudioClockView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintStudioFace(p, width(), height(), faceDataNow());
}

// In the full screen a double-click closes it; in the window it opens one on the display the
// window is on. indexOf counts from 0 and displays from 1, so index 1 becomes display 2, and a
// screen not in the list (-1) falls back to display 1.
void StudioClockView::mouseDoubleClickEvent(QMouseEvent*) {
  if (fullscreen_) {
    studioClockFullscreen(0);
    return;
  }
  const QList<QScreen*> screens = QGuiApplication::screens();
  const int at = screens.indexOf(screen());
  studioClockFullscreen(at >= 0 ? at + 1 : 1);
}

void StudioClockView::keyPressEvent(QKeyEvent* event) {
  if (fullscreen_ && event->key() == Qt::Key_Escape) {
    studioClockFullscreen(0);
    return;
  }
  // Keys not used here go to the base class, which ignores them so that the parent can handle
  // them.
  QWidget::keyPressEvent(event);
}

void StudioClockView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const QList<QScreen*> screens = QGuiApplication::screens();
  // The action keeps the number and not the QScreen pointer. The list is read again when it runs,
  // so a display unplugged while the menu is open leaves no dangling pointer.
  for (int i = 0; i < screens.size(); ++i) {
    const QRect g = screens[i]->geometry();
    menu.addAction(QStringLiteral("Fullscreen on display %1 (%2, %3x%4)")
                       .arg(i + 1)
                       .arg(screens[i]->name())
                       .arg(g.width())
                       .arg(g.height()),
                   [i] { studioClockFullscreen(i + 1); });
  }
  if (fullscreen_) menu.addAction(QStringLiteral("Exit Fullscreen (Esc)"), [] { studioClockFullscreen(0); });
  menu.addSeparator();
  // This copy only sets the check marks. Each action goes through editClockOptions, which loads
  // the options again before it changes one.
  const ClockOptions o = loadClockOptions();
  QMenu* style = menu.addMenu(QStringLiteral("Style"));
  for (const auto& [label, value] : {std::pair{"Analogue hands", "Analogue"}, {"LED digits in the centre", "LED"}}) {
    QAction* a = style->addAction(QString::fromUtf8(label), [v = QString::fromUtf8(value)] {
      editClockOptions([v](ClockOptions& c) { c.style = v; });
    });
    a->setCheckable(true);
    // The menu is built anew each time it opens, so the marks follow the stored options and need
    // no exclusive action group.
    a->setChecked(o.style == QLatin1String(value));
  }
  QMenu* colour = menu.addMenu(QStringLiteral("Colour"));
  for (const char* name : {"Red", "Green", "Blue", "Amber", "White"}) {
    QAction* a = colour->addAction(QString::fromUtf8(name), [v = QString::fromUtf8(name)] {
      editClockOptions([v](ClockOptions& c) { c.colour = v; });
    });
    a->setCheckable(true);
    a->setChecked(o.colour == QLatin1String(name));
  }
  QAction* h24 = menu.addAction(QStringLiteral("24-hour clock"),
                                [] { editClockOptions([](ClockOptions& c) { c.h24 = !c.h24; }); });
  h24->setCheckable(true);
  h24->setChecked(o.h24);
  QAction* second = menu.addAction(
      QStringLiteral("Second hand"), [] { editClockOptions([](ClockOptions& c) { c.secondHand = !c.secondHand; }); });
  second->setCheckable(true);
  second->setChecked(o.secondHand);
  // The LED style draws no hands, so the switch has no effect there and is greyed out; its stored
  // value is kept.
  second->setEnabled(o.style != QLatin1String("LED"));
  menu.addSeparator();
  menu.addAction(QStringLiteral("Open Studio Clock in Browser"), [] {
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("http://127.0.0.1:%1/clock").arg(Store::get().settings.web.port)));
  });
  menu.exec(event->globalPos());
}

// With two displays, -1 gives 2 when none is open and 0 when one is; 5 is clamped to 2. Without
// displays the result is 0, so the caller never indexes an empty list.
int studioClockDisplay(int n, int displayCount, bool open) {
  if (n < 0) n = open ? 0 : displayCount;
  if (n == 0 || displayCount <= 0) return 0;
  return std::min(n, displayCount);
}

void openStudioClock() {
  if (Window* w = clockWindow()) {
    w->raise();
    w->activateWindow();
    return;
  }
  auto* w = new Window(QStringLiteral("Studio Clock"), 980, 540, MainWindow::instance(), true);
  // Closing destroys the window and so clears clockWindow(); the next call then builds a new one
  // instead of raising a hidden one.
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setSizeGripEnabled(true);
  w->setMinimumSize(360, 220);
  w->bodyLayout->setContentsMargins(0, 0, 0, 0);
  w->hideFooter();
  auto* view = new StudioClockView(false, w);
  view->setToolTip(QStringLiteral(
      "Right-click: fullscreen on a display, style, colour · double-click: fullscreen"));
  w->bodyLayout->addWidget(view, 1);
  clockWindow() = w;
  w->show();
}

void studioClockFullscreen(int n) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  // This must come before the old view is closed: a negative n needs to know whether one was open.
  const int display = studioClockDisplay(n, static_cast<int>(screens.size()), !fullView().isNull());
  if (StudioClockView* open = fullView()) {
    // Deletion on close is deferred, so the pointer would stay set for a while. Clearing it first
    // makes the view count as closed at once.
    fullView() = nullptr;
    open->close();
  }
  if (display == 0) return;
  QScreen* screen = screens[display - 1];
  // No parent, so the view is a window of its own; WA_DeleteOnClose is what frees it.
  auto* view = new StudioClockView(true, nullptr);
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setWindowTitle(QStringLiteral("Studio Clock (Fullscreen)"));
  view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // Screen and geometry are set before the view is shown, so that it goes full screen on the
  // chosen display and not on the default one.
  view->setScreen(screen);
  view->setGeometry(screen->geometry());
  view->showFullScreen();
  view->raise();
  view->activateWindow();
  // Focus is taken at once so that Esc works without a click first.
  view->setFocus();
  fullView() = view;
}

QWidget* studioClockFullscreenView() { return fullView().data(); }

}  // namespace brv::show
