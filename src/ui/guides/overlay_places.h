// Where the boxes drawn over one monitor picture go. The overlays of a
// picture are painted one after another; each that puts a box at the top
// of the picture (a badge, a banner, a countdown) asks for its place here,
// and a box that would cover one placed before it on this picture moves
// down below it, so two overlays in one corner are both read.
// GUI thread only.
#pragma once

#include <QRect>
#include <vector>

namespace brv::guides {

// The places of one picture, taken while this lives: a monitor makes one
// around the painting of its overlays.
class OverlayPlaces {
 public:
  OverlayPlaces();
  ~OverlayPlaces();
  OverlayPlaces(const OverlayPlaces&) = delete;
  OverlayPlaces& operator=(const OverlayPlaces&) = delete;

 private:
  friend QRect placeOverlay(const QRect& box);
  OverlayPlaces* outer_;
  std::vector<QRect> taken_;
};

// The place of `box` on the picture being painted: the box itself, or moved
// down just below the boxes placed before it that it would cover; taken
// from then on. Outside a monitor's painting, the box itself.
QRect placeOverlay(const QRect& box);

}  // namespace brv::guides
