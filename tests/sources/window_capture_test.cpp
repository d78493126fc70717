// Window and desktop capture: the target rules on their own, then real
// windows of this test's X display (Xvfb under ctest). Tests running at
// the same time share the display, so every window here has a class of its
// own and lists are filtered by it, windows are read from their own
// pictures, and the screen is read on a display of the test's own.
#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <mutex>
#include <unistd.h>
#include <xcb/composite.h>

#include "../../tools/brv_probe_window/probe_window.h"
#include "screen_pixels.h"
#include "sources/base/frame_pixels.h"
#include "sources/capture/desktop_source.h"
#include "sources/capture/screen_stream.h"
#include "sources/capture/window_list.h"
#include "sources/capture/window_stream.h"
#include "sources/capture/x11_grabber.h"
#include "sources_test_support.h"
#include "test_support.h"

namespace brv {
namespace {

using probe::ProbeWindow;
using wincap::Candidate;
using wincap::Window;

// Tests capture from the plain rules up to live pictures. Target strings are parsed, named and
// matched against a made-up window list without a display; the fixture's tests skip when DISPLAY
// is unset and otherwise open probe windows and point a stream, a source or a grabber at them.
// Frames and stop reasons arrive from a capture thread, so they are stored under a mutex and the
// tests poll with a time limit. Whatever a callback writes to is declared before the object that
// calls it and so is destroyed after it.
bool haveDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

// A class name no other test process uses.
std::string uniqueClass(const char* base) { return base + std::to_string(getpid()); }

TEST(WindowTargets, ParseAndNames) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t id;
    const char* cls;
    const char* title;
  };
  // A target is a number, a class and a title between bars. Only the first two bars separate, so
  // "Report | draft" stays one title. A number that is missing or unreadable becomes 0 and the
  // target is still accepted; another system's prefix or a screen is refused.
  const Case cases[] = {
      {"window:x11:123", true, 123, "", ""},
      {"window:x11:77|Editor|Report | draft", true, 77, "Editor", "Report | draft"},
      {"window:x11:abc|Editor|T", true, 0, "Editor", "T"},
      {"window:x11:|Editor|", true, 0, "Editor", ""},
      {"window:mac:5|com.x|T", false, 0, "", ""},
      {"screen:Main", false, 0, "", ""},
  };
  for (const Case& c : cases) {
    const auto t = wincap::parseTarget(c.text);
    ASSERT_EQ(t.has_value(), c.ok) << c.text;
    EXPECT_EQ(wincap::isTargetId(c.text), c.ok);
    if (!t) continue;
    EXPECT_EQ(t->id, c.id) << c.text;
    EXPECT_EQ(t->bundleId, c.cls) << c.text;
    EXPECT_EQ(t->title, c.title) << c.text;
  }
  // The size is not part of the id, so a window keeps its id when it is resized.
  EXPECT_EQ(wincap::targetId({9, "Editor", "Editor", "Report", 100, 100}),
            "window:x11:9|Editor|Report");
  // The application name is added only when the title does not already contain it; if either of
  // the two is empty, the other stands alone.
  EXPECT_EQ(wincap::displayName({1, "Editor", "Editor", "Report", 0, 0}), "Report - Editor");
  EXPECT_EQ(wincap::displayName({1, "Editor", "Editor", "My Editor", 0, 0}), "My Editor");
  EXPECT_EQ(wincap::displayName({1, "Editor", "Editor", "", 0, 0}), "Editor");
  EXPECT_EQ(wincap::displayName({1, "", "", "Alone", 0, 0}), "Alone");
  // The rate is held between 1 and 120 and loses its fraction: 0.5 counts as 1 fps (1000 ms), 200
  // as 120 fps (8.33 ms), 29.97 as 29 fps (34.5 ms).
  EXPECT_DOUBLE_EQ(wincap::frameIntervalMs(0.5), 1000);
  EXPECT_DOUBLE_EQ(wincap::frameIntervalMs(200), 1000.0 / 120);
  EXPECT_DOUBLE_EQ(wincap::frameIntervalMs(29.97), 1000.0 / 29);
}

