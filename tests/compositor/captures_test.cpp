// Capture slots, monitor copies and screens on fake devices: which frames
// reach the caller, their ages, sizes and lifetimes.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <future>

#include "compositor_fakes.h"
#include "render/compositor/capture_converter.h"
#include "render/compositor/capture_slot.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace {

using Bytes = brv::Compositor::Bytes;

// Read-backs and after-frame work are finished `lag` submits after the one
// that carried them; each read-back delivers its texture's size in bytes,
// all equal to the number of the submit that read it.
class DeferringGpu : public test::RecordingGpu {
 public:
  struct Pending {
    quint64 frame = 0;
    GpuTex* texture = nullptr;
    std::function<void(const QByteArray&)> read;
    std::function<void()> after;
  };
  void readBack(GpuTex* t, std::function<void(const QByteArray&)> done) override {
    queued.push_back({0, t, std::move(done), {}});
    ++reads;
  }
  void afterFrame(std::function<void()> fn) override { queued.push_back({0, nullptr, {}, std::move(fn)}); }
  quint64 submit(bool wait) override {
    const quint64 n = test::RecordingGpu::submit(wait);
    for (Pending& p : queued) {
      p.frame = n;
      inFlight.push_back(std::move(p));
    }
    queued.clear();
    finishUpTo(wait ? n : (n > lag ? n - lag : 0));
    return n;
  }
  void finishUpTo(quint64 last) {
    while (!inFlight.empty() && inFlight.front().frame <= last) {
      Pending p = std::move(inFlight.front());
      inFlight.pop_front();
      if (p.read) {
        if (dropRead && dropRead(p.frame, p.texture)) continue;
        const int size = p.texture->width * p.texture->height * bytesPerPixel(p.texture->format);
        p.read(QByteArray(size, static_cast<char>(p.frame & 0xff)));
      }
      if (p.after) p.after();
    }
    completedFrame = std::max<quint64>(completedFrame, last);
  }
  quint64 nativeTexture(GpuTex* t) override { return reinterpret_cast<quint64>(t); }

  quint64 lag = 0;
  int reads = 0;
  std::function<bool(quint64 frame, GpuTex* texture)> dropRead;
  std::vector<Pending> queued;
  std::deque<Pending> inFlight;
};

class Captures : public ::testing::Test {
 protected:
  void SetUp() override {
    setGpu(&gpu);
    comp = std::make_unique<render::Compositor>(std::make_unique<test::VirtualClock>());
    ASSERT_TRUE(comp->init(nullptr));
  }
  void TearDown() override {
    comp.reset();
    EXPECT_EQ(gpu.liveTextures.load(), 0);
    setGpu(nullptr);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) comp->post(FramePlan{});
  }
  // One captureAll of the program in `format`: (first byte, age) per call.
  std::vector<std::pair<int, int>> all(const std::string& id, int w = 64, int h = 36,
                                       CaptureFormat format = CaptureFormat::Bgra) {
    std::vector<std::pair<int, int>> got;
    const int n = comp->captureAll(id, ViewKind{}, w, h, format, [&](Bytes& b, int age) {
      got.emplace_back(b.empty() ? -1 : b[0], age);
    });
    EXPECT_EQ(n, static_cast<int>(got.size()));
    return got;
  }

  DeferringGpu gpu;
  std::unique_ptr<render::Compositor> comp;
};

TEST(CaptureValues, SizesAndSurfaceCodes) {
  const std::pair<int, int> sizes[] = {{7, 6}, {0, 2}, {1, 2}, {-4, 2}, {2, 2}, {1921, 1920}};
  for (const auto& [in, out] : sizes) EXPECT_EQ(render::captureSize(in), out) << in;
  EXPECT_EQ(render::surfaceFormat(CaptureFormat::Rgba), 0u);
  EXPECT_EQ(render::surfaceFormat(CaptureFormat::Bgra), 0x42475241u);
  EXPECT_EQ(render::surfaceFormat(CaptureFormat::Nv12), 0x34323076u);
  EXPECT_EQ(render::surfaceFormat(CaptureFormat::Uyvy), 0x32767579u);
  EXPECT_EQ(render::surfaceFormat(CaptureFormat::BgraOpaque), 0x42475241u);
  EXPECT_EQ(render::surfaceFormat(CaptureFormat::BgraStraight), 0x42475241u);
  EXPECT_EQ(render::surfaceFormat(static_cast<CaptureFormat>(9)), 0u);
}

