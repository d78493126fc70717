// The service's return feeds: the program picture and a bus sent back
// into the meeting while it is connected.
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/mix/audio_types.h"
#include "engine/plan/frame_planner.h"
#include "engine/switching/switcher.h"
#include "media/clock.h"
#include "media/video_sender.h"
#include "meet/telemost/facade.h"
#include "meet/telemost/goloom.h"
#include "meet/telemost/return_feed.h"
#include "meet/telemost/service.h"

namespace brv::telemost {

// Ratios within 0.01 of 16:9 get the full 1280 × 720. A 1080 × 1920 output has ratio 0.5625, which
// gives 405 × 720 and, with the low bit cleared, 404 × 720; 2560 × 1080 gives 1280 × 540. Sides
// under 2 count as 1, which also avoids a division by zero.
std::pair<int, int> returnSize(int width, int height) {
  const double ratio = (width < 2 ? 1.0 : double(width)) / (height < 2 ? 1.0 : double(height));
  if (ratio + 0.01 < 16.0 / 9.0) return {std::max(2, int(std::lround(ratio * 720))) & ~1, 720};
  if (ratio - 0.01 > 16.0 / 9.0) return {1280, std::max(2, int(std::lround(1280 / ratio))) & ~1};
  return {1280, 720};
}

// At 60 fps a frame adds 0.5, so every second one is due; at 25 fps it adds the full 1. The cap of
// 2 keeps a stall from saving up a long burst.
double accrueCredit(double credit, double fps) { return std::min(2.0, credit + std::min(1.0, 30.0 / std::max(fps, 1.0))); }

std::string tapNameFor(const std::vector<std::string>& keys, const std::string& audioSource) {
  std::string name = "mm:";
  for (std::size_t i = 0; i < keys.size(); ++i) name += (i ? "," : "") + keys[i];
  // "Bus B" gives 'B', and a name of another form falls back to 'M'. Keys a and b with "Bus B"
  // make "mm:a,b:B".
  const char bus = audioSource.size() == 5 && audioSource.rfind("Bus ", 0) == 0 ? audioSource[4] : 'M';
  return name + ":" + bus;
}

void Service::installFrameHook() {
  Compositor* compositor = engine ? engine->compositor() : nullptr;
  if (!compositor) return;
  // The hook captures a share of the feed and not the service, so it stays valid after the service
  // is gone.
  std::shared_ptr<ReturnFeed> feed = returnFeed;
  compositor->addFrameHook([feed, compositor](long long, double fps) { returnHook(*feed, *compositor, fps); });
}

void returnHook(ReturnFeed& feed, Compositor& compositor, double fps) {
  // Held through pushVideo, so once stopFeeds has cleared goloom under this mutex, the hook can no
  // longer be using the session.
  std::lock_guard lock(feed.mutex);
  if (!feed.active || !feed.goloom) return;
  feed.credit = accrueCredit(feed.credit, fps);
  const auto [w, h] = returnSize(compositor.outputWidth(), compositor.outputHeight());
  // Asked for on each frame while active, even when no picture is due. A failed capture returns
  // before credit is spent, so the next frame can still send.
  if (!compositor.capture("telemost:return", feed.view, w, h, CaptureFormat::Nv12, feed.buffer, nullptr)) return;
  // Slightly below 1 because fractions such as three times 1/3 at 90 fps may add up to just under
  // it.
  if (feed.credit < 0.999) return;
  feed.credit -= 1;
  // NV12 takes 1.5 bytes a pixel: 1280 × 720 needs 1,382,400 bytes.
  const std::size_t need = std::size_t(w) * std::size_t(h) * 3 / 2;
  if (feed.buffer.size() < need) return;
  media::SendPicture picture;
  picture.data.assign(feed.buffer.begin(), feed.buffer.begin() + std::ptrdiff_t(need));
  picture.width = w;
  picture.height = h;
  picture.timeUs = media::nowUs();
  feed.goloom->pushVideo(picture);
}

// Runs again on each frameRendered signal while video is on, so a changed source, output slot or
// connection state takes effect without restarting the feeds. A name that matches no branch leaves
// the view on the output.
void Service::configureReturnVideo() {
  const bool active = videoOn && status.state == QLatin1String("connected");
  ViewKind view;
  view.kind = ViewKind::kOutput;
  if (active) {
    std::string name = setup.videoSource;
    if (name.size() >= 7 && name.rfind("Output", 0) == 0) {
      // "Output2" and "Output 2" both read n = 2 and take slots[1].source. A number outside the
      // slots becomes plain "Output", which matches no branch below.
      std::size_t i = 6;
      while (i < name.size() && name[i] == ' ') ++i;
      int n = 0;
      while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) n = n * 10 + (name[i++] - '0');
      const auto& slots = Store::get().settings.outputs.slots;
      name = n >= 1 && std::size_t(n) <= slots.size() ? slots[std::size_t(n - 1)].source : std::string("Output");
    }
    if (name == "Preview") {
      view.kind = ViewKind::kPreview;
    } else if (name == "MultiView" || name == "MultiView1") {
      view.kind = ViewKind::kMultiView;
    } else if (name == "MultiView2") {
      view.kind = ViewKind::kMultiView;
      view.index = 1;
    } else if (name.rfind("Mix", 0) == 0 && engine) {
      // Mix numbers count from 1 in the setting and from 0 in the switcher: "Mix 2" asks for "1".
      // An empty or "main" context stays on the output view.
      const int n = std::atoi(name.c_str() + 3);
      const std::string ctx = engine->switcher().mixContextFor(std::to_string(n - 1));
      if (ctx != "main" && !ctx.empty()) {
        view.kind = ViewKind::kMix;
        view.key = ctx;
      }
    } else if (name.rfind("Input", 0) == 0) {
      if (const InputState* in = Store::get().resolve(name.substr(5))) {
        view.kind = ViewKind::kInput;
        view.key = in->key;
      }
    }
  }
  // The flag pairs one addMultiviewUser with one removeMultiviewUser; without it, these repeated
  // runs would add a user each time.
  const bool held = view.kind == ViewKind::kMultiView;
  if (held != multiviewHeld && engine) {
    if (held)
      engine->planner().addMultiviewUser();
    else
      engine->planner().removeMultiviewUser();
    multiviewHeld = held;
  }
  // The three fields change under one lock, so the hook can't combine a new view with an old
  // session.
  std::lock_guard lock(returnFeed->mutex);
  returnFeed->active = active;
  returnFeed->view = view;
  returnFeed->goloom = active ? goloom : nullptr;
}

