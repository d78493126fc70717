/*
 * Checks which senders the settings ask for, how the controller makes, keeps, replaces and drops
 * them, and how the frame queue sheds old frames. The fixture gives the controller a fake
 * compositor and a factory of recording senders, so no NDI runtime is needed. A test edits the
 * process-wide Store, calls update(), then looks at the senders, errors and counters left behind.
 * Frames move only when a test calls the stored frame hook by hand: the hook asks for captures,
 * the fake answers at once, and the picture ends in Recording::push.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine_test_support.h"
#include "outputs/netvideo/netout/output_controller.h"
#include "test_support.h"

using namespace brv;
using namespace brv::netout;

namespace {

// Answers every capture with one frame of bytes that name the capture.
class FakeCompositor : public Compositor {
 public:
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return true; }
  void addFrameHook(FrameHook hook) override { hooks.push_back(std::move(hook)); }
  // Calls back before it returns, on the caller's thread, so a test can check what was pushed as
  // soon as the hook comes back, without waiting.
  int captureAll(const std::string& id, const ViewKind& view, int w, int h, CaptureFormat format,
                 const CaptureCallback& callback, long long) override {
    captures.push_back(id);
    views.push_back(view);
    // Two bytes a pixel for Uyvy and four for the rest: 1280 x 720 gives 1,843,200 or 3,686,400
    // bytes.
    Bytes bytes(std::size_t(w) * h * (format == CaptureFormat::Uyvy ? 2 : 4), 0x42);
    callback(bytes, 0);
    // Read after the callback, which may change the buffer: 0 means it took the bytes and left an
    // empty buffer in their place.
    returned.push_back(bytes.size());
    return 1;
  }
  void releaseCapture(const std::string& id) override { released.push_back(id); }
  // Odd, so the 1280 expected in FrameHookCapturesAndPushes has to come from rounding down to an
  // even width.
  int outputWidth() const override { return 1281; }
  int outputHeight() const override { return 720; }

  std::vector<FrameHook> hooks;
  std::vector<std::string> captures, released;
  std::vector<ViewKind> views;
  std::vector<std::size_t> returned;
};

struct Recording : Sender {
  // Keeps its own copy of the plan, since name() hands out a reference into it.
  explicit Recording(const SenderPlan& s) : plan(s) {}
  // Which sender this is: a replacement may be given the address of the
  // one it replaced.
  static inline int count = 0;
  const int serial = ++count;
  bool ok() const override { return true; }
  bool hasVideo() const override { return plan.video; }
  const std::string& name() const override { return plan.name; }
  void setVideoFormat(int n, int d, bool straight) override {
    rate = {n, d};
    straightAlpha = straight;
  }
  void push(Frame& f) override {
    pushed.push_back({f.width, f.height});
    formats.push_back(f.format);
    f.data.clear();
  }
  SenderStats stats() const override { return {}; }
  SenderPlan plan;
  std::pair<int, int> rate{0, 0};
  bool straightAlpha = false;
  std::vector<std::pair<int, int>> pushed;
  std::vector<CaptureFormat> formats;
};

class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Store outlives a test, so settings left by the previous one must go before the
    // controller is built.
    test::resetProduction();
    services.compositor = &compositor;
    services.viewForSlot = [](int slot) {
      ViewKind v;
      v.kind = slot == 1 ? ViewKind::kMultiView : ViewKind::kOutput;
      return v;
    };
    // Gives no slot a size of its own; the pictures then follow the compositor's 1281 x 720.
    services.sizeForSlot = [](int, int&, int&) { return false; };
    // A running sum of the changes: it returns to 0 only if every multiview sender that was
    // counted in is counted out again.
    services.multiview = [this](int change) { multiview += change; };
    controller = std::make_unique<OutputController>(
        nullptr, "ndi", Proto::Ndi,
        [this](const SenderPlan& plan, std::string* error) -> std::unique_ptr<Sender> {
          // Counted before the refusal below, so failed attempts show up in the count too.
          ++made[planKey(plan)];
          if (plan.name == fail) {
            *error = "refused";
            return nullptr;
          }
          return std::make_unique<Recording>(plan);
        },
        [this](std::string* error) {
          if (!available) *error = "NDI Runtime not found";
          return available;
        },
        services);
  }
  void update() {
    controller->reconcile();
    controller->publish();
  }
  // Null when there is no such sender. The cast holds because the factory above makes nothing but
  // Recordings. Ask again after an update(), which may have destroyed the sender an earlier
  // pointer named.
  Recording* sender(const std::string& id) {
    auto it = controller->senders().find(id);
    return it == controller->senders().end() ? nullptr : static_cast<Recording*>(it->second.get());
  }

  FakeCompositor compositor;
  ControllerServices services;
  // Declared after the compositor, so it is destroyed first and never outlives the object its
  // services point to.
  std::unique_ptr<OutputController> controller;
  std::map<std::string, int> made;
  std::string fail;
  bool available = true;
  int multiview = 0;
};

}  // namespace

TEST(NetoutPlans, WantedFromSettings) {
  test::resetProduction();
  AppSettings& s = Store::get().settings;
  // Nine slots with NDI on, yet the ids below stop at out7: the ninth gets no sender.
  s.outputs.slots.assign(9, OutputSlot{});
  for (OutputSlot& slot : s.outputs.slots) slot.ndi = true;
  s.outputs.slots[0].audioChannels = "";
  s.outputs.slots[1].boost20db = true;
  s.outputs.audioNdi = true;
  s.audioOutputs.buses.A.device = "default";
  s.audioOutputs.buses.C.device = "";
  s.outputs.cameraNdi = true;
  test::addInput("cam", "Cam 1", "Camera");
  test::addInput("mic", "Mic", "AudioInput");
  // A colour input gets no plan, while the camera and the audio input do, the latter without
  // video.
  test::addInput("col", "Col", "Colour");
  std::vector<SenderPlan> plans = wantedPlans(Proto::Ndi, s, Store::get().production);
  std::vector<std::string> ids;
  for (const SenderPlan& plan : plans) ids.push_back(plan.id);
  // The order matters: the checks below pick plans by index, such as 10 for bus:C and 12 for
  // cam:mic.
  EXPECT_EQ(ids, (std::vector<std::string>{"out0", "out1", "out2", "out3", "out4", "out5", "out6", "out7", "bus:M",
                                           "bus:A", "bus:C", "cam:cam", "cam:mic"}));
  EXPECT_EQ(plans[0].name, "Brivane - Output 1");
  EXPECT_EQ(plans[0].audio, "Master");
  // 20 dB is an amplitude factor of 10^(20/20) = 10, so the boost changes the key.
  EXPECT_EQ(planKey(plans[1]), "Brivane - Output 2|Master|10.000000|v|Default");
  EXPECT_EQ(plans[10].name, "Brivane - Bus C Audio");
  EXPECT_FALSE(plans[12].video);
  EXPECT_EQ(plans[11].name, "Brivane - Cam 1");
  EXPECT_EQ(plans[11].audio, "ch:cam");
  Store::get().production.outputStatus.ndiOff = true;
  EXPECT_TRUE(wantedPlans(Proto::Ndi, s, Store::get().production).empty());
  EXPECT_EQ(wantedPlans(Proto::Syphon, s, Store::get().production).size(), 0u);  // no slot has Syphon
  // Two channels for each bus letter: AB gives 4 and MABC gives 8. Names that are not a run of bus
  // letters give 2.
  for (auto [source, channels] : std::vector<std::pair<std::string, int>>{
           {"Master", 2}, {"", 2}, {"BusC", 2}, {"ch:k", 2}, {"AB", 4}, {"MABC", 8}, {"x", 2}})
    EXPECT_EQ(tapChannels(source), channels) << source;
}

// A sender is replaced only when its key changes; ndiOff stops every
// sender and releases its capture; a failing factory is asked once per key.
TEST_F(Controller, ReconcilesSenders) {
  AppSettings& s = Store::get().settings;
  s.outputs.slots.assign(2, OutputSlot{});
  s.outputs.slots[0].ndi = s.outputs.slots[1].ndi = true;
  update();
  ASSERT_TRUE(sender("out0") && sender("out1"));
  const int first = sender("out0")->serial;
  // The source is not part of the key, so a new one leaves the sender running.
  s.outputs.slots[0].source = "Preview";
  update();
  ASSERT_TRUE(sender("out0"));
  EXPECT_EQ(sender("out0")->serial, first);
  s.outputs.slots[0].boost20db = true;
  update();
  ASSERT_TRUE(sender("out0"));
  EXPECT_NE(sender("out0")->serial, first);
  EXPECT_EQ(compositor.released, std::vector<std::string>{"ndi:out0"});
  EXPECT_EQ(multiview, 1);  // slot 1 shows a multiview

  Store::get().production.outputStatus.ndiOff = true;
  update();
  EXPECT_TRUE(controller->senders().empty());
  // The first entry is left from the replacement above; turning NDI off adds the other two.
  EXPECT_EQ(compositor.released, (std::vector<std::string>{"ndi:out0", "ndi:out0", "ndi:out1"}));
  EXPECT_EQ(multiview, 0);
  Store::get().production.outputStatus.ndiOff = false;
  fail = "Brivane - Output 2";
  update();
  // Same key, so the factory must not be asked again; a second refusal would make the count below
  // 3.
  update();
  EXPECT_TRUE(sender("out0"));
  EXPECT_FALSE(sender("out1"));
  EXPECT_EQ(made["Brivane - Output 2|Master|1.000000|v|Default"], 2);  // the first make, then once after the off
  ASSERT_FALSE(controller->errors().empty());
  EXPECT_EQ(controller->errors().back(), "Brivane - Output 2: refused");
}

TEST_F(Controller, UnavailableRuntimeIsLoggedOnce) {
  test::WarningLog warnings;
  available = false;
  Store::get().settings.outputs.slots[0].ndi = true;
  update();
  update();
  EXPECT_TRUE(controller->senders().empty());
  EXPECT_EQ(controller->errors(), std::vector<std::string>{"NDI Runtime not found"});
  EXPECT_EQ(warnings.count("ndi output: NDI Runtime not found"), 1);
}

// The hook captures each video sender's view at even sizes and tells the
// sender the rate; without a rate it says 30000/1001; alpha slots take
// straight BGRA from the GPU.
TEST_F(Controller, FrameHookCapturesAndPushes) {
  AppSettings& s = Store::get().settings;
  s.outputs.slots.assign(2, OutputSlot{});
  s.outputs.slots[0].ndi = s.outputs.slots[1].ndi = true;
  s.outputs.slots[1].alpha = "Straight";
  s.outputs.audioNdi = true;  // an audio-only sender gets no feed
  update();
  ASSERT_EQ(compositor.hooks.size(), 1u);
  compositor.hooks[0](1, 0);
  EXPECT_EQ(compositor.captures, (std::vector<std::string>{"ndi:out0", "ndi:out1"}));
  EXPECT_EQ(sender("out0")->pushed, (std::vector<std::pair<int, int>>{{1280, 720}}));
  EXPECT_EQ(sender("out0")->rate, std::make_pair(30000, 1001));
  EXPECT_EQ(sender("out0")->formats[0], CaptureFormat::Uyvy);
  EXPECT_EQ(sender("out1")->formats[0], CaptureFormat::BgraStraight);
  EXPECT_TRUE(sender("out1")->straightAlpha);
  EXPECT_EQ(compositor.returned, (std::vector<std::size_t>{0, 0}));  // buffers travel by exchange
  // A whole rate becomes n/1, while 59.94 becomes the exact fraction 60000/1001.
  compositor.hooks[0](2, 50);
  EXPECT_EQ(sender("out0")->rate, std::make_pair(50, 1));
  compositor.hooks[0](3, 59.94);
  EXPECT_EQ(sender("out0")->rate, std::make_pair(60000, 1001));
  controller.reset();
  compositor.hooks[0](4, 25);  // the hook outlives the controller and finds nothing
  // Three hook calls with two video senders make 6; the fourth call adds none.
  EXPECT_EQ(compositor.captures.size(), 6u);
}

TEST(NetoutQueue, KeepsTheNewestTwo) {
  FrameQueue q;
  // The third push drops the frame of width 1, so 2 and 3 come out, in that order, and dropped()
  // is 1.
  for (int w : {1, 2, 3}) {
    Frame f;
    f.width = w;
    q.push(f);
  }
  Frame out;
  ASSERT_TRUE(q.pop(out, 0));
  EXPECT_EQ(out.width, 2);
  ASSERT_TRUE(q.pop(out, 0));
  EXPECT_EQ(out.width, 3);
  EXPECT_FALSE(q.pop(out, 10));
  EXPECT_EQ(q.dropped(), 1);
  // Passes whether close() comes before or during the wait, as a closed queue also refuses a later
  // pop. Without the wake, join() would sit out the long timeout.
  std::thread waiter([&] { EXPECT_FALSE(q.pop(out, 60000)); });
  q.close();  // wakes the waiting pop
  waiter.join();
  Frame f;
  q.push(f);
  EXPECT_FALSE(q.pop(out, 0));  // closed, even with a frame queued
}