TEST_F(Captures, FirstCallIsFalseThenTheNewestWithItsAge) {
  Bytes bytes;
  int age = -1;
  EXPECT_FALSE(comp->capture("a", ViewKind{}, 7, 0, CaptureFormat::Rgba, bytes, &age));
  EXPECT_TRUE(bytes.empty());
  frames(1);
  ASSERT_TRUE(comp->capture("a", ViewKind{}, 7, 0, CaptureFormat::Rgba, bytes, &age));
  EXPECT_EQ(bytes.size(), 6u * 2 * 4);  // 7 x 0 asks for 6 x 2
  EXPECT_EQ(age, 0);

  // Delivered a frame later: the age counts from recording.
  gpu.lag = 1;
  frames(2);
  ASSERT_TRUE(comp->capture("a", ViewKind{}, 7, 0, CaptureFormat::Rgba, bytes, &age));
  EXPECT_EQ(age, 1);
}

TEST_F(Captures, BytesPerFormat) {
  const std::pair<CaptureFormat, std::size_t> formats[] = {
      {CaptureFormat::Rgba, 64 * 36 * 4}, {CaptureFormat::Bgra, 64 * 36 * 4},
      {CaptureFormat::Nv12, 64 * 36 * 3 / 2}, {CaptureFormat::Uyvy, 64 * 36 * 2},
      {CaptureFormat::BgraOpaque, 64 * 36 * 4}, {CaptureFormat::BgraStraight, 64 * 36 * 4},
  };
  for (const auto& [format, size] : formats) {
    const std::string id = "f" + std::to_string(static_cast<int>(format));
    Bytes bytes;
    comp->capture(id, ViewKind{}, 64, 36, format, bytes, nullptr);
    frames(1);
    ASSERT_TRUE(comp->capture(id, ViewKind{}, 64, 36, format, bytes, nullptr)) << id;
    EXPECT_EQ(bytes.size(), size) << id;
  }
}

TEST_F(Captures, CaptureAllEveryOtherFrameGivesBothInOrder) {
  EXPECT_TRUE(all("x").empty());
  for (int round = 0; round < 3; ++round) {
    frames(2);
    const auto got = all("x");
    ASSERT_EQ(got.size(), 2u) << round;
    EXPECT_EQ(got[0].first + 1, got[1].first);  // frame order
    EXPECT_EQ(got[0].second, 1);
    EXPECT_EQ(got[1].second, 0);
  }
}

TEST_F(Captures, FramesOverSixOldAreDroppedSilently) {
  all("old");
  frames(5);  // frames 1 to 3 recorded
  std::vector<int> ages;
  const auto collect = [&](Bytes&, int age) { ages.push_back(age); };
  EXPECT_EQ(comp->captureAll("old", ViewKind{}, 64, 36, CaptureFormat::Bgra, collect, 9), 1);
  EXPECT_EQ(ages, std::vector<int>{6});
  all("old2");
  frames(5);
  EXPECT_EQ(comp->captureAll("old2", ViewKind{}, 64, 36, CaptureFormat::Bgra, collect, 15), 0);
}

TEST(CaptureBuffer, KeepsFourAndReusesVectors) {
  render::CaptureBuf buf;
  for (int frame = 1; frame <= 6; ++frame) buf.queue(frame).assign(100, std::uint8_t(frame));
  ASSERT_EQ(buf.frames.size(), 4u);
  EXPECT_EQ(buf.frames.front().first, 3);
  EXPECT_EQ(buf.frames.back().first, 6);
  // The dropped vectors came back for the later frames.
  EXPECT_TRUE(buf.spare.empty());
  EXPECT_GE(buf.frames.back().second.capacity(), 100u);
}

