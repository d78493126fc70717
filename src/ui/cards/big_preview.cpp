/*
 * Shows one input's live picture in a large frameless tool window and keeps track of which input
 * that is. The window and its key sit in one function-local static that openBigPreview() writes
 * and bigPreviewKey() reads. Opening first closes whatever is open, then builds a MonitorView with
 * a corner button, a press handler and an Escape shortcut. The button and Escape share one
 * full-screen flag, while the window rectangle is worked out once, at opening, and reused when
 * full screen ends.
 */
#include "ui/cards/big_preview.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/main_window.h"
#include "ui/monitors/monitor_view.h"
#include "ui/monitors/output_size.h"

namespace brv {

namespace {

// The window deletes itself on close and the QPointer then turns null, so `key` means something
// only while `window` is set; a stale key may remain after that.
struct Open {
  QPointer<QWidget> window;
  std::string key;
};

Open& open() {
  static Open state;
  return state;
}

// Lifts the window above the desktop's panels while it covers the screen.
void coverScreen(QWidget* window, bool full) {
  // Qt hides a window whose flags change, so show() has to follow or the preview would vanish on
  // each switch.
  window->setWindowFlag(Qt::WindowStaysOnTopHint, full);
  window->show();
}

}  // namespace

// The smaller of the two scales wins, so neither side exceeds its 90 %. A 1920 x 1080 output on an
// available 1920 x 1040 area has limits 1728 and 936, scale 0.8667, and gives 1664 x 936 at offset
// (128, 52). Sizes below 1 count as 1, which keeps the divisions defined.
QRect bigPreviewRect(QSize output, const QRect& available) {
  const double ow = std::max(output.width(), 1), oh = std::max(output.height(), 1);
  const int maxW = int(std::lround(0.9 * available.width()));
  const int maxH = int(std::lround(0.9 * available.height()));
  const double scale = std::min(maxW / ow, maxH / oh);
  const int w = int(std::lround(ow * scale)), h = int(std::lround(oh * scale));
  return {available.x() + (available.width() - w) / 2, available.y() + (available.height() - h) / 2,
          w, h};
}

std::string bigPreviewKey() { return open().window ? open().key : std::string(); }

QWidget* openBigPreview(Engine& engine, const std::string& inputKey) {
  Open& state = open();
  if (state.window) {
    const bool same = state.key == inputKey;
    state.window->close();
    // Deletion on close is deferred to the event loop, so the QPointer would still be set here;
    // clearing it by hand makes the state right at once.
    state.window = nullptr;
    if (same) return nullptr;
  }
  ViewKind kind;
  kind.kind = ViewKind::kInput;
  kind.key = inputKey;
  auto* view = new MonitorView(engine, kind, 1, MainWindow::instance());
  view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  view->setWindowTitle("Input Preview");
  view->setAttribute(Qt::WA_DeleteOnClose);
  QScreen* screen =
      MainWindow::instance() ? MainWindow::instance()->screen() : QGuiApplication::primaryScreen();
  const QRect windowRect = bigPreviewRect(monitorOutputSize(), screen->availableGeometry());
  view->setGeometry(windowRect);

  auto* button = new Btn(QString(), "Show on the whole screen", view);
  button->setIcon(brv::icon("expand", QColor("#D8DADD"), 16));
  button->setFixedSize(30, 26);
  button->setStyleSheet("padding:0px;");
  auto* box = new QVBoxLayout(view);
  box->setContentsMargins(8, 8, 8, 8);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addStretch(1);
  top->addWidget(button);
  box->addLayout(top);
  box->addStretch(1);

  // The lambda below is copied into two connections; the shared pointer lets all copies see the
  // same flag, where a plain captured bool would drift apart.
  auto fullScreen = std::make_shared<bool>(false);
  const auto toState = [view, button, windowRect, fullScreen](bool full) {
    *fullScreen = full;
    button->setIcon(brv::icon(full ? "shrink" : "expand", QColor("#D8DADD"), 16));
    button->setToolTip(full ? "Back to the window" : "Show on the whole screen");
    coverScreen(view, full);
    // Full screen takes the screen the window is on now, panels included; going back restores the
    // rectangle from opening time, even if the window was moved.
    view->setGeometry(full ? view->screen()->geometry() : windowRect);
    view->raise();
    view->activateWindow();
  };
  QObject::connect(button, &QPushButton::clicked, view,
                   [toState, fullScreen] { toState(!*fullScreen); });
  // Closing waits for the next event loop turn, so the view is not closed while it is still
  // handling the press that asked for it.
  QObject::connect(view, &MonitorView::pressed, view,
                   [view] { QTimer::singleShot(0, view, [view] { view->close(); }); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), view);
  // Escape steps back one level at a time: from full screen to the window, then from the window to
  // closed.
  QObject::connect(escape, &QShortcut::activated, view, [view, toState, fullScreen] {
    if (*fullScreen)
      toState(false);
    else
      view->close();
  });
  state.window = view;
  state.key = inputKey;
  view->show();
  view->raise();
  view->activateWindow();
  return view;
}

}  // namespace brv
