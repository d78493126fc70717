#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/catalog/function_engine.h"
#include "outputs/vcam/controller.h"
#include "outputs/vcam/pixel_copy.h"
#include "outputs/vcam/v4l2_backend.h"
#include "outputs/vcam/v4l2_device.h"
#include "outputs/vcam/vcam_functions.h"
#include "outputs/vcam/vcam_module.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "state/settings_display_outputs.h"
#include "engine/engine_test_support.h"
#include "test_support.h"

using namespace brv;
using namespace brv::vcam;

namespace {

// Captures of a flat UYVY picture, counted per capture slot. With
// `keepLeft` they keep what the reader left in the vector for the next
// picture, as the compositor's captures do, and count the vectors made.
class FlatCaptures : public out::CaptureSource {
 public:
  std::atomic<int> calls{0};
  std::vector<std::string> released;
  bool keepLeft = false;
  int made = 0;
  std::vector<std::uint8_t> kept;
  int captureAll(const std::string&, const ViewKind&, int w, int h, int format, const PixelCallback& cb,
                 std::int64_t) override {
    calls += 1;
    std::vector<std::uint8_t> bytes;
    if (keepLeft) bytes.swap(kept);
    if (bytes.capacity() == 0) ++made;
    bytes.resize(static_cast<size_t>(w * h * 2));
    for (size_t i = 0; i < bytes.size(); i += 2) {
      bytes[i] = 0x80;      // chroma
      bytes[i + 1] = 0x51;  // luma
    }
    cb(std::move(bytes), 0);
    if (keepLeft) kept.swap(bytes);
    return format == 3 ? 1 : 0;
  }
  void releaseCapture(const std::string& id) override { released.push_back(id); }
};

// A controller over test files, with the engine's parts stood in for.
class VirtualCameras : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProduction();
    Store::get().settings.outputs.slots.assign(4, OutputSlot{});
  }
  std::unique_ptr<Controller> make(std::unique_ptr<Backend> backend) {
    Services s;
    s.backend = std::move(backend);
    s.captures = captures;
    s.viewFor = [this](int index) {
      ViewKind v;
      if (Store::get().settings.outputs.slots[static_cast<size_t>(index)].source == "MultiView")
        v.kind = ViewKind::kMultiView;
      return v;
    };
    s.sizeFor = [](int) { return std::pair<int, int>(64, 36); };
    s.fps = [] { return 25.0; };
    s.multiview = [this](int change) { multiviewUsers = std::max(0, multiviewUsers + change); };
    return std::make_unique<Controller>(std::move(s));
  }
  std::unique_ptr<Controller> files() { return make(std::make_unique<FileBackend>(dir.path())); }
  std::string run(const std::string& name, const std::string& value) {
    try {
      for (const auto& def : cameraFunctions())
        if (def.name == name) {
          FunctionCall call = makeCall(name, {}, value);
          def.handler(engine, CallArgs{call, name, "", value, nullptr});
        }
    } catch (const std::exception& e) {
      return e.what();
    }
    return "ok";
  }
  std::vector<bool> running(const Controller& c) {
    std::vector<bool> r;
    for (int i = 0; i < 4; ++i) r.push_back(c.running(i));
    return r;
  }

  QTemporaryDir dir;
  Engine engine;
  std::shared_ptr<FlatCaptures> captures = std::make_shared<FlatCaptures>();
  int multiviewUsers = 0;
};

}  // namespace

TEST_F(VirtualCameras, ValueSelectsCameras) {
  auto& slots = Store::get().settings.outputs.slots;
  struct Case {
    const char* value;
    std::vector<int> cameras;
  } cases[] = {{"3", {2}}, {"2 ", {1}}, {" 4", {3}}, {"", {0}}, {"  ", {0}}};
  for (const auto& c : cases) EXPECT_EQ(selectCameras(c.value, slots), c.cameras) << "[" << c.value << "]";
  slots[1].virtualCam = slots[3].virtualCam = true;
  EXPECT_EQ(selectCameras("", slots), (std::vector<int>{1, 3}));
  // The whole Value is the number, as the fullscreen outputs': "2x" names none.
  for (const char* bad :
       {"0", "5", "abc", "-2", "99999999999999999999", "2x", "+3", "3.0", "0x3"}) {
    try {
      selectCameras(bad, slots);
      ADD_FAILURE() << bad;
    } catch (const ApiError& e) {
      EXPECT_STREQ(e.what(), "Invalid virtual camera (Value = 1 to 4)");
    }
  }
}

