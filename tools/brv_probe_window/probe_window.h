// A plain X11 window for capture checks: a title, a WM_CLASS and four
// solid quadrants (red top left, green top right, blue bottom left, white
// bottom right) that the server paints by itself, from the window's
// background, whenever the window is exposed.
#pragma once

#include <xcb/xcb.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace brv::probe {

class ProbeWindow {
 public:
  ProbeWindow(const std::string& title, const std::string& appClass, int x, int y, int w, int h,
              bool map = true) {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {screen_->black_pixel};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, std::int16_t(x),
                      std::int16_t(y), std::uint16_t(w), std::uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    setTitle(title);
    // WM_CLASS: instance and class, each ending in a NUL.
    std::string cls = appClass;
    for (char& ch : cls) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    cls += '\0' + appClass + '\0';
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        std::uint32_t(cls.size()), cls.data());
    paint(w, h);
    if (map) xcb_map_window(c_, window_);
    // Each window has its own connection, so wait for the server here: a
    // later request on another window's connection must find this one made.
    sync();
  }

  ~ProbeWindow() {
    if (!c_) return;
    destroy();
    if (pixmap_) xcb_free_pixmap(c_, pixmap_);
    xcb_disconnect(c_);
  }

  ProbeWindow(const ProbeWindow&) = delete;
  ProbeWindow& operator=(const ProbeWindow&) = delete;

  bool ok() const { return c_ && !xcb_connection_has_error(c_) && window_; }
  std::uint32_t id() const { return window_; }
  xcb_connection_t* connection() const { return c_; }

  void setTitle(const std::string& title) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(title.size()), title.data());
    xcb_flush(c_);
  }
  // Claims the window for a process (_NET_WM_PID).
  void setPid(std::uint32_t pid) {
    const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof(name) - 1, name), nullptr);
    if (!a) return;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, a->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::free(a);
    sync();
  }
  void map() {
    xcb_map_window(c_, window_);
    sync();
  }
  void unmap() {
    xcb_unmap_window(c_, window_);
    sync();
  }
  void raise() {
    const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    sync();
  }
  void resize(int w, int h) {
    paint(w, h);
    const std::uint32_t size[] = {std::uint32_t(w), std::uint32_t(h)};
    xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_clear_area(c_, 0, window_, 0, 0, 0, 0);
    sync();
  }
  void destroy() {
    if (!window_) return;
    xcb_destroy_window(c_, window_);
    window_ = 0;
    sync();
  }
  // Waits until the server has handled every request so far.
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

 private:
  // The quadrants as the window's background pixmap.
  void paint(int w, int h) {
    if (pixmap_) xcb_free_pixmap(c_, pixmap_);
    pixmap_ = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen_->root_depth, pixmap_, window_, std::uint16_t(w), std::uint16_t(h));
    const std::uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const int hw = w / 2, hh = h / 2;
    const xcb_rectangle_t rects[4] = {
        {0, 0, std::uint16_t(hw), std::uint16_t(hh)},
        {std::int16_t(hw), 0, std::uint16_t(w - hw), std::uint16_t(hh)},
        {0, std::int16_t(hh), std::uint16_t(hw), std::uint16_t(h - hh)},
        {std::int16_t(hw), std::int16_t(hh), std::uint16_t(w - hw), std::uint16_t(h - hh)}};
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmap_, 0, nullptr);
    for (int i = 0; i < 4; ++i) {
      xcb_change_gc(c_, gc, XCB_GC_FOREGROUND, &colours[i]);
      xcb_poly_fill_rectangle(c_, pixmap_, gc, 1, &rects[i]);
    }
    xcb_free_gc(c_, gc);
    xcb_change_window_attributes(c_, window_, XCB_CW_BACK_PIXMAP, &pixmap_);
    xcb_clear_area(c_, 0, window_, 0, 0, 0, 0);
  }

  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_pixmap_t pixmap_ = 0;
};

}  // namespace brv::probe
