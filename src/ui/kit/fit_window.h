// Sizes a shown window to what it holds and keeps it on its screen: wider
// when a page in one of its scroll areas needs more than the area shows,
// taller when its word-wrapped text needs more than it was given, never
// larger than the screen's free area and never moved off it.
#pragma once

#include <QList>

class QScrollArea;
class QWidget;

namespace brv {

struct FitRequest {
  // Scroll areas whose page should show without sideways scrolling.
  QList<QScrollArea*> pages;
  // The window's height comes from its contents at its width (with pages:
  // from the pages, so that they need no scrolling where the screen allows).
  bool heightFromContents = false;
};

// Call after show(). It only ever grows the window up to the screen, or
// shrinks it to the screen when it opened larger than that.
void fitWindow(QWidget* window, const FitRequest& request);

// Gives a window built with a width, before it is shown, the height its
// content needs at that width: unlike adjustSize, which takes the content's
// narrower hint, the window keeps the width it was built with.
void fitHeightKeepingWidth(QWidget* window);

}  // namespace brv
