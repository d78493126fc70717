/*
 * Reads the pixels of one window through the X Composite extension, and runs an Xvfb server that
 * DISPLAY names for a while. Both classes do their setup in the constructor and record a failure
 * as text in error_ instead of throwing, so a caller looks at error() first. WindowPixels keeps
 * one connection of its own from redirect to unredirect, and read() uses it for each picture.
 * PrivateDisplay must exist before a connection that takes its display from DISPLAY is opened.
 */
#include "screen_pixels.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/xcb.h>
#include <QtGlobal>
#include <cerrno>
#include <csignal>
#include <string>

namespace brv::test {

struct WindowPixels::Connection {
  xcb_connection_t* xcb = nullptr;
};

WindowPixels::WindowPixels(std::uint32_t window) : c_(new Connection), window_(window) {
  c_->xcb = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, so the destructor can disconnect it in
  // either case.
  if (xcb_connection_has_error(c_->xcb)) {
    error_ = QStringLiteral("the X display did not answer");
    return;
  }
  xcb_composite_query_version_reply_t* version = xcb_composite_query_version_reply(
      c_->xcb, xcb_composite_query_version(c_->xcb, 0, 4), nullptr);
  // Naming a window's picture came with version 0.2.
  const bool usable = version && (version->major_version > 0 || version->minor_version >= 2);
  // The reply is null when the query failed; free accepts that.
  free(version);
  if (!usable) {
    error_ = QStringLiteral("the X display has no Composite extension of version 0.2 or later");
    return;
  }
  // The checked request waits for the server's verdict, so the redirect is in force once the
  // constructor returns without an error.
  xcb_generic_error_t* e = xcb_request_check(
      c_->xcb,
      xcb_composite_redirect_window_checked(c_->xcb, window_, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
  if (e) {
    error_ = QStringLiteral("the window could not be redirected (X error %1)").arg(e->error_code);
    free(e);
  }
}

WindowPixels::~WindowPixels() {
  // A non-empty error_ means that no redirect was made, so there is none to undo.
  if (!xcb_connection_has_error(c_->xcb) && error_.isEmpty()) {
    xcb_composite_unredirect_window(c_->xcb, window_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(c_->xcb);
  }
  xcb_disconnect(c_->xcb);
  delete c_;
}

QImage WindowPixels::read() {
  if (!error_.isEmpty()) return {};
  xcb_connection_t* c = c_->xcb;
  // The window's picture is named anew each time: it is replaced when the
  // window is resized or mapped again.
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  // A failure here leaves error_ empty, so a later read() can still succeed once the window is
  // mapped.
  if (xcb_generic_error_t* e =
          xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window_, pixmap))) {
    free(e);  // not mapped (yet)
    return {};
  }
  QImage image;
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr);
  if (geometry && (geometry->depth == 24 || geometry->depth == 32)) {
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0,
                                          geometry->width, geometry->height, ~0u),
                            nullptr);
    const int w = geometry->width, h = geometry->height;
    // Rows are taken as packed, without padding: a 100 by 50 window needs at least 20000 bytes. A
    // shorter reply leaves the image null.
    if (reply && xcb_get_image_data_length(reply) >= w * h * 4) {
      // 32 bits a pixel, blue first in memory: QImage's 0xAARRGGBB.
      image = QImage(w, h, QImage::Format_RGB32);
      const auto* src = reinterpret_cast<const quint32*>(xcb_get_image_data(reply));
      for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        // The top byte is forced to opaque, as RGB32 expects: 0x00336699 becomes 0xff336699.
        for (int x = 0; x < w; ++x) row[x] = src[y * w + x] | 0xff000000u;
      }
    }
    free(reply);
  }
  free(geometry);
  // The name keeps that picture alive in the server even after the window has got a new one, so
  // each read gives it up.
  xcb_free_pixmap(c, pixmap);
  xcb_flush(c);
  return image;
}

PrivateDisplay::PrivateDisplay()
    : hadDisplay_(qEnvironmentVariableIsSet("DISPLAY")), oldDisplay_(qgetenv("DISPLAY")) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error_ = QStringLiteral("no pipe for Xvfb");
    return;
  }
  // Everything the child needs is made before the fork: after it only
  // calls that are safe in a copy of a threaded process are made.
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                        "1920x1080x24", "-nolisten",  "tcp",      nullptr};
  pid_ = ::fork();
  if (pid_ == 0) {
    ::fcntl(fds[1], F_SETFD, 0);  // the server writes its display number here
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    ::execvp(argv[0], const_cast<char**>(argv));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    error_ = QStringLiteral("Xvfb could not be started");
    return;
  }
  // The server writes its number once it accepts connections; a loaded
  // machine may take seconds.
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // The minute is granted anew for each byte, not for the whole number.
    if (::poll(&p, 1, 60'000) <= 0) break;
    char ch;
    const ssize_t n = ::read(fds[0], &ch, 1);
    if (n < 0 && errno == EINTR) continue;
    // The parent has closed its write end, so a server that exits early gives end of file here
    // instead of a full wait.
    if (n <= 0 || ch == '\n') break;
    number += ch;
  }
  ::close(fds[0]);
  if (number.empty()) {
    error_ = QStringLiteral("Xvfb did not start (is it installed?)");
    return;
  }
  // The digits "99" become ":99". A non-empty name_ also tells the destructor that DISPLAY was
  // changed.
  name_ = QStringLiteral(":") + QString::fromStdString(number);
  qputenv("DISPLAY", name_.toUtf8());
}

PrivateDisplay::~PrivateDisplay() {
  if (!name_.isEmpty()) {
    // A variable that was set but empty is told from one that was absent.
    if (hadDisplay_)
      qputenv("DISPLAY", oldDisplay_);
    else
      qunsetenv("DISPLAY");
  }
  // The check matters because kill with -1 would signal every process the user may signal. A
  // server that started but never answered is stopped here too.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child, so no zombie stays behind; a signal only restarts the wait.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace brv::test
