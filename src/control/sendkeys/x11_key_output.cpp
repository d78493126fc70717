// Keystrokes through XTest. A character whose keysym the keymap lacks is
// typed through a spare keycode, mapped to it for the stroke and given back
// once typing has ended.
#include <QGuiApplication>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "control/sendkeys/key_output.h"

namespace brv {

namespace {

class X11KeyOutput : public KeyOutput {
 public:
  bool ready(std::string& why) override {
    if (!display()) {
      why = "SendKeys needs an X11 display";
      return false;
    }
    return true;
  }

  void type(const KeyStroke& stroke) override {
    Display* dpy = display();
    const std::optional<unsigned long> keysym = strokeKeysym(stroke);
    if (!dpy || !keysym) return;
    bool shift = stroke.shift;
    KeyCode code = XKeysymToKeycode(dpy, *keysym);
    if (code) {
      if (XkbKeycodeToKeysym(dpy, code, 0, 0) != *keysym) {
        if (XkbKeycodeToKeysym(dpy, code, 0, 1) == *keysym) shift = true;
        else code = 0;
      }
    }
    if (!code) code = mapSpare(dpy, *keysym);
    if (!code) return;
    const KeyCode mods[3] = {shift ? XKeysymToKeycode(dpy, XK_Shift_L) : KeyCode(0),
                             stroke.command ? XKeysymToKeycode(dpy, XK_Control_L) : KeyCode(0),
                             stroke.option ? XKeysymToKeycode(dpy, XK_Alt_L) : KeyCode(0)};
    for (KeyCode m : mods)
      if (m) XTestFakeKeyEvent(dpy, m, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    for (int i = 2; i >= 0; --i)
      if (mods[i]) XTestFakeKeyEvent(dpy, mods[i], False, CurrentTime);
    XFlush(dpy);
  }

  void idle() override {
    Display* dpy = display();
    if (!dpy || !spare_ || !spareMapped_) return;
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(dpy, spare_, 1, &none, 1);
    XFlush(dpy);
    spareMapped_ = false;
  }

 private:
  static Display* display() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* dpy = x11 ? x11->display() : nullptr;
    if (!dpy) return nullptr;
    // The display lives as long as the application: ask the server about
    // XTest once, not on every stroke.
    static Display* asked = nullptr;
    static bool hasXTest = false;
    if (dpy != asked) {
      int event = 0, error = 0, major = 0, minor = 0;
      hasXTest = XTestQueryExtension(dpy, &event, &error, &major, &minor);
      asked = dpy;
    }
    return hasXTest ? dpy : nullptr;
  }

  // A keycode without symbols, now mapped to `keysym`; 0 when the keymap
  // has none free.
  KeyCode mapSpare(Display* dpy, KeySym keysym) {
    if (!spare_) {
      int low = 0, high = 0, per = 0;
      XDisplayKeycodes(dpy, &low, &high);
      KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(low), high - low + 1, &per);
      if (!map) return 0;
      for (int code = high; code >= low && !spare_; --code) {
        bool empty = true;
        for (int k = 0; k < per; ++k) empty = empty && map[(code - low) * per + k] == NoSymbol;
        if (empty) spare_ = static_cast<KeyCode>(code);
      }
      XFree(map);
      if (!spare_) return 0;
    }
    XChangeKeyboardMapping(dpy, spare_, 1, &keysym, 1);
    XSync(dpy, False);
    spareMapped_ = true;
    return spare_;
  }

  KeyCode spare_ = 0;
  bool spareMapped_ = false;
};

}  // namespace

std::unique_ptr<KeyOutput> makeX11KeyOutput() { return std::make_unique<X11KeyOutput>(); }

}  // namespace brv
