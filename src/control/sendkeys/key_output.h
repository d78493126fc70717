// Where typed keystrokes go: the X server of the application's display,
// through the XTest extension, as if typed on the keyboard; tests put a
// recorder in its place. A remote caller's strokes are marked as they go,
// so that the key events they make in this application's own windows are
// that caller's input, not the operator's hand.
#pragma once

#include <memory>
#include <string>

#include "app/edit_authors.h"
#include "control/sendkeys/send_keys_parse.h"

namespace brv {

class KeyOutput {
 public:
  virtual ~KeyOutput() = default;
  // False with the reason when no stroke can be typed.
  virtual bool ready(std::string& why) = 0;
  // Presses and releases the stroke's key with its modifiers held.
  virtual void type(const KeyStroke& stroke) = 0;
  // Called when the queue ran empty.
  virtual void idle() {}
  // The strokes typed from beginMark until endMark are `author`'s: the key
  // events they make reach the windows marked as that caller's
  // (noteTypedKeyEvent in app/edit_authors.h), in the order the display
  // delivers them, after every event before them.
  virtual void beginMark(EditAuthor author) { (void)author; }
  virtual void endMark() {}
};

// XTest on the display of the Qt xcb platform; not ready elsewhere.
std::unique_ptr<KeyOutput> makeX11KeyOutput();

}  // namespace brv