// The choices are tried in order: the number, if the class agrees or none is given; then the title
// within the class; then, if allowed, a substitute of the same class; else an error.
TEST(WindowTargets, Resolve) {
  auto cand = [](std::uint32_t id, const char* cls, const char* title, int w, int h) {
    return Candidate{{id, cls, cls, title, w, h}, true, true};
  };
  // Window 11 has the larger area of the untitled and titled Editor pair, 900,000 against 480,000
  // pixels, so choosing 12 shows that a title counts for more than size. Windows 13 and 14 are
  // equal in size to test a tie.
  const std::vector<Candidate> content = {
      cand(10, "Editor", "Notes", 400, 300),
      cand(11, "Editor", "", 900, 1000),
      cand(12, "Editor", "Report", 800, 600),
      cand(13, "Viewer", "Report", 1000, 1000),
      cand(14, "Viewer", "Other", 1000, 1000),
  };
  // Stands for a server that no longer knows the number, so the search moves on to the title.
  const auto none = [](std::uint32_t) { return std::optional<std::string>(); };
  auto resolve = [&](const char* target, bool substitute,
                     std::function<std::optional<std::string>(std::uint32_t)> existing = {}) {
    return wincap::resolveTarget(*wincap::parseTarget(target), content,
                                 existing ? existing : none, substitute);
  };
  struct Case {
    const char* target;
    bool substitute;
    std::uint32_t want;  // 0: an error
    const char* error;
  };
  // The error names the title, or the class when the title is empty, or nothing when both are.
  const Case cases[] = {
      {"window:x11:12|Editor|Anything", false, 12, ""},
      {"window:x11:12||", false, 12, ""},                    // by number alone
      {"window:x11:13|Editor|Report", false, 12, ""},        // another class: by title
      {"window:x11:99|Editor|Report", false, 12, ""},
      {"window:x11:99|Editor|Gone", true, 12, ""},           // titled 800x600 beats untitled 900x1000
      {"window:x11:99|Viewer|Gone", true, 13, ""},           // equal scores: the earlier
      {"window:x11:99|Editor|Gone", false, 0, "Window not found: Gone"},
      {"window:x11:99|Editor|", false, 11, ""},              // an empty title matches an untitled one
      {"window:x11:99|Player|", false, 0, "Window not found: Player"},
      {"window:x11:123", false, 0, "Window not found: "},
  };
  for (const Case& c : cases) {
    const wincap::Resolution r = resolve(c.target, c.substitute);
    if (c.want) {
      ASSERT_TRUE(r.window) << c.target << ": " << r.error;
      EXPECT_EQ(r.window->id, c.want) << c.target;
    } else {
      EXPECT_FALSE(r.window) << c.target;
      EXPECT_EQ(r.error, c.error) << c.target;
    }
  }
  // A window the server still has but that cannot be read now wins over a
  // title match.
  const auto stillThere = [](std::uint32_t id) {
    // Number 50 is not in the content list but still exists on the server, with class Editor, as
    // an unmapped window would.
    return id == 50 ? std::optional<std::string>("Editor") : std::nullopt;
  };
  // Window 12 matches class and title exactly and substitution is on, yet neither is used: the
  // intended window still exists, so showing another would be wrong.
  const wincap::Resolution hidden = resolve("window:x11:50|Editor|Report", true, stillThere);
  EXPECT_FALSE(hidden.window);
  EXPECT_EQ(hidden.error, "Window cannot be captured right now");
  // Here the server's class for 50 is Editor, not Viewer, so the number is taken to belong to some
  // other window and the title finds 13.
  EXPECT_TRUE(resolve("window:x11:50|Viewer|Report", false, stillThere).window);
}

class WindowCaptureTest : public ::testing::Test {
 protected:
  // Skipping in SetUp also keeps the test body from running.
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display";
  }

  // Frames of a running stream, counted.
  struct Sink {
    // Guards last and stops, which the capture thread writes. The frame count is atomic so that it
    // can be polled without the lock.
    std::mutex mutex;
    std::shared_ptr<const VideoFrame> last;
    std::atomic<int> frames{0};
    std::vector<std::string> stops;
    // Call before start, so that no frame is missed. The callbacks keep a pointer to this sink,
    // which therefore must not move or go away while the stream runs.
    void attach(wincap::Stream& s) {
      s.onFrame = [this](std::shared_ptr<const VideoFrame> f) {
        std::lock_guard lock(mutex);
        last = std::move(f);
        // Counted after the frame is stored, so a test that sees the new count gets that frame or
        // a later one.
        ++frames;
      };
      s.onStopped = [this](const std::string& reason) {
        std::lock_guard lock(mutex);
        stops.push_back(reason);
      };
    }
    // Hands out a shared pointer, so the frame can be read after the lock is released even if a
    // newer one replaces it.
    std::shared_ptr<const VideoFrame> frame() {
      std::lock_guard lock(mutex);
      return last;
    }
    // Counts from the moment of the call. A frame already being read then may be the first to
    // count, so tests that change the window wait for several.
    bool waitFrames(int n) {
      const int target = frames.load() + n;
      return test::waitFor([&] { return frames.load() >= target; }, 5000);
    }
  };

  static std::optional<std::array<int, 4>> at(const VideoFrame& f, int x, int y) {
    return samplePixel(f, x, y);
  }
};

