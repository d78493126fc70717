// Keeps a shown window on its screen. A window taller than the free area of
// its screen (a low screen, or content that grew) is cut to that area, its
// body scrolling above a footer that stays in view; one that reaches past
// an edge, its title bar above the top among them, is moved inside. The
// window manager's frame counts once it has drawn one; until then room for
// a title bar is kept above the window.
#pragma once

class QRect;
class QWidget;

namespace brv {

class Window;

// Watches `window` from its first showing on; every Window has one.
void keepOnScreen(QWidget& window);

// What the watch does once a window is shown, in a given free area: cuts a
// window taller (or wider) than the area to it and moves it inside. A
// Window's body then scrolls above its footer. The window's size is the one
// the window system last gave it; where that is not the size the widget
// believes it has, the window asks for the widget's size again if
// `mayAskAgain`, and says so by returning true.
bool keepInside(QWidget& window, const QRect& free, bool mayAskAgain = true);

// Puts a window's body in a scroll area of its own, once, so that the
// window can be made lower than its content while its footer stays.
void scrollBody(Window& window);

// The height `window`'s content needs at `width`: its body's whole height
// (also once it scrolls) and its footer.
int contentHeight(QWidget& window, int width);

// The free area of the screen a window is on once shown; before that, of
// the screen of the window it belongs to.
QRect freeAreaFor(QWidget& window);

}  // namespace brv
