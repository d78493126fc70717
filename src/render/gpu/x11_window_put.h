// Shows pictures on an X window straight through the X server's shared
// memory (MIT-SHM): the caller writes the window's pixels into a segment the
// server reads, and the server copies them onto the window. Used where the
// device rasterises on the CPU and a picture the CPU made fills the window
// pixel for pixel: OpenGL would copy it into a texture, into the back buffer
// and then to the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brv {

class X11WindowPut {
 public:
  // A connection of its own to the display DISPLAY names, for `window`;
  // null when there is no such display or window, the server lacks MIT-SHM
  // or the window's pixels are not 32-bit words of blue, green and red from
  // the lowest byte up (the only layout `pixels` fills).
  static std::unique_ptr<X11WindowPut> open(std::uint32_t window);
  ~X11WindowPut();
  X11WindowPut(const X11WindowPut&) = delete;
  X11WindowPut& operator=(const X11WindowPut&) = delete;

  // Memory for a picture of `width` x `height`, rows of `width` 32-bit
  // pixels, top row first; null when no segment of that size can be shared.
  // The server reads none of it until `show`.
  std::uint8_t* pixels(int width, int height);
  // Puts the picture written into `pixels` at the window's top left and
  // waits until the server has copied it, so the memory may be written
  // again. False when the server refused it.
  bool show();

 private:
  struct Connection;
  explicit X11WindowPut(std::unique_ptr<Connection> c);
  void detach();
  std::unique_ptr<Connection> c_;
};

}  // namespace brv
