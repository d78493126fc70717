// Whether a view of a compositor picture (a monitor, a card, a preview in a
// settings window) has anything new to show on a frame it would repaint
// on. A view is painted again only when its picture, its overlay or its
// look differs from what it painted; a new size is painted by Qt itself.
// The painted view (QPainter) and the OpenGL view ask the same check, each
// telling it whether its own picture changed.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

class QPainter;

namespace brv {

// How a view shows its picture.
struct ViewLook {
  bool letterbox = true;
  bool mirror = false;
  QColor clearColour = Qt::black;
  bool checkerboard = false;
  bool operator==(const ViewLook&) const = default;
};

using ViewOverlay = std::function<void(QPainter&, const QRect&)>;

class RepaintCheck {
 public:
  // True when a paint now would show other than the last one: the view's
  // picture is new (`newPicture`), its overlay paints other than when last
  // asked, or its look is not the last paint's. The overlay is recorded
  // (not rasterised) on a `widget`-sized device, and only when the picture
  // alone does not already call for a paint.
  bool due(bool newPicture, const ViewOverlay& overlay, QSize widget, const QRect& rect,
           const ViewLook& look);
  // Records the look a paint used.
  void painted(const ViewLook& look) { paintedLook_ = look; }

 private:
  bool overlayChanged(const ViewOverlay& overlay, QSize widget, const QRect& rect);

  // What the overlay painted when last looked at, as its calls' record.
  QByteArray overlaySeen_;
  // The look of the last paint.
  std::optional<ViewLook> paintedLook_;
};

}  // namespace brv