TEST_F(VirtualCameras, StartStopAndTheRunningFlags) {
  auto c = files();
  auto& flags = Store::get().production.outputStatus.virtualCameras;
  flags.clear();
  EXPECT_EQ(run("StartVirtualCamera", "3"), "ok");
  EXPECT_EQ(running(*c), (std::vector<bool>{false, false, true, false}));
  ASSERT_EQ(flags.size(), 4u);  // grown from nothing at the first start
  EXPECT_TRUE(flags[2]);
  EXPECT_EQ(run("StartVirtualCamera", "3"), "ok");  // already running: nothing changes
  EXPECT_EQ(run("StartVirtualCamera", "0"), "Invalid virtual camera (Value = 1 to 4)");

  auto& slots = Store::get().settings.outputs.slots;
  slots[1].virtualCam = slots[3].virtualCam = true;
  EXPECT_EQ(run("StopVirtualCamera", "3"), "ok");
  EXPECT_FALSE(flags[2]);
  EXPECT_EQ(run("StartStopVirtualCamera", ""), "ok");  // neither runs: both start
  EXPECT_EQ(running(*c), (std::vector<bool>{false, true, false, true}));
  c->stop(3, true, false);
  EXPECT_EQ(run("StartStopVirtualCamera", ""), "ok");  // one runs: both stop
  EXPECT_EQ(running(*c), (std::vector<bool>(4, false)));
  EXPECT_EQ(captures->released, (std::vector<std::string>{"vcam:2", "vcam:3", "vcam:1"}));
}

TEST_F(VirtualCameras, MissingDeviceTextAndStatus) {
  QTemporaryDir devices;  // a /dev without cameras
  auto c = make(std::make_unique<V4l2Backend>(devices.path()));
  const std::string hint = c->backend()->installHint();
  EXPECT_NE(hint.find("modprobe v4l2loopback devices=4 card_label=\"Brivane Video 1,"), std::string::npos);
  EXPECT_EQ(run("StartVirtualCamera", "1"), "Brivane Video 1 not found. " + hint);
  const auto lines = virtualCameraStatus();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Backend: V4L2");
  EXPECT_EQ(lines[1], "Brivane Video 1 (Output 1): stopped - device not found - Brivane Video 1 not found. " + hint);
  EXPECT_EQ(lines[2], "Brivane Video 2 (Output 2): stopped - device not found");
  EXPECT_EQ(lines[5], hint);
  // Creating the cameras needs root: the operator is shown the command.
  EXPECT_NE(virtualCameraInstallText(true).find(loadModuleCommand()), std::string::npos);
  EXPECT_NE(virtualCameraInstallText(false).find("modprobe -r v4l2loopback"), std::string::npos);
  c.reset();
  EXPECT_EQ(run("StartVirtualCamera", "1"), "Function not available: StartVirtualCamera");
}

TEST_F(VirtualCameras, SettingsSyncViewsAndMultiviewCount) {
  auto c = files();
  auto& slots = Store::get().settings.outputs.slots;
  slots[0].virtualCam = true;
  c->syncWithSettings();
  EXPECT_TRUE(c->running(0));
  // Started by function while its setting is off: a sync leaves it alone.
  EXPECT_EQ(run("StartVirtualCamera", "2"), "ok");
  c->syncWithSettings();
  EXPECT_TRUE(c->running(1));

  slots[1].source = "MultiView";
  c->refreshViews();
  c->refreshViews();
  EXPECT_EQ(multiviewUsers, 1);
  slots[1].source = "Output";
  c->refreshViews();
  EXPECT_EQ(multiviewUsers, 0);
  slots[1].source = "MultiView";
  c->refreshViews();
  c->stop(1, true, false);
  EXPECT_EQ(multiviewUsers, 0);

  slots[0].virtualCam = false;
  c->syncWithSettings();
  EXPECT_FALSE(c->running(0));
}

