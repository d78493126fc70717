/*
 * Carries the widget's rectangle up the parent chain, cut to each parent's, until the window is
 * reached or nothing is left.
 */
#include "ui/monitors/on_screen.h"

#include <QWidget>

namespace brv {

bool showsOnScreen(const QWidget& widget) {
  if (!widget.isVisible()) return false;
  QRect shown = widget.rect();
  const QWidget* at = &widget;
  while (!at->isWindow()) {
    const QWidget* parent = at->parentWidget();
    if (!parent) break;
    // Moves the rectangle into the parent's coordinates before clipping.
    shown.translate(at->pos());
    shown &= parent->rect();
    if (shown.isEmpty()) return false;
    at = parent;
  }
  return !shown.isEmpty();
}

}  // namespace brv
