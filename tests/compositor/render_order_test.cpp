// The passes of one frame in their order, against a golden log: mixes,
// program with a plain picture-in-picture overlay drawn straight from its
// source, preview (which a "Preview" input shows, so it is drawn in its
// place rather than by a later reader), then input and layer views. The Mix
// input's preview is read by nothing here, so it is not drawn.
#include <gtest/gtest.h>

#include <QFile>

#include "logging_gpu.h"
#include "render/compositor/compositor.h"
#include "test_support.h"

namespace brv {
namespace {

TEST(RenderOrder, OnePlanMatchesTheGoldenLog) {
  test::LoggingGpu gpu;
  setGpu(&gpu);
  {
    render::Compositor comp(std::make_unique<test::VirtualClock>());
    ASSERT_TRUE(comp.init(nullptr));
    comp.setOutputSize(320, 180);

    test::SceneBuilder scene;
    scene.add("cam");
    scene.add("img");
    scene.add("m1", "Mix");
    scene.add("clip");
    scene.add("pre", "Preview");
    scene.add("logo");
    scene.snap("cam", test::solidFrame(64, 36, 200, 0, 0));
    scene.snap("img", test::solidFrame(32, 18, 0, 200, 0));
    scene.snap("clip", test::solidFrame(16, 9, 0, 0, 200));
    scene.snap("logo", test::solidFrame(16, 9, 200, 200, 0));
    scene.layer("img", 0, "cam");
    FramePlan plan;
    plan.mixes.push_back(test::mixPlan("m1", "cam", "img"));
    plan.main.active = "m1";
    OverlayPlan logo;
    logo.input = "logo";
    logo.settings.type = "PictureInPicture";
    logo.settings.pip.zoom = 0.25;
    plan.main.overlays = {logo};
    plan.previewKey = "img";
    plan.viewInputs = {"cam", "clip"};
    plan.viewMasks = {3};
    plan.state = scene.state;
    gpu.clearLog();
    comp.post(std::move(plan));

    const std::string log = gpu.text(comp.targetNames());
    QFile golden(test::dataPath("render_order.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    EXPECT_EQ(log, golden.readAll().toStdString()) << "this frame drew:\n" << log;
  }
  setGpu(nullptr);
}

}  // namespace
}  // namespace brv
