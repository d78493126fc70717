// brv-probe-window: shows one window of four coloured quadrants until it is
// ended, for checking window capture from outside.
//
//   brv-probe-window [--title Probe] [--class BrvProbe] [--geometry 400x300+1200+100]
//                    [--keys keys.txt]
//
// With --keys, every key pressed in the window is appended to the file as
// its keysym name ("a", "BackSpace", "Return"), followed by a space.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include "probe_window.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;

// The keyboard mapping of the server, fetched again when it changes.
class KeyMap {
 public:
  explicit KeyMap(xcb_connection_t* c) : c_(c) { fetch(); }

  void fetch() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    min_ = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, std::uint8_t(count)), nullptr);
    if (!r) return;
    per_ = r->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    map_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r));
    std::free(r);
  }

  // The keysym a press gives: the shifted one while Shift is held.
  unsigned long keysym(int code, int state) const {
    const std::size_t base = std::size_t(code - min_) * per_;
    if (code < min_ || base + per_ > map_.size()) return 0;
    if ((state & XCB_MOD_MASK_SHIFT) && per_ > 1 && map_[base + 1]) return map_[base + 1];
    return map_[base];
  }

 private:
  xcb_connection_t* c_;
  int min_ = 8;
  int per_ = 1;
  std::vector<xcb_keysym_t> map_;
};

void logKeys(xcb_connection_t* c, std::uint32_t window, const char* path) {
  const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  KeyMap keys(c);
  std::FILE* out = std::fopen(path, "a");
  if (!out) return;
  while (!stopRequested) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (!e) {
      if (xcb_connection_has_error(c)) break;
      usleep(2000);
      continue;
    }
    const int type = e->response_type & 0x7F;
    if (type == XCB_KEY_PRESS) {
      auto* press = reinterpret_cast<xcb_key_press_event_t*>(e);
      const char* name = XKeysymToString(keys.keysym(press->detail, press->state));
      std::fprintf(out, "%s ", name ? name : "?");
      std::fflush(out);
    } else if (type == XCB_MAPPING_NOTIFY) {
      keys.fetch();
    }
    std::free(e);
  }
  std::fclose(out);
}
}

int main(int argc, char** argv) {
  std::string title = "Probe", cls = "BrvProbe";
  const char* keysPath = nullptr;
  int w = 400, h = 300, x = 1200, y = 100;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--title")) title = argv[i + 1];
    else if (!std::strcmp(argv[i], "--class")) cls = argv[i + 1];
    else if (!std::strcmp(argv[i], "--keys")) keysPath = argv[i + 1];
    else if (!std::strcmp(argv[i], "--geometry")) std::sscanf(argv[i + 1], "%dx%d+%d+%d", &w, &h, &x, &y);
  }
  std::signal(SIGTERM, [](int) { stopRequested = 1; });
  std::signal(SIGINT, [](int) { stopRequested = 1; });
  brv::probe::ProbeWindow window(title, cls, x, y, w, h);
  if (!window.ok()) {
    std::fprintf(stderr, "brv-probe-window: cannot reach the X display\n");
    return 1;
  }
  window.sync();
  std::printf("window %u\n", window.id());
  std::fflush(stdout);
  if (keysPath) logKeys(window.connection(), window.id(), keysPath);
  while (!stopRequested) usleep(50000);
  return 0;
}
