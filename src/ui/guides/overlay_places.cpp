#include "ui/guides/overlay_places.h"

#include "app/gui_thread.h"

namespace brv::guides {

namespace {

// The space kept between two stacked boxes.
constexpr int kGap = 4;

OverlayPlaces*& current() {
  static OverlayPlaces* places = nullptr;
  return places;
}

}  // namespace

OverlayPlaces::OverlayPlaces() : outer_(current()) {
  BRV_GUI_THREAD_ONLY();
  current() = this;
}

OverlayPlaces::~OverlayPlaces() { current() = outer_; }

QRect placeOverlay(const QRect& box) {
  BRV_GUI_THREAD_ONLY();
  OverlayPlaces* places = current();
  if (!places) return box;
  QRect placed = box;
  // Each move goes below a taken box, so this ends after at most as many
  // rounds as there are boxes.
  for (bool moved = true; moved;) {
    moved = false;
    for (const QRect& other : places->taken_) {
      if (!placed.intersects(other.adjusted(0, 0, 0, kGap))) continue;
      placed.moveTop(other.bottom() + 1 + kGap);
      moved = true;
    }
  }
  places->taken_.push_back(placed);
  return placed;
}

}  // namespace brv::guides
