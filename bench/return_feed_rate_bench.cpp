// Pictures a second that each meeting client's return feed, alone, hands its
// sender, on the render thread of a compositor on the OpenGL device drawing
// a 1080p program at 50 and at 30 fps (a GUI timer posts the plans, as the
// frame loop does), with the program standing still and changing every
// frame:
// - the return video Jitsi, Teams, Telemost and MTS Link share (up to 30 a
//   second, at most the program's rate),
// - the same for a Teams meeting that asks for 15 a second ("max-fps"),
//   thinned as the Teams client thins it,
// - Zoom's return picture (the same limit),
// - a call guest's return feed at the call's 30 fps, and at 15 and 60.
// Beside them the frames the compositor drew a second, and the pictures
// an H.264 sender behind the feed encoded a second (at 1280 x 720, with
// its status's reason when fewer than the rate). Run it on four
// pinned cores under Xvfb:
//   taskset -c 11-14 xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/return_feed_rate_bench
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSurfaceFormat>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "call/return_encoder.h"
#include "call/return_feed.h"
#include "engine/sources/video_frame.h"
#include "gl_bench_main.h"
#include "meetings/kit/return_video.h"
#include "meetings/teams/send_pace.h"
#include "meetings/zoom/link/shm.h"
#include "meetings/zoom/return_feed.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gl_gpu.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kWarmMs = 2000, kMeasureMs = 6000;

void runEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// An input "c" of 64x36 pixels on the program: one colour while it stands
// still, bars that move over a fixed texture while it moves, so the
// encoders behind the feeds have motion to code.
constexpr int kSceneW = 64, kSceneH = 36;

std::shared_ptr<VideoFrame> sceneFrame(std::uint64_t generation, bool moving) {
  auto pixels =
      std::make_shared<std::vector<std::uint8_t>>(std::size_t(kSceneW) * kSceneH * 4, 200);
  if (moving) {
    std::uint32_t noise = 12345;
    for (int y = 0; y < kSceneH; ++y)
      for (int x = 0; x < kSceneW; ++x) {
        noise = noise * 1664525u + 1013904223u;
        std::uint8_t* p = pixels->data() + (std::size_t(y) * kSceneW + x) * 4;
        const bool bar = (x + int(generation)) % 16 < 8;
        p[0] = std::uint8_t((bar ? 220 : 40) + (noise >> 28));
        p[1] = std::uint8_t(y * 6 + (noise >> 29));
        p[2] = std::uint8_t(x * 3 + generation);
        p[3] = 255;
      }
  }
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Rgba;
  f->width = kSceneW;
  f->height = kSceneH;
  f->data[0] = pixels->data();
  f->stride[0] = kSceneW * 4;
  f->owner = pixels;
  return f;
}

struct Scene {
  std::shared_ptr<FrameState> state = std::make_shared<FrameState>();
  std::uint64_t generation = 1;

  explicit Scene(double fps) {
    state->fps = fps;
    InputState c;
    c.key = "c";
    c.type = "Colour";
    state->index = {{"c", 0}};
    state->inputs = {c};
    state->sources["c"].frame = sceneFrame(generation, false);
    state->sources["c"].generation = generation;
  }
  // The next frame's plan; a moving program gets a new picture each time.
  FramePlan plan(bool moving) {
    if (moving) {
      auto next = std::make_shared<FrameState>(*state);
      next->sources["c"].generation = ++generation;
      next->sources["c"].frame = sceneFrame(generation, true);
      state = next;
    }
    FramePlan p;
    p.main.active = "c";
    p.state = state;
    return p;
  }
};

struct Counts {
  std::atomic<long> frames{0}, meeting{0}, zoom{0}, guest{0};
};

enum class Feed { Meeting, Teams, Zoom, Guest };

// One feed at the rate it was asked for (the meeting clients' 30, Teams'
// asked rate, the call's return rate).
struct Case {
  Feed feed;
  int rate;
  const char* name;
};

