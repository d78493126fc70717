// Start-up and shutdown of the engine, the output format, the playback
// devices and the view interests.
#include <QByteArray>
#include <charconv>
#include <optional>

#include "app/store.h"
#include "app/thread_role.h"
#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/engine_clock.h"
#include "engine/gpu.h"
#include "engine/view_kind.h"
#include "state/vocab/frame_rate.h"

namespace brv {

namespace {

// Reads "%dx%d" as the C library would: each number may be preceded by white
// space and a sign, and the 'x' must follow the first number directly. A
// number that does not fit an int counts as not read.
std::optional<std::pair<int, int>> parseSize(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  auto readInt = [&](int& out) {
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    if (p < end && *p == '+') {
      ++p;
      if (p < end && *p == '-') return false;
    }
    const auto [q, ec] = std::from_chars(p, end, out);
    if (ec != std::errc()) return false;
    p = q;
    return true;
  };
  int width = 0, height = 0;
  if (!readInt(width)) return std::nullopt;
  if (p >= end || *p != 'x') return std::nullopt;
  ++p;
  if (!readInt(height)) return std::nullopt;
  return std::make_pair(width, height);
}

}  // namespace

bool Engine::init(std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;

  gpu_ = GpuDevice::create(error);
  if (!gpu_) return false;
  setGpuDevice(gpu_.get());

  compositor_ = Compositor::create();
  if (!compositor_) {
    *error = "The compositor could not be created";
    return false;
  }
  if (!compositor_->init(error)) return false;

  // OpenGL may composite on the GUI thread when asked to; Metal never does.
  const bool guiThreadRendering = qgetenv("BRV_RENDER_THREAD") == "0";
  if (gpu_->isMetal() || !guiThreadRendering) {
    compositor_->startThread();
    setThreadRole(ThreadRole::Gui, 0);
  }

  audioEngine_ = AudioEngine::create();
  audioEngine_->start();

  applyFormat();

  connect(store_, &Store::changed, this, &Engine::onProductionChanged);
  connect(store_, &Store::settingsChanged, this, &Engine::onSettingsChanged);

  applyDevices();

  frameTimer_->onTimeout = [this] { tick(); };
  installFrameArrivalHook();
  nextDeadline_ = now();

  sync();
  applyAudio();

  // The first frame runs on the next turn of the event loop.
  frameTimer_->start(0);
  return true;
}

void Engine::shutdown() {
  frameTimer_->stop();
  // A clock frame the clock input queued before it stopped must find no
  // clock input: it would run a frame and arm the timer again.
  clockSource_.clear();
  autoClockSource_.clear();
  // Nothing may rebuild sources or devices once the machinery is down.
  disconnect(store_, nullptr, this, nullptr);
  makeCurrent();
  disposeAll();
  if (audioEngine_) audioEngine_->stop();
  if (compositor_) {
    compositor_->stopThread();
    compositor_.reset();
  }
  if (gpu_) {
    gpu_->release();
    setGpuDevice(nullptr);
    gpu_.reset();
  }
}

void Engine::applyFormat() {
  const auto size = parseSize(store_->settings.display.outputSize);
  const int width = size ? size->first : 1920;
  const int height = size ? size->second : 1080;
  makeCurrent();
  if (compositor_) compositor_->setOutputSize(width, height);
  fps_ = renderFps(store_->settings.display.frameRate);
}

void Engine::applyDevices() {
  if (!audioEngine_) return;
  const AudioOutputsSettings& outputs = store_->settings.audioOutputs;

  // One device pair is not opened twice: when master and headphones share
  // it, only the headphones open it.
  AudioOut master = outputs.master;
  if (master.device != "None" && master.device == outputs.headphones.device &&
      master.channels == outputs.headphones.channels)
    master.device = "None";

  auto apply = [this](const std::string& name, const AudioOut& out) {
    const std::string text = out.device + "|" + out.channels;
    auto it = appliedDevices_.find(name);
    if (it != appliedDevices_.end() && it->second == text) return;
    appliedDevices_[name] = text;
    audioEngine_->setDevice(name, out.device, out.channels);
  };
  apply("master", master);
  apply("headphones", outputs.headphones);
  const AudioBusOutputs& b = outputs.buses;
  const std::pair<const char*, const AudioOut*> buses[] = {
      {"A", &b.A}, {"B", &b.B}, {"C", &b.C}, {"D", &b.D}, {"E", &b.E}, {"F", &b.F}, {"G", &b.G}};
  for (const auto& [name, out] : buses) apply(name, *out);

  vaudio::apply(*audioEngine_, outputs);
}

void Engine::reopenAudioDevices() {
  appliedDevices_.clear();
  vaudio::reset(false);
  applyDevices();
}

void Engine::makeCurrent() {
  if (gpu_) gpu_->makeCurrent();
}

void Engine::addViewInterest(const ViewKind& view) {
  switch (view.kind) {
    case ViewKind::kInput:
      ++inputViewInterest_[view.key];
      break;
    case ViewKind::kMultiView:
      ++multiviewInterest_[view.index == 1 ? 1 : 0];
      break;
    case ViewKind::kLayers:
      ++maskViewInterest_[view.index];
      break;
    default:  // always drawn
      break;
  }
}

namespace {

template <class Map, class Key>
void dropInterest(Map& counts, const Key& key) {
  auto it = counts.find(key);
  if (it == counts.end()) return;
  if (it->second <= 1)
    counts.erase(it);
  else
    --it->second;
}

}  // namespace

void Engine::removeViewInterest(const ViewKind& view) {
  switch (view.kind) {
    case ViewKind::kInput:
      dropInterest(inputViewInterest_, view.key);
      break;
    case ViewKind::kMultiView: {
      std::int32_t& count = multiviewInterest_[view.index == 1 ? 1 : 0];
      if (count > 0) --count;
      break;
    }
    case ViewKind::kLayers:
      dropInterest(maskViewInterest_, view.index);
      break;
    default:
      break;
  }
}

// sync and disposeAll live in sources/source_sync.cpp, applyAudio in
// mix/apply_audio.cpp and tick in frame/frame_loop.cpp.

void Engine::onProductionChanged(const StoreChange& change) {
  // The frame loop's own run-time values concern no source and no sound.
  if (change.runTimeOnly()) return;
  sync();
  applyAudio();
}

void Engine::onSettingsChanged() {
  applyFormat();
  applyDevices();
  applyAudio();
}

}  // namespace brv