// The bytes of frames a reader of every frame gives back come round again
// for the next frames (a vector given back is marked by its spare room;
// one made afresh has none); a reader that kept many frames gets no more
// than a few of them reused; and bytes given back after the compositor is
// gone are freed.
TEST_F(Captures, BytesGivenBackAreReusedAFewAtMostAndOutliveTheCompositor) {
  const auto capture = [&](const std::function<void(Bytes&)>& take) {
    comp->captureAll("r", ViewKind{}, 64, 36, CaptureFormat::Bgra, [&](Bytes& b, int) { take(b); });
  };
  const auto marked = [](const Bytes& b) { return b.capacity() > b.size(); };
  all("r");
  int fresh = 0;
  for (int i = 0; i < 30; ++i) {
    frames(1);
    const Compositor::BytesReturn back = comp->captureReturn("r");
    ASSERT_TRUE(back);
    capture([&](Bytes& b) {
      if (!marked(b)) {
        ++fresh;
        b.reserve(b.size() + 64);
      }
      back(std::move(b));
    });
  }
  EXPECT_LE(fresh, 2);

  std::vector<Bytes> held;
  for (int i = 0; i < 12; ++i) {
    frames(1);
    capture([&](Bytes& b) {
      b.reserve(b.size() + 64);
      held.push_back(std::move(b));
    });
  }
  ASSERT_EQ(held.size(), 12u);
  const Compositor::BytesReturn back = comp->captureReturn("r");
  for (Bytes& b : held) back(std::move(b));
  int reused = 0;
  for (int i = 0; i < 12; ++i) {
    frames(1);
    capture([&](Bytes& b) {
      reused += marked(b);
      held.push_back(std::move(b));
    });
  }
  EXPECT_EQ(reused, static_cast<int>(render::CaptureBuf::kSpareKept));

  EXPECT_FALSE(comp->captureReturn("never asked for"));
  comp.reset();
  back(std::move(held.back()));
}

// A reader of every frame that swaps its own earlier vector in (as a
// sender's queue does), or copies the picture and leaves the vector, has
// those vectors come round for the next frames instead of one being made
// for each, and each still carries its own frame's picture. Two frames at
// a time come through, with the device a frame behind.
TEST_F(Captures, VectorsAReaderLeavesBehindComeRoundAgain) {
  const auto marked = [](const Bytes& b) { return b.capacity() > b.size(); };
  gpu.lag = 1;
  for (const bool swapsIn : {true, false}) {
    SCOPED_TRACE(swapsIn ? "swaps its vector in" : "copies");
    const std::string id = swapsIn ? "swap" : "copy";
    all(id);
    int fresh = 0, calls = 0, previous = -1;
    Bytes mine;
    for (int i = 0; i < 30; ++i) {
      frames(i % 3 == 0 ? 2 : 1);
      comp->captureAll(id, ViewKind{}, 64, 36, CaptureFormat::Bgra, [&](Bytes& b, int) {
        ++calls;
        ASSERT_EQ(b.size(), 64u * 36 * 4);
        EXPECT_EQ(b.front(), b.back());
        EXPECT_NE(int(b.front()), previous);
        previous = b.front();
        if (!marked(b)) {
          ++fresh;
          b.reserve(b.size() + 64);
        }
        if (swapsIn)
          std::swap(mine, b);
        else
          mine = b;
      });
    }
    EXPECT_GE(calls, 35);
    EXPECT_LE(fresh, 3);
  }
}

