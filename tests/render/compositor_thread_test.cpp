// The compositor on each real back end: the device goes to the render
// thread (or stays on the GUI thread when it cannot move), frames are drawn
// and the program reads back as opaque black.
#include <gtest/gtest.h>

#include <QImage>

#include "gpu_fixture.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace {

class CompositorOnDevice : public ::testing::TestWithParam<test::BackEnd> {
 protected:
  void SetUp() override {
    std::string error;
    device = test::makeDevice(GetParam(), &error);
    if (!device) GTEST_SKIP() << error;
    setGpu(device.get());
  }
  void TearDown() override {
    if (!device) return;
    device->makeCurrent();
    setGpu(nullptr);
    device->release();
  }
  std::unique_ptr<Gpu> device;
};

TEST_P(CompositorOnDevice, DrawsFramesAndReadsTheProgram) {
  {
    render::Compositor comp;
    ASSERT_TRUE(comp.init(nullptr));
    comp.setOutputSize(320, 180);
    comp.startThread();
    // QRhi over OpenGL keeps its context on this thread.
    EXPECT_EQ(comp.threadRunning(), GetParam() != test::BackEnd::RhiGl);
    std::atomic<int> frames{0};
    comp.addFrameHook([&](long long, double) { ++frames; });
    comp.post(FramePlan{});
    for (int i = 0; i < 200 && frames == 0; ++i) comp.runSync([] {});
    const QImage image = comp.readImage(ViewKind{});
    ASSERT_EQ(image.size(), QSize(320, 180));
    EXPECT_EQ(image.pixel(10, 10), qRgba(0, 0, 0, 255));
    EXPECT_GE(frames.load(), 1);
    comp.stopThread();
    device->makeCurrent();
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CompositorOnDevice,
                         ::testing::Values(test::BackEnd::Gl, test::BackEnd::RhiGl,
                                           test::BackEnd::RhiVulkan),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });

}  // namespace
}  // namespace brv