TEST_F(WindowCaptureTest, ListsEligibleWindowsFrontMostFirst) {
  const std::string cls = uniqueClass("BrvList");
  ProbeWindow back("Back", cls, 10, 10, 120, 90);
  ProbeWindow front("Front", cls, 20, 20, 120, 90);
  // At 39 pixels wide it is too narrow to be listed; in other respects it resembles the windows
  // that are.
  ProbeWindow tiny("Tiny", cls, 30, 30, 39, 90);
  // The last argument leaves the window unmapped, which keeps it off the list.
  ProbeWindow hidden("Hidden", cls, 30, 30, 100, 90, false);
  ProbeWindow mine("Mine", cls, 30, 30, 100, 90);
  // Marks the window as belonging to this process, whose own windows are not offered for capture.
  mine.setPid(std::uint32_t(getpid()));
  const std::string other = uniqueClass("BrvUntitled");
  ProbeWindow untitled("", other, 40, 40, 100, 90);
  front.raise();
  std::vector<std::string> names;
  std::string error;
  // Other tests' windows may be on the display too, so only the two classes of this test are kept;
  // the order among them is the stacking order.
  for (const Window& w : wincap::windows(&error))
    if (w.bundleId == cls || w.bundleId == other) names.push_back(wincap::displayName(w));
  // The untitled window was mapped after "Back", so it is above it.
  EXPECT_EQ(names, std::vector<std::string>({"Front - " + cls, other, "Back - " + cls}));
}