// A reader of the newest frame asks for the frame after its call only (for
// a few frames after its first call, its interval not yet known); one that
// calls rarely is also recorded shortly before its next call is due. A
// reader of every frame keeps the slot recorded every frame. Each call after
// the first takes a picture, never older than the interval allows.
TEST_F(Captures, EachReaderIsRecordedForTheFramesItTakes) {
  struct Case {
    const char* reader;
    int every;     // frames between calls
    bool all;      // captureAll rather than capture
    int recorded;  // of 24 frames
    int oldest;    // the oldest picture taken after the first interval
  };
  const Case cases[] = {
      {"a monitor repainting every frame", 1, false, 24, 0},
      {"a thumbnail repainting every 3 frames", 3, false, 3 + 7, 2},
      {"a picture read every 8 frames", 8, false, 3 + 2 * 2, 2},
      {"an output reading every frame", 1, true, 24, 0},
      {"an encoder reading every other frame", 2, true, 24, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    TearDown();
    SetUp();
    const int before = gpu.reads;
    std::vector<int> ages;
    for (int f = 0; f < 24; ++f) {
      if (f % c.every == 0) {
        int age = -1;
        Bytes bytes;
        bool took = false;
        if (c.all) {
          took = comp->captureAll("s", ViewKind{}, 64, 36, CaptureFormat::Rgba,
                                  [&](Bytes&, int a) { age = std::max(age, a); }) > 0;
        } else {
          took = comp->capture("s", ViewKind{}, 64, 36, CaptureFormat::Rgba, bytes, &age);
        }
        if (f > 0) {
          EXPECT_TRUE(took) << f;
          ages.push_back(age);
        }
      }
      frames(1);
    }
    EXPECT_EQ(gpu.reads - before, c.recorded);
    ASSERT_FALSE(ages.empty());
    if (ages.size() > 1) {
      EXPECT_EQ(*std::max_element(ages.begin() + 1, ages.end()), c.oldest);
    }
    EXPECT_LE(ages.front(), 6);
  }
}

TEST_F(Captures, AFirstCallRecordsTheNextThreeFramesAndTheSlotGoesAt121) {
  Bytes bytes;
  comp->capture("s", ViewKind{}, 64, 36, CaptureFormat::Rgba, bytes, nullptr);
  const int before = gpu.reads;
  frames(10);
  EXPECT_EQ(gpu.reads - before, 3);
  EXPECT_EQ(comp->captureSlotCount(), 1u);
  frames(110);  // 120 frames since the request
  EXPECT_EQ(comp->captureSlotCount(), 1u);
  frames(1);
  EXPECT_EQ(comp->captureSlotCount(), 0u);
  EXPECT_FALSE(comp->capture("s", ViewKind{}, 64, 36, CaptureFormat::Rgba, bytes, nullptr));
  comp->releaseCapture("s");
  EXPECT_EQ(comp->captureSlotCount(), 0u);
  frames(12);  // the released targets are disposed
}

TEST_F(Captures, AChangedConfigurationNeverDeliversOldFrames) {
  gpu.lag = 2;
  all("c");
  frames(3);
  // Frames of the old format are still in flight.
  EXPECT_TRUE(all("c", 64, 36, CaptureFormat::Uyvy).empty());
  gpu.finishUpTo(1000);
  EXPECT_TRUE(all("c", 64, 36, CaptureFormat::Uyvy).empty());
  frames(1);
  gpu.finishUpTo(1000);
  const auto got = all("c", 64, 36, CaptureFormat::Uyvy);
  ASSERT_EQ(got.size(), 1u);
  // Another view is another configuration too.
  EXPECT_EQ(comp->captureAll("c", ViewKind{ViewKind::kPreview, {}}, 64, 36, CaptureFormat::Uyvy,
                             nullptr),
            0);
}

TEST_F(Captures, Nv12PlanesOfDifferentFramesNeverMix) {
  gpu.lag = 0;
  Bytes bytes;
  comp->capture("n", ViewKind{}, 64, 36, CaptureFormat::Nv12, bytes, nullptr);
  // The first frame loses its chroma plane, the second its luma plane.
  const quint64 first = static_cast<quint64>(gpu.submits.load()) + 1;
  gpu.dropRead = [first](quint64 frame, GpuTex* t) {
    return (frame == first && t->format == TexFormat::RG8) ||
           (frame == first + 1 && t->format == TexFormat::R8);
  };
  frames(2);
  EXPECT_FALSE(comp->capture("n", ViewKind{}, 64, 36, CaptureFormat::Nv12, bytes, nullptr));
  frames(1);
  ASSERT_TRUE(comp->capture("n", ViewKind{}, 64, 36, CaptureFormat::Nv12, bytes, nullptr));
  ASSERT_EQ(bytes.size(), 64u * 36 * 3 / 2);
  EXPECT_EQ(bytes.front(), bytes.back());  // both planes of one frame
}

// A device whose pictures the CPU makes: while `cpuPicture` is set, every
// view's pass started from pixels of that value (opaque), which a capture
// hands to the capture workers; otherwise drawn and read back as the
// deferring device does.
class CpuPictureGpu : public DeferringGpu {
 public:
  bool software() const override { return true; }
  std::shared_ptr<const QByteArray> pendingFill(const GpuTex* t, int* stride) const override {
    if (!cpuPicture) return DeferringGpu::pendingFill(t, stride);
    auto pixels = std::make_shared<QByteArray>(qsizetype(t->width) * t->height * 4,
                                               static_cast<char>(cpuPicture));
    for (qsizetype i = 3; i < pixels->size(); i += 4) (*pixels)[i] = static_cast<char>(255);
    if (stride) *stride = t->width * 4;
    return pixels;
  }
  int cpuPicture = 0;
};

// The workers' picture of a frame may arrive after the device's picture of
// the next frame was handed out: it is never handed out after that one,
// neither to a reader of every frame nor to a reader of the newest.
TEST(CaptureOrder, APictureOlderThanOneHandedOutIsNotHandedOutLate) {
  CpuPictureGpu gpu;
  setGpu(&gpu);
  {
    render::Compositor comp(std::make_unique<test::VirtualClock>());
    ASSERT_TRUE(comp.init(nullptr));
    const auto all = [&] {
      std::vector<int> got;  // the first byte of each picture handed out
      comp.captureAll("all", ViewKind{}, 64, 36, CaptureFormat::Rgba,
                      [&](Bytes& b, int) { got.push_back(b.empty() ? -1 : b[0]); });
      return got;
    };
    Bytes newest;
    const auto capture = [&] {
      return comp.capture("newest", ViewKind{}, 64, 36, CaptureFormat::Rgba, newest, nullptr);
    };
    all();
    capture();
    // A frame the CPU made, its conversions held up on the workers; the
    // next one drawn by the device and read back at once.
    comp.captureConverter().hold(true);
    gpu.cpuPicture = 200;
    comp.post(FramePlan{});
    gpu.cpuPicture = 0;
    comp.post(FramePlan{});
    const std::vector<int> first = all();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0], 200);
    ASSERT_TRUE(capture());
    EXPECT_NE(newest.front(), 200);
    // The held pictures arrive now, after those.
    comp.captureConverter().hold(false);
    comp.captureConverter().wait();
    const std::vector<int> late = all();
    EXPECT_TRUE(late.empty()) << late.front();
    EXPECT_FALSE(capture()) << int(newest.front());
    comp.post(FramePlan{});
    EXPECT_EQ(all().size(), 1u);
    EXPECT_TRUE(capture());
  }
  setGpu(nullptr);
}