void measure(const Case& only, double fps, bool moving) {
  render::Compositor comp;
  comp.init(nullptr);
  comp.setOutputSize(kW, kH);

  Counts counts;
  // The H.264 sender behind the meeting or call feed, on a track that is
  // always open and goes nowhere.
  media::VideoSender sender;
  if (only.feed == Feed::Guest) {
    sender.setPlan(call::returnSenderPlan());
    sender.maxKbps = 1200;
  }
  sender.fps = only.rate;
  sender.attach({[] { return true; }, [](const std::vector<std::uint8_t>&) {}, {}}, 96, true);
  auto meeting =
      std::make_shared<meet::ReturnVideo>("bench:meeting", [] { return meet::ReturnSize{}; });
  teams::SendPace pace;
  meeting->setTarget(ViewKind{}, [&](media::SendPicture& p) {
    if (only.feed == Feed::Teams && !pace.keep(p.timeUs, only.rate)) return;
    ++counts.meeting;
    sender.push(p);
  });

  zoom::ReturnFeed zoomFeed;
  std::string error;
  std::shared_ptr<zipc::Shm> ring = zipc::Shm::create(zipc::shmName("brv-bench", ::getpid(), 0),
                                                      zipc::ringBytes(1280, 720), &error);
  if (ring) {
    zipc::initRing(*ring);
    zoomFeed.ring = ring;
    zoomFeed.active = true;
    ring->unlink();
  }

  call::ReturnFeed guests;
  guests.sink = [&](const call::ReturnTarget&, call::ReturnFrame& f) {
    ++counts.guest;
    call::pushReturnFrame(f, sender);
  };
  call::ReturnTarget guest;
  guest.key = "guest";
  guest.captureId = "call:guest";
  guest.width = 1280;
  guest.height = 720;
  guest.fps = only.feed == Feed::Guest ? only.rate : 30;
  guests.setTargets({guest});

  comp.addFrameHook([&](long long, double rate) {
    ++counts.frames;
    if (only.feed == Feed::Meeting || only.feed == Feed::Teams) meeting->onFrame(comp, rate);
    if (only.feed == Feed::Zoom) zoom::returnFrame(zoomFeed, comp, rate);
    if (only.feed == Feed::Guest)
      guests.onFrame(comp, rate,
                     std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count());
  });
  comp.startThread();

  Scene scene(fps);
  QTimer frames;
  frames.setTimerType(Qt::PreciseTimer);
  QObject::connect(&frames, &QTimer::timeout, [&] { comp.post(scene.plan(moving)); });
  frames.start(static_cast<int>(1000 / fps));
  runEventsFor(kWarmMs);
  const long f0 = counts.frames, m0 = counts.meeting, g0 = counts.guest;
  const std::uint64_t z0 = zoomFeed.sequence;
  const std::int64_t e0 = sender.stats().frames;
  QElapsedTimer clock;
  clock.start();
  runEventsFor(kMeasureMs);
  const double seconds = clock.nsecsElapsed() / 1e9;
  frames.stop();
  comp.stopThread();
  const media::SendStats encoded = sender.stats();
  const auto rate = [&](double n) { return n / seconds; };
  const double sent = only.feed == Feed::Zoom    ? rate(double(zoomFeed.sequence - z0))
                      : only.feed == Feed::Guest ? rate(counts.guest - g0)
                                                 : rate(counts.meeting - m0);
  std::printf("%-34s 1080p%.0f, program %-6s: drawn %5.1f fps, sent %5.1f pictures/s (up to %d)",
              only.name, fps, moving ? "moving" : "still", rate(counts.frames - f0), sent,
              only.rate);
  // Zoom's plug-in encodes its pictures in its own process.
  if (only.feed != Feed::Zoom)
    std::printf(", encoded %5.1f %s%s%s", rate(double(encoded.frames - e0)),
                encoded.encoder.c_str(), encoded.rateNote.empty() ? "" : ": ",
                encoded.rateNote.c_str());
  std::printf("\n");
  std::fflush(stdout);
  meeting->stop();
  sender.stop();
}

}  // namespace

int main(int argc, char** argv) {
  bench::useGlSurfaceDefaults();
  QGuiApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  std::string error;
  std::unique_ptr<GlGpu> device = GlGpu::make(&error);
  if (!device) {
    std::printf("no OpenGL device: %s\n", error.c_str());
    return 1;
  }
  setGpu(device.get());
  for (const Case& c : {Case{Feed::Meeting, 30, "Jitsi/Teams/Telemost/MTS Link"},
                        Case{Feed::Zoom, 30, "Zoom"}, Case{Feed::Guest, 30, "call guest"}})
    for (double fps : {50.0, 30.0})
      for (bool moving : {false, true}) measure(c, fps, moving);
  // The rates a meeting or a call asks for, on the 50p program.
  for (const Case& c : {Case{Feed::Teams, 15, "Teams asking 15 a second"},
                        Case{Feed::Guest, 15, "call guest at 15 fps"},
                        Case{Feed::Guest, 60, "call guest at 60 fps"}})
    for (bool moving : {false, true}) measure(c, 50.0, moving);
  setGpu(nullptr);
  device->release();
  return 0;
}
