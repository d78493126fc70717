// A window kept on a low screen while a window manager takes it into a
// frame it has not sized yet: the frame margins read from the X server then
// come out negative (the frame is smaller than the window), and the window
// is fitted as one with no frame yet, room kept for a title bar, instead of
// as one whose frame leaves it more room than the screen has. A second X
// connection plays the window manager.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "test_support.h"
#include "ui/kit/screen_keeper.h"

namespace brv {
namespace {

TEST(LowScreenFrame, AFrameNotSizedYetCountsAsNone) {
  QWidget w;
  w.setWindowTitle("Tall");
  QScreen* screen = w.screen();
  ASSERT_NE(screen, nullptr);
  const QRect free = screen->availableGeometry();
  w.setGeometry(QRect(free.left() + 40, free.top() + 40, 400, free.height() + 300));
  w.show();
  ASSERT_TRUE(test::waitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));

  xcb_connection_t* wm = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(wm));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data->root;
  const auto client = static_cast<xcb_window_t>(w.winId());
  const xcb_window_t frame = xcb_generate_id(wm);
  xcb_create_window(wm, XCB_COPY_FROM_PARENT, frame, root, free.left() + 40, free.top() + 40, 1, 1,
                    0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_reparent_window(wm, client, frame, 0, 0);
  xcb_map_window(wm, frame);
  // Placed inside the frame, as a window manager does: the ConfigureNotify
  // has Qt read the frame again.
  const uint32_t place[] = {1, 1};
  xcb_configure_window(wm, client, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  xcb_flush(wm);
  const bool inFrame =
      test::waitFor([&] { return w.windowHandle()->frameMargins().right() < 0; }, 5000);

  if (inFrame) {
    keepInside(w, free);
    test::processPending();
    // Inside the screen below room for a title bar, as with no frame.
    EXPECT_LE(w.height(), free.height() - 30);
  }
  xcb_reparent_window(wm, client, root, free.left() + 40, free.top() + 40);
  xcb_destroy_window(wm, frame);
  xcb_flush(wm);
  xcb_disconnect(wm);
  ASSERT_TRUE(inFrame) << "the window's frame margins never came out negative";
}

}  // namespace
}  // namespace brv
