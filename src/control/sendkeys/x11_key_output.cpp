// Keystrokes through XTest. A character whose keysym the keymap lacks is
// typed through a spare keycode, mapped to it for the stroke and given back
// once typing has ended.
//
// A remote caller's strokes are marked on the same connection to the X
// server that the application's windows read their events from: a client
// message to a window of the typist's own before the first stroke and
// another after the last. The server handles the connection's requests in
// order, so the key events the strokes make in this application's windows
// arrive between the two messages; the typist's event filter, which sees
// the display's events in that order before the windows get them, notes
// each of those key events by its time stamp as the caller's.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "control/sendkeys/key_output.h"

// Last: the X11 headers' macros (None, KeyPress, Bool) would spoil the ones
// above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace brv {

namespace {

class X11KeyOutput : public KeyOutput, public QAbstractNativeEventFilter {
 public:
  X11KeyOutput() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
  }
  ~X11KeyOutput() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    if (Display* dpy = display(); dpy && marks_) {
      XDestroyWindow(dpy, marks_);
      XFlush(dpy);
    }
  }
  X11KeyOutput(const X11KeyOutput&) = delete;
  X11KeyOutput& operator=(const X11KeyOutput&) = delete;

  void beginMark(EditAuthor author) override {
    mark(true, static_cast<long>(author.origin().surface()));
  }
  void endMark() override { mark(false, 0); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE:
        if (typedBy_)
          noteTypedKeyEvent(reinterpret_cast<const xcb_key_press_event_t*>(event)->time, *typedBy_);
        return false;
      case XCB_CLIENT_MESSAGE: {
        const auto* note = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (!marks_ || note->window != marks_ || note->type != markAtom_ || note->format != 32)
          return false;
        if (note->data.data32[0] != 0) {
          const std::uint32_t surface = std::min<std::uint32_t>(
              note->data.data32[1], static_cast<std::uint32_t>(CallOrigin::Surface::Other));
          typedBy_ = EditAuthor::remote(CallOrigin(static_cast<CallOrigin::Surface>(surface)));
        } else
          typedBy_.reset();
        return true;
      }
      default:
        return false;
    }
  }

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

  // Sends the mark through the server, after the strokes sent before it.
  void mark(bool begin, long surface) {
    Display* dpy = display();
    if (!dpy) return;
    if (!marks_) {
      marks_ = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
      markAtom_ = XInternAtom(dpy, "_BRIVANE_TYPED_KEYS", False);
    }
    XEvent note{};
    note.xclient.type = ClientMessage;
    note.xclient.window = marks_;
    note.xclient.message_type = markAtom_;
    note.xclient.format = 32;
    note.xclient.data.l[0] = begin ? 1 : 0;
    note.xclient.data.l[1] = surface;
    // With no event mask the message goes to the window's own client: this
    // application.
    XSendEvent(dpy, marks_, False, NoEventMask, &note);
    XFlush(dpy);
  }

  KeyCode spare_ = 0;
  bool spareMapped_ = false;
  Window marks_ = 0;
  Atom markAtom_ = 0;
  // The caller whose strokes' key events arrive now.
  std::optional<EditAuthor> typedBy_;
};

}  // namespace

std::unique_ptr<KeyOutput> makeX11KeyOutput() { return std::make_unique<X11KeyOutput>(); }

}  // namespace brv
