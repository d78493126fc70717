// The compositor's harness operations, called by name as the harness does.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

#include "compositor_fakes.h"
#include "render/compositor/compositor.h"
#include "render/compositor/harness_operations.h"

namespace brv {
namespace {

// Runs a compositor on a recording Gpu and a virtual clock and keeps its operations by name, so
// that tests reach them through QVariant arguments alone.
class HarnessOps : public ::testing::Test {
 protected:
  void SetUp() override {
    setGpu(&gpu);
    auto c = std::make_unique<test::VirtualClock>();
    clock = c.get();
    comp = std::make_unique<render::Compositor>(std::move(c));
    ASSERT_TRUE(comp->init(nullptr));
    // The operations get a function that yields the compositor rather than the pointer itself, so
    // they also have to cope with getting none.
    for (auto& [name, op] : render::harnessOperations([this] { return comp.get(); }))
      ops[name] = op;
  }
  void TearDown() override {
    // The compositor goes first, while the Gpu it draws with is still set; the clock pointer
    // dangles from here on.
    comp.reset();
    setGpu(nullptr);
  }
  QVariant call(const std::string& name, QVariantList args = {}) { return ops.at(name)(args); }

  test::RecordingGpu gpu;
  test::VirtualClock* clock = nullptr;
  std::unique_ptr<render::Compositor> comp;
  std::map<std::string, render::HarnessOperation> ops;
};

TEST_F(HarnessOps, FrameHookStallAndLog) {
  std::vector<std::int64_t> frames;
  // Declared with its exact type, since QVariant::fromValue stores the static type and a bare
  // lambda would go in as a different one.
  const render::HarnessFrameHook hook = [&](std::int64_t n, double) { frames.push_back(n); };
  call("addFrameHook", {QVariant::fromValue(hook)});
  comp->post(FramePlan{});
  // Only arms the stall: the clock is read after this call, and the next post moves it by 200 ms.
  call("stallRender", {200});
  const std::int64_t before = clock->t;
  comp->post(FramePlan{});
  EXPECT_EQ(clock->t - before, 200'000'000);  // slept once
  comp->post(FramePlan{});
  EXPECT_EQ(frames, (std::vector<std::int64_t>{1, 2, 3}));

  const QJsonArray log =
      QJsonDocument::fromJson(call("renderLog", {10.0}).toString().toUtf8()).array();
  ASSERT_EQ(log.size(), 3);
  for (const auto& v : log) EXPECT_EQ(v.toObject()["flags"].toInt(), 16);
  // The stall counts as render time of the frame it hit, the second.
  EXPECT_GE(log[1].toObject()["render"].toDouble(), 200.0);
  EXPECT_EQ(call("presentedFrames").toLongLong(), 0);
}

TEST_F(HarnessOps, NeutralAnswersWithoutACompositor) {
  const auto none = render::harnessOperations([] { return nullptr; });
  std::map<std::string, render::HarnessOperation> o(none.begin(), none.end());
  EXPECT_EQ(o.at("renderLog")({1.0}).toString(), "[]");
  EXPECT_EQ(o.at("rendererDropped")({"cam"}).toDouble(), 0.0);
  EXPECT_TRUE(o.at("readView")({"Output"}).value<QImage>().isNull());
}

TEST_F(HarnessOps, ReadViewKnowsViewsAndInputsByName) {
  // These views have a picture before any plan is posted, and the empty name is accepted too.
  for (const char* name : {"Output", "", "Preview", "Multiview", "Multiview2"})
    EXPECT_FALSE(call("readView", {name}).value<QImage>().isNull()) << name;
  // Inputs by key, number or title once a frame has named them.
  auto state = std::make_shared<FrameState>();
  InputState cam;
  cam.key = "k-cam";
  cam.title = "Camera";
  cam.number = 1;
  state->index.emplace(cam.key, 0);
  state->inputs.push_back(cam);
  FramePlan plan;
  plan.state = state;
  comp->post(std::move(plan));
  for (const char* name : {"k-cam", "1", "camera"})
    EXPECT_EQ(call("readView", {name}).value<QImage>().size(), QSize(1920, 1080)) << name;
  // An unknown name gives a null image instead of falling back to the output.
  EXPECT_TRUE(call("readView", {"Nothing"}).value<QImage>().isNull());
}

}  // namespace
}  // namespace brv