TEST_F(Captures, CaptureNowWithoutARenderThreadRecordsInline) {
  gpu.lag = 3;
  Bytes bytes;
  ASSERT_TRUE(comp->captureNow("now", ViewKind{}, 64, 36, CaptureFormat::Uyvy, bytes));
  EXPECT_EQ(bytes.size(), 64u * 36 * 2);
}

TEST_F(Captures, SurfacesNeedADeviceThatMakesThem) {
  EXPECT_EQ(comp->captureSurfaces("s", ViewKind{}, 64, 36, CaptureFormat::Bgra, nullptr), -1);
}

TEST_F(Captures, MonitorCopiesKeepTheAspectAndShowTheNewestFinished) {
  comp->setOutputSize(1920, 1080);
  frames(1);  // the size is applied on the render thread
  EXPECT_FALSE(comp->display(ViewKind{}, 1000, 1000).valid);
  gpu.lag = 1;
  frames(1);
  EXPECT_FALSE(comp->display(ViewKind{}, 1000, 1000).valid);  // drawn, not finished
  frames(1);
  auto shown = comp->display(ViewKind{}, 1000, 1000);
  ASSERT_TRUE(shown.valid);
  EXPECT_EQ(shown.width, 1000);
  EXPECT_EQ(shown.height, 562);
  const quint64 first = shown.texture;
  frames(1);
  shown = comp->display(ViewKind{}, 1000, 1000);
  EXPECT_NE(shown.texture, first);  // the next slot of the ring

  comp->display(ViewKind{}, 10, 10);
  frames(2);
  shown = comp->display(ViewKind{}, 10, 10);
  ASSERT_TRUE(shown.valid);
  EXPECT_EQ(shown.width, 16);
  EXPECT_EQ(shown.height, 16);
  EXPECT_EQ(comp->monitorCopyCount(), 2u);
  comp->display(ViewKind{}, 1000, 1000);
  frames(30);
  EXPECT_EQ(comp->monitorCopyCount(), 2u);
  frames(1);
  EXPECT_EQ(comp->monitorCopyCount(), 0u);
  frames(12);
}

