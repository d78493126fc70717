// Where typed keystrokes go: the X server of the application's display,
// through the XTest extension, as if typed on the keyboard; tests put a
// recorder in its place.
#pragma once

#include <memory>
#include <string>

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
};

// XTest on the display of the Qt xcb platform; not ready elsewhere.
std::unique_ptr<KeyOutput> makeX11KeyOutput();

}  // namespace brv
