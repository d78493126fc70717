// The scroll wheel over a form: a combo box, spin box, slider or tab bar inside a
// scrolling page changes its value by the wheel only once it has the
// focus (a click or Tab gives it); otherwise the wheel scrolls the page,
// so scrolling through a page never changes a setting on the way.
#pragma once

namespace brv {

// Installs the rule for every window of the application; calling it again
// does nothing. Needs a QApplication.
void installWheelGuard();

}  // namespace brv
