// Whether a widget shows any of its pixels: shown, and its rectangle not
// wholly clipped away by the widgets it sits in (a card scrolled out of the
// input list's viewport shows none). The walk goes up to the window only,
// so it costs a widget its depth, not its siblings.
#pragma once

class QWidget;

namespace brv {

bool showsOnScreen(const QWidget& widget);

}  // namespace brv