void Service::startFeeds() {
  // Also joins a running audio thread; assigning a new std::thread over a joinable one would
  // terminate the program.
  stopFeeds();
  const bool video = setup.videoSource != "None";
  const bool audio = setup.audioSource != "None";
  goloom->setSending(video, audio && !status.mutedSelf);
  if (video) {
    if (engine) frameConnection = QObject::connect(engine, &Engine::frameRendered, this, [this] { configureReturnVideo(); });
    {
      std::lock_guard lock(returnFeed->mutex);
      // A full credit makes the first captured picture due at once.
      returnFeed->credit = 1.0;
    }
    videoOn = true;
    configureReturnVideo();
  }
  if (audio) {
    // Set first, because refreshAudioTap returns early and pump ends at once while it is false.
    audioRunning = true;
    refreshAudioTap();
    audioThread = std::thread([this] { pump(); });
  }
}

void Service::stopFeeds() {
  if (frameConnection) QObject::disconnect(frameConnection);
  frameConnection = {};
  videoOn = false;
  {
    std::lock_guard lock(returnFeed->mutex);
    returnFeed->active = false;
    returnFeed->goloom = nullptr;
  }
  if (multiviewHeld) {
    if (engine) engine->planner().removeMultiviewUser();
    multiviewHeld = false;
  }
  // The thread is joined before the tap is taken away, so pump is no longer reading it or pushing
  // to the session when stopFeeds returns.
  audioRunning = false;
  if (audioThread.joinable()) audioThread.join();
  std::shared_ptr<AudioTap> tap;
  {
    std::lock_guard lock(tapMutex);
    tap = std::move(audioTap);
    tapName.clear();
  }
  if (tap && engine && engine->audioEngine()) engine->audioEngine()->removeTap(tap);
}

void Service::refreshAudioTap() {
  if (!audioRunning || setup.audioSource == "None") return;
  const std::string name = tapNameFor(inputKeys(), setup.audioSource);
  // The name holds the input keys and the bus, so an unchanged name means the present tap still
  // fits.
  if (name == tapName) return;
  AudioEngine* audio = engine ? engine->audioEngine() : nullptr;
  if (!audio) return;
  // The new tap is added before the old one is removed, and pump holds its own share, so a swap in
  // mid-pass doesn't free the ring it reads.
  std::shared_ptr<AudioTap> fresh = audio->addTap(name, 2), old;
  {
    std::lock_guard lock(tapMutex);
    old = std::move(audioTap);
    audioTap = fresh;
    tapName = name;
  }
  if (old) audio->removeTap(old);
}

void Service::pump() {
  std::vector<float> buffer(1920, 0.0f);
  while (audioRunning) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::shared_ptr<AudioTap> tap;
    {
      std::lock_guard lock(tapMutex);
      tap = audioTap;
    }
    // The buffer's 1920 floats hold 960 stereo frames; other channel counts are skipped.
    if (!tap || tap->channels != 2) continue;
    const std::size_t available = tap->ring.queued();
    // Keeps delay from piling up: with 6000 queued, 4080 are dropped and 1920 remain.
    if (available > 4800) tap->ring.drop(available - 1920);
    for (;;) {
      const std::size_t n = tap->ring.read(buffer.data(), 960);
      if (n == 0) break;
      goloom->pushAudio(buffer.data(), n);
      // A short read means the ring is drained, so the thread goes back to sleep.
      if (n < 960) break;
    }
  }
}

}  // namespace brv::telemost