TEST_F(WindowCaptureTest, CapturesTheQuadrantsTopRowFirst) {
  const std::string cls = uniqueClass("BrvQuad");
  ProbeWindow w("Quadrants", cls, 50, 50, 200, 100);
  // The sink outlives the stream, whose thread feeds it until it stops.
  Sink sink;
  wincap::Stream stream;
  sink.attach(stream);
  std::string error;
  // The title is left empty because the number and class already settle the match. The last
  // argument allows a substitute.
  ASSERT_TRUE(stream.start("window:x11:" + std::to_string(w.id()) + "|" + cls + "|", 60, false,
                           &error, true))
      << error;
  EXPECT_TRUE(stream.running());
  ASSERT_TRUE(sink.waitFrames(2));
  const auto f = sink.frame();
  EXPECT_EQ(f->format, PixFmt::BgraPremultiplied);
  EXPECT_EQ(f->width, 200);
  EXPECT_EQ(f->height, 100);
  EXPECT_TRUE(f->topDown);
  // Each quadrant is 100x50. An upside-down picture would show blue here, and swapped colour
  // channels would too, since samplePixel gives R, G, B, A although the frame is stored as BGRA.
  EXPECT_EQ(at(*f, 10, 10), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(*f, 190, 10), (std::array<int, 4>{0, 255, 0, 255}));
  EXPECT_EQ(at(*f, 10, 90), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(at(*f, 190, 90), (std::array<int, 4>{255, 255, 255, 255}));

  // Covered by another window, it still reads its own pixels.
  ProbeWindow cover("Cover", uniqueClass("BrvCover"), 40, 40, 300, 200);
  // The cover spans 40 to 340 by 40 to 240 and so hides the whole window at 50 to 250 by 50 to
  // 150.
  cover.raise();
  // More than one frame, as the first may have been read before the cover was raised.
  ASSERT_TRUE(sink.waitFrames(3));
  EXPECT_EQ(at(*sink.frame(), 10, 10), (std::array<int, 4>{255, 0, 0, 255}));

  stream.stop();
  EXPECT_FALSE(stream.running());
  const int after = sink.frames.load();
  // The condition is never met, so this simply waits out 100 ms, time for about six frames at 60
  // fps had the thread kept running.
  test::waitFor([] { return false; }, 100);
  EXPECT_EQ(sink.frames.load(), after);  // silent after stop
}

TEST_F(WindowCaptureTest, FindsByClassAndTitleOrSubstitutesOrFails) {
  const std::string cls = uniqueClass("BrvFind");
  ProbeWindow small("Small", cls, 60, 60, 100, 60);
  ProbeWindow large("Large", cls, 70, 70, 300, 200);
  wincap::Stream stream;
  std::string error;
  // Number 0 belongs to no window, so class and title decide.
  ASSERT_TRUE(stream.start("window:x11:0|" + cls + "|Small", 30, false, &error, false)) << error;
  EXPECT_EQ(stream.lastWindowId(), small.id());
  wincap::Stream sub;
  ASSERT_TRUE(sub.start("window:x11:0|" + cls + "|Gone", 30, false, &error, true)) << error;
  // Both windows carry a title, so size decides: 60,000 pixels against 6,000.
  EXPECT_EQ(sub.lastWindowId(), large.id());
  wincap::Stream strict;
  EXPECT_FALSE(strict.start("window:x11:0|" + cls + "|Gone", 30, false, &error, false));
  EXPECT_EQ(error, "Window not found: Gone");
  // Refused for its form, before any window is looked for. A stream whose start failed can be
  // started again, and the error is replaced.
  EXPECT_FALSE(strict.start("screen:x", 30, false, &error, false));
  EXPECT_EQ(error, "Not a window capture source");

  // An unmapped window still exists on the server. Even with substitution allowed, the stream must
  // not switch to Small.
  large.unmap();
  wincap::Stream hidden;
  EXPECT_FALSE(hidden.start("window:x11:" + std::to_string(large.id()) + "|" + cls + "|Large", 30,
                            false, &error, true));
  EXPECT_EQ(error, "Window cannot be captured right now");
}

TEST_F(WindowCaptureTest, FollowsResizesOfMoreThanTwoPixels) {
  const std::string cls = uniqueClass("BrvSize");
  ProbeWindow w("Sized", cls, 80, 80, 200, 100);
  // The sink outlives the stream, whose thread feeds it until it stops.
  Sink sink;
  wincap::Stream stream;
  sink.attach(stream);
  std::string error;
  ASSERT_TRUE(stream.start("window:x11:" + std::to_string(w.id()), 60, false, &error, false));
  ASSERT_TRUE(sink.waitFrames(1));
  // Both sides change by exactly two pixels, which is still within the tolerance.
  w.resize(202, 98);
  ASSERT_TRUE(sink.waitFrames(4));
  // The stream keeps its set size and the frames stay 200x100, so a small change does not alter
  // the picture's format.
  EXPECT_EQ(stream.configuredWidth(), 200);
  EXPECT_EQ(sink.frame()->width, 200);
  EXPECT_EQ(sink.frame()->height, 100);
  // Compared with the set width of 200 this is a change of three, so it is followed. Measured from
  // the last width, 202, it would be one and would be ignored.
  w.resize(203, 100);
  ASSERT_TRUE(test::waitFor([&] { return sink.frame()->width == 203; }));
  EXPECT_EQ(stream.configuredWidth(), 203);
  EXPECT_EQ(sink.frame()->height, 100);
}

TEST_F(WindowCaptureTest, ClosingEndsOnceWithAReason) {
  const std::string cls = uniqueClass("BrvClose");
  // Held by pointer so that the window can be destroyed in the middle of the test.
  auto w = std::make_unique<ProbeWindow>("Closing", cls, 90, 90, 120, 80);
  // The sink outlives the stream, whose thread feeds it until it stops.
  Sink sink;
  wincap::Stream stream;
  sink.attach(stream);
  std::string error;
  ASSERT_TRUE(stream.start("window:x11:" + std::to_string(w->id()), 60, false, &error, false));
  ASSERT_TRUE(sink.waitFrames(1));
  w.reset();
  ASSERT_TRUE(test::waitFor(
      [&] {
        std::lock_guard lock(sink.mutex);
        return !sink.stops.empty();
      },
      3000));
  // Leaves time for a second report, which the exact comparison below would catch.
  test::waitFor([] { return false; }, 100);
  // Declared after the stream, so it is released before the stream is destroyed and cannot block a
  // callback while the thread ends.
  std::lock_guard lock(sink.mutex);
  EXPECT_EQ(sink.stops, std::vector<std::string>({"The window was closed"}));
  EXPECT_TRUE(stream.running());  // ended, not stopped
}

TEST_F(WindowCaptureTest, DesktopInputWaitsForTheWindowAndResumesOnTheSameTitle) {
  const std::string cls = uniqueClass("BrvDesk");
  auto w = std::make_unique<ProbeWindow>("Probe", cls, 100, 100, 160, 90);
  InputState in = test::inputOfType("Desktop");
  in.source.desktopSourceId = "window:x11:0|" + cls + "|Probe";
  // What the source tells outlives it.
  std::mutex mutex;
  std::vector<SourceInfo> infos;
  // Declared after the mutex and the list its callback uses, so it is destroyed before them.
  DesktopSource source(in);
  source.onInfo = [&](const SourceInfo& info) {
    std::lock_guard lock(mutex);
    infos.push_back(info);
  };
  // Returns a copy taken under the lock, or a default SourceInfo before the first report.
  auto last = [&] {
    std::lock_guard lock(mutex);
    return infos.empty() ? SourceInfo() : infos.back();
  };
  source.start();
  ASSERT_TRUE(test::waitFor([&] { return source.feed->current() != nullptr; }));
  EXPECT_EQ(last().width, 160);
  EXPECT_EQ(last().fps, 60);
  EXPECT_TRUE(last().clearError);

  w.reset();
  ASSERT_TRUE(test::waitFor([&] { return source.waitingForWindow(); }));
  // The stream's own reason comes first, followed by what the input does about it.
  EXPECT_EQ(last().error.value_or(""), "The window was closed \u2014 waiting for the window");
  ASSERT_TRUE(source.retryTimer());
  EXPECT_TRUE(source.retryTimer()->isActive());
  EXPECT_EQ(source.retryTimer()->interval(), 2500);

  // A window of the same title comes back; the retry finds it.
  ProbeWindow again("Probe", cls, 120, 120, 150, 80);
  // Does the timer's work at once instead of waiting 2.5 s, and stops it first so that it cannot
  // start a second attempt in between.
  source.retryTimer()->stop();
  source.startNative();
  // The new window is 150 wide where the old was 160, so this width can only come from the new
  // one.
  ASSERT_TRUE(test::waitFor([&] { return last().width == 150; }));
  EXPECT_TRUE(last().clearError);
  // The window has a new number; class and title led to it.
  EXPECT_EQ(source.nativeStream()->lastWindowId(), again.id());
}

TEST_F(WindowCaptureTest, ForeignTargetsAreFoundByTitle) {
  const std::string cls = uniqueClass("BrvForeign");
  // These targets are matched by title alone on a shared display, so the title itself contains the
  // unique class name.
  const std::string title = "Foreign " + cls;
  ProbeWindow w(title, cls, 130, 130, 100, 60);
  // The number, app.exe and com.app describe nothing on this display, so the title after them has
  // to be enough; the last form has only the title.
  for (const std::string& target :
       {"window:win:5|app.exe|" + title, "window:mac:5|com.app|" + title, "window:" + title}) {
    InputState in = test::inputOfType("Desktop");
    in.source.desktopSourceId = target;
    DesktopSource source(in);
    source.start();
    ASSERT_TRUE(test::waitFor([&] { return source.feed->current() != nullptr; })) << target;
  }
  InputState in = test::inputOfType("Desktop");
  in.source.desktopSourceId = "window:win:5|app.exe|Nowhere";
  std::optional<std::string> error;
  DesktopSource missing(in);
  missing.onInfo = [&](const SourceInfo& info) { error = info.error; };
  missing.start();
  // Checked without waiting: the failure is reported during start() itself, on this thread, so the
  // callback needs no lock.
  EXPECT_EQ(error.value_or(""),
            "Window \"Nowhere\" not found (closed or renamed): choose it again in Input Settings");
}

TEST_F(WindowCaptureTest, ScreenStreamReadsTheRootWithOpaqueAlpha) {
  // The root shows every window of its display: this one is the test's
  // own, where no other test's window stands over the part it reads.
  test::PrivateDisplay display;
  ASSERT_TRUE(display.error().isEmpty()) << display.error().toStdString();
  ProbeWindow w("Screen part", uniqueClass("BrvScreen"), 1500, 900, 100, 80);
  w.raise();
  // What the capture thread writes to outlives the stream, which stops
  // that thread as it goes.
  std::mutex mutex;
  std::shared_ptr<const VideoFrame> last;
  x11::ScreenStream stream;
  stream.onFrame = [&](std::shared_ptr<const VideoFrame> f) {
    std::lock_guard lock(mutex);
    last = std::move(f);
  };
  std::string error;
  // The area is exactly the window's, so frame position 0,0 is the window's top left corner.
  ASSERT_TRUE(stream.start(QRect(1500, 900, 100, 80), 30, &error)) << error;
  ASSERT_TRUE(test::waitFor(
      [&] {
        std::lock_guard lock(mutex);
        // Waits for the red pixel, not just for a frame, as early frames may have been read before
        // the window was drawn.
        return last && samplePixel(*last, 5, 5) == std::array<int, 4>{255, 0, 0, 255};
      },
      5000));
  std::lock_guard lock(mutex);
  EXPECT_EQ(last->width, 100);
  // This point lies in the white bottom right quadrant, and its alpha must read as fully opaque.
  EXPECT_EQ(samplePixel(*last, 95, 75), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST_F(WindowCaptureTest, HeldFramesKeepTheirPixelsWhileNewerOnesAreRead) {
  ProbeWindow w("Held", uniqueClass("BrvHeld"), 160, 160, 100, 80);
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  // The window's own pixels, whatever covers it.
  xcb_composite_redirect_window(c, w.id(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  const std::uint32_t pixmap = xcb_generate_id(c);
  // The server can name a window's pixmap only while the window is redirected, so the order of
  // these calls matters.
  xcb_composite_name_window_pixmap(c, w.id(), pixmap);
  const std::array<int, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255};
  std::shared_ptr<VideoFrame> outlives;
  {
    // The grabber lives in its own block so that it is gone before its connection is closed.
    x11::Grabber grabber(c);
    // The segment counts below mean something only when shared memory is in use.
    ASSERT_TRUE(grabber.usesShm());
    // 40 by 30 of the red quadrant (left) or of the green one (right).
    auto grab = [&](bool right) { return grabber.grab(pixmap, 24, right ? 55 : 5, 5, 40, 30, 40, 30); };
    std::vector<std::shared_ptr<VideoFrame>> held;
    // Holds two frames more than the ring has segments. Neighbouring frames differ in colour, so a
    // segment reused while still held would show the wrong one.
    for (int i = 0; i < x11::Grabber::kRingSize + 2; ++i) held.push_back(grab(i % 2 == 1));
    for (std::size_t i = 0; i < held.size(); ++i) {
      ASSERT_TRUE(held[i]) << i;
      EXPECT_EQ(at(*held[i], 20, 15), i % 2 ? green : red) << i;
      EXPECT_EQ(at(*held[i], 39, 29), i % 2 ? green : red) << i;
    }
    EXPECT_TRUE(held[0]->opaque);
    // The two extra frames were delivered without the ring growing.
    EXPECT_EQ(grabber.segmentCount(), x11::Grabber::kRingSize);
    // Released frames give their segments back.
    held.clear();
    // Three times the ring's size, with each frame dropped at once: segments must be reused, as
    // the count stays the same.
    for (int i = 0; i < 3 * x11::Grabber::kRingSize; ++i) ASSERT_TRUE(grab(false));
    EXPECT_EQ(grabber.segmentCount(), x11::Grabber::kRingSize);
    outlives = grab(true);
  }
  // The grabber is gone; its last frame still reads.
  EXPECT_EQ(at(*outlives, 20, 15), green);
  xcb_free_pixmap(c, pixmap);
  xcb_disconnect(c);
  // The pixmap and the connection are gone as well, so the frame depends on neither.
  EXPECT_EQ(at(*outlives, 0, 0), green);
}

TEST_F(WindowCaptureTest, DesktopTargetsListScreensThenWindows) {
  const std::string cls = uniqueClass("BrvTargets");
  ProbeWindow w("Listed", cls, 140, 140, 100, 60);
  std::string error;
  const std::vector<DesktopTarget> targets = listDesktopTargets(&error);
  ASSERT_FALSE(targets.empty());
  EXPECT_FALSE(targets[0].isWindow);
  // Only the start is compared, since what follows the bracket depends on the display.
  EXPECT_EQ(targets[0].name.rfind("Display1 (", 0), 0u) << targets[0].name;
  EXPECT_EQ(targets[0].id.rfind("screen:", 0), 0u);
  bool found = false;
  for (const DesktopTarget& t : targets)
    if (t.isWindow && t.windowId == w.id()) {
      found = true;
      EXPECT_EQ(t.name, "Listed - " + cls);
      // The same form parseTarget reads, so a listed id can be stored and used as a capture
      // target.
      EXPECT_EQ(t.id, "window:x11:" + std::to_string(w.id()) + "|" + cls + "|Listed");
    }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace brv
