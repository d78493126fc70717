// The operator's hands on a page: the key router that sends the main
// window's typing to the page that takes the keyboard, and the Interact
// window.
#pragma once

#include <QObject>

#include "sources/browser/page_events.h"

class QEvent;

namespace brv::browser {

class WebBrowserSource;

// Installed on the application: key presses and releases in the main
// window, outside its text fields, go to the first page (in input key
// order) that takes the keyboard.
class KeyRouter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows the page in a window of its own where the operator uses it; raises
// the window when it is already open.
void openInteract(WebBrowserSource& source);

}  // namespace brv::browser
