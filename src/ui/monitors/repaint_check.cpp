/*
 * Decides whether to repaint by comparing the overlay's fresh record and the look with the ones
 * kept from before.
 */
#include "ui/monitors/repaint_check.h"

#include <QPainter>
#include <algorithm>

#include "ui/monitors/overlay_signature.h"

namespace brv {

bool RepaintCheck::due(bool newPicture, const ViewOverlay& overlay, QSize widget, const QRect& rect,
                       const ViewLook& look) {
  // A new picture skips the overlay recording, so overlaySeen_ keeps its older record then.
  if (newPicture || overlayChanged(overlay, widget, rect)) return true;
  return !paintedLook_ || !(*paintedLook_ == look);
}

bool RepaintCheck::overlayChanged(const ViewOverlay& overlay, QSize widget, const QRect& rect) {
  if (!overlay) return false;
  OverlaySignature recorded(QSize(std::max(1, widget.width()), std::max(1, widget.height())));
  {
    // The scope ends the painter before its record is read.
    QPainter painter(&recorded);
    overlay(painter, rect);
  }
  if (recorded.bytes() == overlaySeen_) return false;
  overlaySeen_ = recorded.bytes();
  return true;
}

}  // namespace brv
