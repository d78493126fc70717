/*
 * Opens a private xcb connection, checks that the window's pixel layout suits plain 32-bit words,
 * and then keeps one shared memory segment that matches the picture size last asked for. A caller
 * opens once, then for each picture calls `pixels`, fills the memory and calls `show`. The calls
 * share the state in `Connection`, where a null `addr` means that no segment is attached. Requests
 * whose outcome matters are sent checked, which costs a round trip to the server.
 */
#include "render/gpu/x11_window_put.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace brv {

// Closes the xcb connection when destroyed, so the early returns in `open` need no clean-up of
// their own. The server frees the graphics context along with the connection.
struct X11WindowPut::Connection {
  xcb_connection_t* xcb = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  std::uint8_t depth = 0;
  // The segment both sides map, for a picture of width x height.
  std::uint32_t seg = 0;
  // `seg`, `width` and `height` describe a live segment only while this is non-null.
  std::uint8_t* addr = nullptr;
  std::size_t bytes = 0;
  int width = 0, height = 0;

  ~Connection() {
    if (xcb) xcb_disconnect(xcb);
  }
};

namespace {

// Whether the window's visual and depth store a pixel as one 32-bit word of
// blue, green and red from its lowest byte, in the server's byte order,
// rows without padding beyond the word.
bool takesBgrWords(xcb_connection_t* c, xcb_visualid_t visual, std::uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool wordPixels = false;
  // Depth and storage size differ: a depth of 24 passes when the server stores each such pixel in
  // 32 bits. The 32-bit row padding then adds nothing, so a row takes exactly width * 4 bytes.
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == depth)
      wordPixels = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
  if (!wordPixels || (depth != 24 && depth != 32)) return false;
  for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
      if (d.data->depth != depth) continue;
      // With the least significant byte first, the mask 0xff0000 puts red in byte 2, 0xff00 puts
      // green in byte 1 and 0xff puts blue in byte 0.
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == visual)
          return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000u &&
                 v.data->green_mask == 0xff00u && v.data->blue_mask == 0xffu;
    }
  return false;
}

}  // namespace

X11WindowPut::X11WindowPut(std::unique_ptr<Connection> c) : c_(std::move(c)) {}

// The segment has to go while the connection is still open, since `c_` is destroyed after this
// body.
X11WindowPut::~X11WindowPut() { detach(); }

std::unique_ptr<X11WindowPut> X11WindowPut::open(std::uint32_t window) {
  auto c = std::make_unique<Connection>();
  c->xcb = xcb_connect(nullptr, nullptr);
  // xcb_connect reports failure through an error state on the object it returns, and that object
  // still has to be disconnected.
  if (!c->xcb || xcb_connection_has_error(c->xcb) || !window) return nullptr;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c->xcb, &xcb_shm_id);
  if (!shm || !shm->present) return nullptr;
  xcb_shm_query_version_reply_t* version =
      xcb_shm_query_version_reply(c->xcb, xcb_shm_query_version(c->xcb), nullptr);
  if (!version) return nullptr;
  std::free(version);
  c->window = window;
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(c->xcb, xcb_get_geometry(c->xcb, window), nullptr);
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c->xcb, xcb_get_window_attributes(c->xcb, window), nullptr);
  const bool fits =
      geometry && attributes && takesBgrWords(c->xcb, attributes->visual, geometry->depth);
  // Copied before the reply is freed; `show` must pass the window's own depth with the image.
  if (geometry) c->depth = geometry->depth;
  std::free(geometry);
  std::free(attributes);
  if (!fits) return nullptr;
  c->gc = xcb_generate_id(c->xcb);
  const std::uint32_t noExposures = 0;
  xcb_generic_error_t* error = xcb_request_check(
      c->xcb,
      xcb_create_gc_checked(c->xcb, c->gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures));
  if (error) {
    std::free(error);
    return nullptr;
  }
  return std::unique_ptr<X11WindowPut>(new X11WindowPut(std::move(c)));
}

// Does nothing without a segment, so it may be called repeatedly. Pointers handed out by `pixels`
// are invalid afterwards.
void X11WindowPut::detach() {
  if (!c_->addr) return;
  xcb_shm_detach(c_->xcb, c_->seg);
  // The detach request would otherwise wait in xcb's output buffer, and the server would keep its
  // mapping.
  xcb_flush(c_->xcb);
  shmdt(c_->addr);
  c_->addr = nullptr;
  c_->bytes = 0;
  c_->width = c_->height = 0;
}

std::uint8_t* X11WindowPut::pixels(int width, int height) {
  // The protocol carries image sizes in 16 bits, and `show` narrows both values to that.
  if (width <= 0 || height <= 0 || width > 0xffff || height > 0xffff) return nullptr;
  // An unchanged size reuses the segment with its old contents. Any other size drops it first, so
  // if a later step fails, `show` returns false until `pixels` succeeds.
  if (c_->addr && c_->width == width && c_->height == height) return c_->addr;
  detach();
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  // Readable and writable by this user alone.
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    // Without this the segment would outlive the process, as nothing is attached to it.
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  const std::uint32_t seg = xcb_generate_id(c_->xcb);
  // Waiting for the answer ensures that the server has attached before the segment is marked for
  // removal below.
  xcb_generic_error_t* error =
      xcb_request_check(c_->xcb, xcb_shm_attach_checked(c_->xcb, seg, id, 0));
  // Marked for removal now: it goes once both sides have let it go, however
  // this process ends.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    std::free(error);
    shmdt(addr);
    return nullptr;
  }
  c_->seg = seg;
  c_->addr = static_cast<std::uint8_t*>(addr);
  c_->bytes = bytes;
  c_->width = width;
  c_->height = height;
  return c_->addr;
}

bool X11WindowPut::show() {
  if (!c_->addr) return false;
  const auto w = static_cast<std::uint16_t>(c_->width);
  const auto h = static_cast<std::uint16_t>(c_->height);
  // Checked: the reply to it comes once the server has copied the segment.
  xcb_generic_error_t* error = xcb_request_check(
      c_->xcb, xcb_shm_put_image_checked(c_->xcb, c_->window, c_->gc, w, h, 0, 0, w, h, 0, 0,
                                         c_->depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, c_->seg, 0));
  // A null error can also mean that the connection broke while waiting, so its state decides the
  // result.
  if (!error) return !xcb_connection_has_error(c_->xcb);
  std::free(error);
  return false;
}

}  // namespace brv