TEST_F(VirtualCameras, FramesReachTheFileAndStopWithTheCamera) {
  auto c = files();
  EXPECT_EQ(run("StartVirtualCamera", "1"), "ok");
  auto* device = dynamic_cast<V4l2Device*>(c->worker(0)->device.get());
  ASSERT_NE(device, nullptr);
  for (int f = 0; f < 3; ++f) Controller::frame(*c->shared(), f, 25);
  ASSERT_TRUE(test::waitFor([&] { return device->written() >= 1; }));
  const QByteArray bytes = test::readFile(dir.filePath("video1"));
  ASSERT_EQ(bytes.size(), 64 * 36 * 2);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x51);  // YUYV: luma first
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x80);
  EXPECT_EQ(c->worker(0)->rateNum.load(), 25);
  Controller::frame(*c->shared(), 3, 0);
  EXPECT_EQ(c->worker(0)->rateNum.load(), 30000);
  EXPECT_EQ(c->worker(0)->rateDen.load(), 1001);
  c->stop(0, true, false);
  const int before = captures->calls;
  Controller::frame(*c->shared(), 4, 25);
  EXPECT_EQ(captures->calls, before);  // a stopped camera is no longer fed
}

// The storage of the pictures a camera sent goes back to its capture
// through the queue, so a few vectors go round however many frames are
// sent, and each frame still reaches the device.
TEST_F(VirtualCameras, SentPixelsGoBackToTheCapture) {
  captures->keepLeft = true;
  auto c = files();
  EXPECT_EQ(run("StartVirtualCamera", "1"), "ok");
  auto* device = dynamic_cast<V4l2Device*>(c->worker(0)->device.get());
  ASSERT_NE(device, nullptr);
  for (int f = 0; f < 20; ++f) {
    Controller::frame(*c->shared(), f, 25);
    ASSERT_TRUE(test::waitFor([&] { return device->written() >= f + 1; })) << f;
  }
  EXPECT_LE(captures->made, 4);
  c->stop(0, true, false);
}

TEST(VirtualCameraRates, FromTheFrameRate) {
  struct Case {
    double fps;
    int num, den;
  } cases[] = {{0, 30000, 1001}, {29.97, 30000, 1001}, {59.94, 60000, 1001}, {23.976, 24000, 1001}, {25, 25, 1},
               {50, 50, 1}};
  for (const auto& c : cases) {
    int num = 0, den = 0;
    cameraRate(c.fps, &num, &den);
    EXPECT_EQ(num, c.num) << c.fps;
    EXPECT_EQ(den, c.den) << c.fps;
  }
}

TEST(VirtualCameraPixels, CopySwapAndNv12Strides) {
  // Rows of 6 bytes into rows 8 apart: the gap bytes stay as they were.
  const std::vector<std::uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<std::uint8_t> dst(16, 0xEE);
  copyRows(dst.data(), 8, src.data(), 6, 6, 2);
  EXPECT_EQ(dst, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE}));
  dst.assign(16, 0xEE);
  swapPairRows(dst.data(), 8, src.data(), 6, 6, 2);
  EXPECT_EQ(dst, (std::vector<std::uint8_t>{2, 1, 4, 3, 6, 5, 0xEE, 0xEE, 8, 7, 10, 9, 12, 11, 0xEE, 0xEE}));

  // Long enough for the wide path and an odd tail of pairs, in place.
  std::vector<std::uint8_t> wide(3840 + 6);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> swapped = wide;
  swapPairs(swapped.data(), swapped.data(), swapped.size());
  for (size_t i = 0; i < wide.size(); i += 2) {
    ASSERT_EQ(swapped[i], wide[i + 1]) << i;
    ASSERT_EQ(swapped[i + 1], wide[i]) << i;
  }

  // BT.709 red and white as camera readers' BT.601, in YUYV order.
  const std::vector<std::uint8_t> uyvy = {102, 63, 240, 63, 128, 235, 128, 235};
  std::vector<std::uint8_t> yuyv(8);
  uyvy709ToYuyv601(yuyv.data(), uyvy.data(), uyvy.size());
  EXPECT_EQ(yuyv, (std::vector<std::uint8_t>{82, 90, 82, 240, 235, 128, 235, 128}));
  // The wide path gives what one pair at a time gives, clamping included.
  std::vector<std::uint8_t> any(4096 + 12);
  for (size_t i = 0; i < any.size(); ++i) any[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  std::vector<std::uint8_t> whole(any.size()), pairs(any.size());
  uyvy709ToYuyv601(whole.data(), any.data(), any.size());
  for (size_t i = 0; i < any.size(); i += 4) uyvy709ToYuyv601(pairs.data() + i, any.data() + i, 4);
  EXPECT_EQ(whole, pairs);

  // NV12 4x2: four luma bytes per row, one chroma row, into a stride of 6.
  const std::vector<std::uint8_t> nv12 = {1, 2, 3, 4, 5, 6, 7, 8, 90, 91, 92, 93};
  std::vector<std::uint8_t> y(12, 0), uv(6, 0);
  EXPECT_TRUE(copyNv12(y.data(), uv.data(), 6, nv12.data(), nv12.size(), 4, 2));
  EXPECT_EQ(y, (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0}));
  EXPECT_EQ(uv, (std::vector<std::uint8_t>{90, 91, 92, 93, 0, 0}));
  EXPECT_FALSE(copyNv12(y.data(), uv.data(), 6, nv12.data(), nv12.size() - 1, 4, 2));
}