// Presents one picture at a time, waiting for the test to let it go when
// asked to hold.
class ScreenGpu : public DeferringGpu {
 public:
  struct Picture {
    int id;
  };
  std::shared_ptr<void> retain(GpuTex*) override {
    return std::make_shared<Picture>(Picture{++retained});
  }
  bool present(void* screen, const std::shared_ptr<void>& picture, int w, int h, bool limited,
               int barLevel) override {
    std::unique_lock lock(m);
    shown.push_back(static_cast<Picture*>(picture.get())->id);
    sizes.emplace_back(w, h);
    cv.notify_all();
    cv.wait(lock, [&] { return !hold; });
    return true;
  }
  void releaseScreen(void* screen) override {
    std::lock_guard lock(m);
    released.push_back(screen);
  }
  bool waitShown(std::size_t n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return shown.size() >= n; });
  }
  void setHold(bool on) {
    {
      std::lock_guard lock(m);
      hold = on;
    }
    cv.notify_all();
  }

  std::mutex m;
  std::condition_variable cv;
  bool hold = false;
  int retained = 0;
  std::vector<int> shown;
  std::vector<std::pair<int, int>> sizes;
  std::vector<void*> released;
};

TEST(Screens, IdsNewestPictureOnlyAndRemoval) {
  ScreenGpu gpu;
  setGpu(&gpu);
  {
    render::Compositor comp(std::make_unique<test::VirtualClock>());
    ASSERT_TRUE(comp.init(nullptr));
    comp.setOutputSize(320, 180);
    int target1 = 0, target2 = 0;
    EXPECT_EQ(comp.addScreen(&target1, ViewKind{}, false), 0);  // no render thread yet
    comp.startStepping();
    EXPECT_EQ(comp.addScreen(nullptr, ViewKind{}, false), 0);
    const int a = comp.addScreen(&target1, ViewKind{}, false);
    const int b = comp.addScreen(&target2, ViewKind{ViewKind::kMixPreview, "no mix"}, true);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    gpu.setHold(true);
    comp.post(FramePlan{});
    comp.step();
    ASSERT_TRUE(gpu.waitShown(1));  // frame 1 is being presented
    // Changing what a screen shows does not wait for its present.
    auto changed = std::async(std::launch::async, [&] { comp.setScreen(a, ViewKind{}, false); });
    EXPECT_EQ(changed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    comp.post(FramePlan{});
    comp.step();
    comp.post(FramePlan{});
    comp.step();
    gpu.setHold(false);
    ASSERT_TRUE(gpu.waitShown(2));
    // Frames 2 and 3 came while frame 1 was presented: only 3 is shown.
    comp.removeScreen(a);
    EXPECT_EQ(gpu.shown, (std::vector<int>{1, 3}));
    EXPECT_EQ(gpu.sizes[1], (std::pair<int, int>{320, 180}));
    EXPECT_EQ(comp.presentedFrames.load(), 2u);
    // The screen without a picture got nothing.
    ASSERT_EQ(gpu.released.size(), 1u);
    EXPECT_EQ(gpu.released[0], &target1);
    comp.removeScreen(a);  // twice: nothing
    comp.removeScreen(77);
    EXPECT_EQ(comp.addScreen(&target1, ViewKind{}, false), 3);  // ids never reused
    comp.stopThread();  // removes the screens first
    EXPECT_EQ(gpu.released.size(), 3u);
  }
  setGpu(nullptr);
}

}  // namespace
}  // namespace brv
