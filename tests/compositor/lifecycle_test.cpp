// The compositor with a real render thread on a recording Gpu: runSync,
// stopping, output sizes, disposing an input (also when a plan drawn after
// it shows the input again), drawing without a thread, a synchronous
// capture of a new slot.
#include <gtest/gtest.h>

#include <thread>

#include "compositor_fakes.h"
#include "logging_gpu.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace {

class CompositorThread : public ::testing::Test {
 protected:
  void SetUp() override {
    setGpu(&gpu);
    comp = std::make_unique<render::Compositor>();
    ASSERT_TRUE(comp->init(nullptr));
  }
  void TearDown() override {
    comp.reset();
    EXPECT_EQ(gpu.liveTextures.load(), 0);
    setGpu(nullptr);
  }
  test::RecordingGpu gpu;
  std::unique_ptr<render::Compositor> comp;
};

TEST(CompositorInit, WithoutADeviceSaysSo) {
  render::Compositor comp;
  std::string error;
  EXPECT_FALSE(comp.init(&error));
  EXPECT_EQ(error, "No GPU device");
}

TEST_F(CompositorThread, RunSyncRunsOnTheRenderThreadAndInlineThere) {
  comp->startThread();
  ASSERT_TRUE(comp->threadRunning());
  std::thread::id ran;
  comp->runSync([&] { ran = std::this_thread::get_id(); });
  EXPECT_NE(ran, std::this_thread::get_id());

  // From inside a hook (on the render thread) it runs at once.
  std::atomic<int> inline_{0};
  std::atomic<bool> hooked{false};
  comp->addFrameHook([&](long long, double) {
    if (hooked.exchange(true)) return;
    comp->runSync([&] { inline_ = std::this_thread::get_id() == ran ? 1 : 2; });
  });
  FramePlan plan;
  comp->post(std::move(plan));
  comp->runSync([] {});
  for (int i = 0; i < 500 && !hooked; ++i) comp->runSync([] {});
  ASSERT_TRUE(hooked);
  EXPECT_EQ(inline_.load(), 1);
}

TEST_F(CompositorThread, StopReleasesEveryWaiterAndLaterCallsRunInline) {
  comp->startThread();
  std::atomic<int> ran{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] {
      for (int k = 0; k < 200; ++k) comp->runSync([&] { ++ran; });
    });
  comp->stopThread();
  for (auto& c : callers) c.join();
  EXPECT_EQ(ran.load(), 800);
  EXPECT_FALSE(comp->threadRunning());
  std::thread::id where;
  comp->runSync([&] { where = std::this_thread::get_id(); });
  EXPECT_EQ(where, std::this_thread::get_id());
}

TEST_F(CompositorThread, AThrowingTaskOrHookIsCaught) {
  comp->startThread();
  comp->addFrameHook([](long long, double) { throw std::runtime_error("hook"); });
  EXPECT_NO_THROW(comp->runSync([] { throw std::runtime_error("task"); }));
  int after = 0;
  comp->post(FramePlan{});
  comp->runSync([&] { after = 1; });
  EXPECT_EQ(after, 1);
}

TEST_F(CompositorThread, AnUnchangedOutputSizeSubmitsNothing) {
  comp->startThread();
  const int submits = gpu.submits.load();
  const int textures = gpu.liveTextures.load();
  comp->setOutputSize(1920, 1080);
  EXPECT_EQ(gpu.submits.load(), submits);
  comp->setOutputSize(1280, 720);
  EXPECT_EQ(gpu.submits.load(), submits + 1);
  EXPECT_EQ(gpu.liveTextures.load(), textures);  // replaced, not added
  EXPECT_EQ(comp->publishedWidth(), 1280);
  EXPECT_EQ(comp->publishedHeight(), 720);
}

TEST_F(CompositorThread, DisposeInputFreesTheKeysTargets) {
  comp->startThread();
  const int textures = gpu.liveTextures.load();
  comp->runSync([&] {
    comp->inputTarget("cam").create(64, 64, TexFormat::RGBA8);
    comp->inputTarget("other").create(64, 64, TexFormat::RGBA8);
  });
  EXPECT_EQ(gpu.liveTextures.load(), textures + 2);
  comp->disposeInput("cam");
  EXPECT_EQ(gpu.liveTextures.load(), textures + 1);
  EXPECT_EQ(comp->inputTargetCount(), 1u);
}