TEST(VirtualCameraDevices, FramesOfAnotherSizeOrFormatAreDropped) {
  QTemporaryDir dir;
  FileBackend backend(dir.path());
  OpenResult r = backend.open(1, 8, 4, {}, 25);
  ASSERT_TRUE(r.device);
  EXPECT_EQ(r.format, 3);
  auto* device = static_cast<V4l2Device*>(r.device.get());
  Frame frame;
  frame.width = 8;
  frame.height = 4;
  frame.format = 3;
  frame.pixels.assign(8 * 4 * 2 - 1, 1);  // one byte short
  device->send(frame, 25, 1);
  frame.pixels.push_back(1);
  frame.width = 6;  // another size
  device->send(frame, 25, 1);
  frame.width = 8;
  frame.format = 2;  // NV12 for a YUYV device
  device->send(frame, 25, 1);
  EXPECT_EQ(device->written(), 0);
  frame.format = 3;
  device->send(frame, 25, 1);
  device->send(frame, 25, 1);
  EXPECT_EQ(device->written(), 2);
  EXPECT_EQ(QFileInfo(dir.filePath("video2")).size(), 8 * 4 * 2);  // the newest frame only
}

TEST(VirtualCameraModule, CamerasSwitchedOnInTheSettingsStartShortlyAfterLaunch) {
  QTemporaryDir dir;
  qputenv("BRV_VCAM_FAKE_DIR", dir.path().toUtf8());
  test::resetProduction();
  Store::get().settings.outputs.slots.assign(4, OutputSlot{});
  Store::get().settings.outputs.slots[0].virtualCam = true;
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"vcam", &vcam::init, &vcam::shutdown}, {"vcam", &vcam::init, nullptr}}, context);
  Controller* c = Controller::instance();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->running(0));  // not at once: about 500 ms later
  EXPECT_TRUE(test::waitFor([c] { return c->running(0); }));
  EXPECT_EQ(c->backend()->name(), "V4L2 (files)");
  // A camera already where the call would put it: the caller is told.
  EXPECT_EQ(engine.functions().execute(makeCall("StartVirtualCamera", {}, "1")),
            "Nothing changed: Brivane Video 1 is already running");
  EXPECT_EQ(engine.functions().execute(makeCall("StopVirtualCamera", {}, "1")), "");
  EXPECT_FALSE(c->running(0));
  EXPECT_EQ(engine.functions().execute(makeCall("StopVirtualCamera", {}, "")),
            "Nothing changed: Brivane Video 1 is not running");
  Store::get().settings.outputs.slots[2].virtualCam = true;
  EXPECT_EQ(engine.functions().execute(makeCall("StopVirtualCamera", {}, "")),
            "Nothing changed: Brivane Video 1 and 3 are not running");
  EXPECT_TRUE(engine.functions().nothingMatched());
  modules.stop();
  EXPECT_EQ(Controller::instance(), nullptr);
  qunsetenv("BRV_VCAM_FAKE_DIR");
}

// On a machine with the v4l2loopback cameras loaded, camera 1 takes frames.
TEST(VirtualCameraModule, RealDeviceTakesFrames) {
  V4l2Backend backend;
  if (backend.deviceNames()[0].empty()) GTEST_SKIP() << "no Brivane Video 1 device here";
  OpenResult r = backend.open(0, 640, 360, {}, 25);
  ASSERT_TRUE(r.device) << r.error;
  Frame frame;
  frame.width = r.width;
  frame.height = r.height;
  frame.format = r.format;
  frame.pixels.assign(static_cast<size_t>(r.width * r.height * 2), 128);
  r.device->send(frame, 25, 1);
  EXPECT_EQ(static_cast<V4l2Device*>(r.device.get())->written(), 1);
}
