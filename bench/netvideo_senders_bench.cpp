// What the network output controller's frame hook costs the render thread,
// and what the CPU un-premultiply costs a sender thread, in one run.
//
// Prints: the hook's time per frame for one 1080p UYVY sender and for eight
// senders of the same view (a capture stand-in that copies one converted
// 1080p picture into each sender's recycled buffer, as the compositor's
// read-back does; the senders' threads pop every frame), and their ratio;
// then the un-premultiply of one 1080p BGRA picture beside a memcpy of it.
// Then what a received picture costs: an OMT input copying one 1080p UYVY
// frame into a pooled frame, and one 1080p BGRA picture through the Syphon
// loopback (published flipped, delivered to an input, copied into its
// frame), each beside a memcpy of the same bytes.
// Run by hand: ./build/bench/netvideo_senders_bench
#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "app/store.h"
#include "bench_main.h"
#include "engine/compositor.h"
#include "outputs/netvideo/ndi/ndi_sender.h"
#include "outputs/netvideo/netout/output_controller.h"
#include "outputs/netvideo/omt/omt_source.h"
#include "outputs/netvideo/syphon/syphon_loopback.h"
#include "outputs/netvideo/syphon/syphon_servers.h"
#include "outputs/netvideo/syphon/syphon_source.h"
#include "state/input_state.h"

namespace {

using namespace brv;

class CopyingCompositor : public Compositor {
 public:
  CopyingCompositor() : picture(1920 * 1080 * 2, 0x80) {}
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return true; }
  void addFrameHook(FrameHook hook) override { this->hook = std::move(hook); }
  int captureAll(const std::string&, const ViewKind&, int, int, CaptureFormat, const CaptureCallback& callback,
                 long long) override {
    back.resize(picture.size());
    std::memcpy(back.data(), picture.data(), picture.size());
    callback(back, 0);
    return 1;
  }
  int outputWidth() const override { return 1920; }
  int outputHeight() const override { return 1080; }
  FrameHook hook;
  Bytes picture, back;
};

// Pops every frame on a thread of its own, as a sender does.
class DrainingSender : public netout::Sender {
 public:
  explicit DrainingSender(const netout::SenderPlan& plan) : name_(plan.name) {
    thread_ = std::thread([this] {
      netout::Frame f;
      while (!stop_)
        if (queue_.pop(f, 100)) ++popped;
    });
  }
  ~DrainingSender() override {
    stop_ = true;
    queue_.close();
    thread_.join();
  }
  bool ok() const override { return true; }
  bool hasVideo() const override { return true; }
  const std::string& name() const override { return name_; }
  void setVideoFormat(int, int, bool) override {}
  void push(netout::Frame& f) override { queue_.push(f); }
  netout::SenderStats stats() const override { return {}; }
  std::atomic<int> popped{0};

 private:
  std::string name_;
  netout::FrameQueue queue_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double hookMs(int senders) {
  Store::get().settings.outputs.slots.assign(std::size_t(senders), OutputSlot{});
  for (OutputSlot& slot : Store::get().settings.outputs.slots) slot.ndi = true;
  CopyingCompositor compositor;
  netout::ControllerServices services;
  services.compositor = &compositor;
  netout::OutputController controller(
      nullptr, "ndi", netout::Proto::Ndi,
      [](const netout::SenderPlan& plan, std::string*) { return std::make_unique<DrainingSender>(plan); },
      [](std::string*) { return true; }, services);
  controller.reconcile();
  controller.publish();
  for (int i = 0; i < 10; ++i) compositor.hook(i, 29.97);  // buffers reach their steady sizes
  return brv::bench::medianMs(60, [&](int i) {
    compositor.hook(100 + i, 29.97);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the senders drain
  }) - 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // input cards paint text
  const double one = hookMs(1), eight = hookMs(8);
  std::printf("frame hook, 1 sender of 1080p UYVY:   %.3f ms per frame\n", one);
  std::printf("frame hook, 8 senders of 1080p UYVY:  %.3f ms per frame (%.2f x one sender)\n", eight,
              eight / one);

  std::vector<std::uint8_t> bgra(1920 * 1080 * 4), copy(bgra.size());
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i + 3] = std::uint8_t(i / 4 % 256);
    bgra[i] = bgra[i + 1] = bgra[i + 2] = std::uint8_t(bgra[i + 3] / 2);
  }
  std::vector<std::uint8_t> work = bgra;
  const double unpremultiply = brv::bench::medianMs(30, [&](int) {
    std::memcpy(work.data(), bgra.data(), bgra.size());
    ndi::unpremultiply(work.data(), bgra.size() / 4);
  });
  const double memcpyMs = brv::bench::medianMs(30, [&](int) { std::memcpy(copy.data(), bgra.data(), bgra.size()); });
  std::printf("un-premultiply 1080p BGRA (with its copy): %.3f ms; memcpy: %.3f ms (%.2f x)\n", unpremultiply,
              memcpyMs, unpremultiply / memcpyMs);

  std::vector<std::uint8_t> uyvy(1920 * 1080 * 2, 0x80), uyvyCopy(uyvy.size());
  {
    InputState in;
    in.key = "omt";
    in.type = "OMT";
    OmtSource source(in);
    omt::MediaFrame f;
    f.type = omt::kTypeVideo;
    f.codec = omt::kUyvy;
    f.width = 1920;
    f.height = 1080;
    f.frameRateN = 30;
    f.frameRateD = 1;
    f.data = uyvy.data();
    f.dataLength = int(uyvy.size());
    const double receive = brv::bench::medianMs(30, [&](int) { source.onVideo(f); });
    const double copyMs =
        brv::bench::medianMs(30, [&](int) { std::memcpy(uyvyCopy.data(), uyvy.data(), uyvy.size()); });
    std::printf("OMT input, 1080p UYVY into a pooled frame: %.3f ms; memcpy: %.3f ms (%.2f x)\n", receive, copyMs,
                receive / copyMs);
  }
  {
    auto owned = std::make_unique<syphon::LoopbackPlatform>();
    syphon::LoopbackPlatform* loopback = owned.get();
    auto previous = syphon::setPlatform(std::move(owned));
    auto server = loopback->createServer("Bench");
    InputState in;
    in.key = "syphon";
    in.type = "Syphon";
    in.source.deviceId = syphon::targetId(syphon::servers().at(0));
    {
      syphon::SyphonSource source(in);
      source.start();
      const double loop =
          brv::bench::medianMs(30, [&](int) { server->publish(bgra.data(), 1920, 1080, 1920 * 4); });
      std::printf("Syphon loopback, 1080p BGRA published and received: %.3f ms; memcpy: %.3f ms (%.2f x)\n", loop,
                  memcpyMs, loop / memcpyMs);
    }
    server.reset();
    syphon::setPlatform(std::move(previous));
  }
  return 0;
}
