/*
 * fitWindow gathers the wanted size from the pages or the layout, caps it to the screen's free
 * area, resizes, and then moves the window so that its outer frame lies inside that area. What it
 * measures is the geometry before the resize, so the order of the steps matters.
 * fitHeightKeepingWidth stands apart and looks at no screen.
 */
#include "ui/kit/fit_window.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace brv {

namespace {

// Room left for a window manager's title bar above the window.
constexpr int kTitleBar = 32;

// The parent's screen comes first, so a dialog is fitted to the screen its parent window is on.
QScreen* screenOf(QWidget* window) {
  if (QWidget* parent = window->parentWidget())
    if (QScreen* s = parent->window()->screen()) return s;
  if (QScreen* s = window->screen()) return s;
  return QGuiApplication::primaryScreen();
}

}  // namespace

void fitWindow(QWidget* window, const FitRequest& request) {
  if (!window) return;
  // Pending layout changes are applied first, so that the viewport sizes read below are current.
  if (QLayout* layout = window->layout()) layout->activate();
  int width = window->width(), height = window->height();
  for (QScrollArea* area : request.pages) {
    if (!area || !area->widget()) continue;
    const int needed = area->widget()->minimumSizeHint().width();
    const int shown = area->viewport()->width();
    if (needed <= shown) continue;
    // Room for a vertical bar too, should the page also need one.
    const QScrollBar* bar = area->verticalScrollBar();
    const int barRoom = bar && !bar->isVisible() ? bar->sizeHint().width() : 0;
    // The window grows by what the page lacks: 600 wide, with 560 shown, 700 needed and a hidden
    // bar of 16, gives 600 + 140 + 16 = 756. The widest demand wins.
    width = std::max(width, window->width() + needed - shown + barRoom);
  }
  if (request.heightFromContents)
    for (QScrollArea* area : request.pages)
      if (area && area->widget())
        height = std::max(height, window->height() + area->widget()->sizeHint().height() -
                                      area->viewport()->height());
  if (request.heightFromContents && request.pages.isEmpty())
    if (QLayout* layout = window->layout())
      height = std::max(height, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                            : layout->totalSizeHint().height());
  const QScreen* screen = screenOf(window);
  if (!screen) {
    window->resize(width, height);
    return;
  }
  const QRect free = screen->availableGeometry();
  // The frame the window manager drew, if it has drawn one yet; without
  // one, room for a title bar is kept above the window.
  const QSize frame = window->frameGeometry().size() - window->size();
  // Without a frame, a free height of 1080 leaves 1048 for the window.
  const int reserve = frame.height() > 0 ? 0 : kTitleBar;
  width = std::min(width, free.width() - frame.width());
  height = std::min(height, free.height() - frame.height() - reserve);
  // The minimum size is applied after the screen limit and so wins over it.
  width = std::max(width, window->minimumWidth());
  height = std::max(height, window->minimumHeight());
  // Taken before the resize, so that growth spreads to both sides.
  const QPoint centre = window->frameGeometry().center();
  window->resize(width, height);
  const QSize outer = window->size() + frame;
  QRect placed(QPoint(), outer);
  placed.moveCenter(centre);
  // QRect::right() is the last pixel inside, hence the + 1: a free area from 0 to 1919 and a
  // window of 800 allow a left edge of 0 to 1120. The inner max keeps the upper bound from falling
  // below the lower, which std::clamp requires; a window too large sits at the left edge.
  const int left = std::clamp(placed.left(), free.left(),
                              std::max(free.left(), free.right() + 1 - outer.width()));
  const int top = std::clamp(placed.top(), free.top() + reserve,
                             std::max(free.top() + reserve, free.bottom() + 1 - outer.height()));
  window->move(left, top);
}

void fitHeightKeepingWidth(QWidget* window) {
  if (!window) return;
  QLayout* layout = window->layout();
  if (layout) layout->activate();
  const int width = std::max(window->width(), window->minimumSizeHint().width());
  const int height = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                           : window->sizeHint().height();
  window->resize(width, height);
}

}  // namespace brv