TEST_F(CompositorThread, AnInputDrawnAfterItsDisposalIsFreedByTheFirstStateWithoutIt) {
  // The plan of a frame posted just before the input went (or the last
  // plan drawn again by the flywheel) still shows it after disposeInput.
  const auto planOf = [](const test::SceneBuilder& scene, const std::string& active) {
    FramePlan plan;
    plan.state = scene.state;
    plan.main.active = active;
    return plan;
  };
  test::SceneBuilder empty;
  comp->post(planOf(empty, ""));
  const int textures = gpu.liveTextures.load();

  test::SceneBuilder scene;
  scene.add("cam").frameDelay = 2;  // its own target and a delay ring
  scene.snap("cam", test::solidFrame(64, 36, 200, 10, 10));
  scene.add("other");
  scene.snap("other", test::solidFrame(64, 36, 10, 200, 10));
  const FramePlan shown = planOf(scene, "cam");
  comp->post(FramePlan(shown));
  ASSERT_GT(gpu.liveTextures.load(), textures);
  ASSERT_EQ(comp->inputTargetCount(), 1u);

  comp->disposeInput("cam");
  comp->post(FramePlan(shown));  // the stale plan makes the targets anew
  ASSERT_EQ(comp->inputTargetCount(), 1u);

  test::SceneBuilder after;
  after.add("other");
  after.snap("other", test::solidFrame(64, 36, 10, 200, 10));
  comp->post(planOf(after, ""));
  EXPECT_EQ(comp->inputTargetCount(), 0u);
  EXPECT_TRUE(comp->conversions().empty());
  EXPECT_TRUE(comp->videoDelayRings().empty());
  // "other" is in the state but was never drawn: nothing of it is kept.
  EXPECT_EQ(gpu.liveTextures.load(), textures);

  // An input that stays keeps its targets from one state to the next.
  comp->post(planOf(after, "other"));
  const int withOther = gpu.liveTextures.load();
  test::SceneBuilder same;
  same.add("other");
  same.snap("other", test::solidFrame(64, 36, 10, 200, 10));
  comp->post(planOf(same, "other"));
  EXPECT_EQ(gpu.liveTextures.load(), withOther);
}

TEST_F(CompositorThread, WithoutARenderThreadPostDrawsAtOnceWithFlag16) {
  std::vector<long long> frames;
  comp->addFrameHook([&](long long n, double) { frames.push_back(n); });
  comp->post(FramePlan{});
  comp->post(FramePlan{});
  EXPECT_EQ(frames, (std::vector<long long>{1, 2}));
  const auto log = comp->frameLog().snapshot(0);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].flags, render::kGuiThread);
  EXPECT_EQ(log[1].pictureWait, -1.0f);
  EXPECT_EQ(comp->renderedFrames.load(), 2u);
}

TEST_F(CompositorThread, CaptureNowOfANewSlotDoesNotWaitForTheNextFrame) {
  // No plan is posted, so no frame comes: the render thread records the
  // new slot by itself. A changed size is a new configuration again.
  comp->startThread();
  brv::Compositor::Bytes bytes;
  ASSERT_TRUE(comp->captureNow("now", ViewKind{}, 64, 36, CaptureFormat::Uyvy, bytes));
  EXPECT_EQ(bytes.size(), 64u * 36 * 2);
  ASSERT_TRUE(comp->captureNow("now", ViewKind{}, 32, 18, CaptureFormat::Rgba, bytes));
  EXPECT_EQ(bytes.size(), 32u * 18 * 4);
  EXPECT_EQ(comp->renderedFrames.load(), 0u);
}

TEST_F(CompositorThread, ReadImageAndReadSmallReadAnyViewOnTheRenderThread) {
  comp->startThread();
  const QImage image = comp->readImage(ViewKind{});
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(1920, 1080));
  // A view without a picture is read all the same (as opaque black).
  EXPECT_EQ(comp->readImage(ViewKind{ViewKind::kInput, "cam"}).size(), QSize(1920, 1080));
  EXPECT_EQ(comp->readSmall(ViewKind{ViewKind::kMix, "m"}, 64, 36).size(), QSize(64, 36));
  EXPECT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
}

}  // namespace
}  // namespace brv
