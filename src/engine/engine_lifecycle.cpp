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

  devices_.gpu = GpuDevice::create(error);
  if (!devices_.gpu) return false;
  setGpuDevice(devices_.gpu.get());

  devices_.compositor = Compositor::create();
  Compositor* compositor = devices_.compositor.get();
  if (!compositor) {
    *error = "The compositor could not be created";
    return false;
  }
  if (!compositor->init(error)) return false;

  // OpenGL may composite on the GUI thread when asked to; Metal never does.
  const bool guiThreadRendering = qgetenv("BRV_RENDER_THREAD") == "0";
  if (devices_.gpu->isMetal() || !guiThreadRendering) {
    compositor->startThread();
    setThreadRole(ThreadRole::Gui, 0);
  }

  devices_.audio = AudioEngine::create();
  devices_.audio->start();

  applyFormat();

  connect(store_, &Store::changed, this, &Engine::onProductionChanged);
  connect(store_, &Store::settingsChanged, this, &Engine::onSettingsChanged);

  applyDevices();

  frameLoop_.start();
  sources_.sync();
  mix_.apply();

  // The first frame runs on the next turn of the event loop.
  frameLoop_.runFirstFrame();
  return true;
}

void Engine::shutdown() {
  frameLoop_.stop();
  // Nothing may rebuild sources or devices once the machinery is down.
  disconnect(store_, nullptr, this, nullptr);
  makeCurrent();
  disposeAll();
  if (devices_.audio) devices_.audio->stop();
  if (devices_.compositor) {
    devices_.compositor->stopThread();
    devices_.compositor.reset();
  }
  if (devices_.gpu) {
    devices_.gpu->release();
    setGpuDevice(nullptr);
    devices_.gpu.reset();
  }
}

void Engine::applyFormat() {
  const auto size = parseSize(store_->settings.display.outputSize);
  const int width = size ? size->first : 1920;
  const int height = size ? size->second : 1080;
  makeCurrent();
  if (devices_.compositor) devices_.compositor->setOutputSize(width, height);
  time_.setFps(renderFps(store_->settings.display.frameRate));
}

void Engine::applyDevices() {
  AudioEngine* audioEngine = devices_.audio.get();
  if (!audioEngine) return;
  const AudioOutputsSettings& outputs = store_->settings.audioOutputs;

  // One device pair is not opened twice: when master and headphones share
  // it, only the headphones open it.
  AudioOut master = outputs.master;
  if (master.device != "None" && master.device == outputs.headphones.device &&
      master.channels == outputs.headphones.channels)
    master.device = "None";

  auto apply = [this, audioEngine](const std::string& name, const AudioOut& out) {
    const std::string text = out.device + "|" + out.channels;
    auto it = appliedDevices_.find(name);
    if (it != appliedDevices_.end() && it->second == text) return;
    appliedDevices_[name] = text;
    audioEngine->setDevice(name, out.device, out.channels);
  };
  apply("master", master);
  apply("headphones", outputs.headphones);
  const AudioBusOutputs& b = outputs.buses;
  const std::pair<const char*, const AudioOut*> buses[] = {
      {"A", &b.A}, {"B", &b.B}, {"C", &b.C}, {"D", &b.D}, {"E", &b.E}, {"F", &b.F}, {"G", &b.G}};
  for (const auto& [name, out] : buses) apply(name, *out);

  vaudio::apply(*audioEngine, outputs);
}

void Engine::reopenAudioDevices() {
  appliedDevices_.clear();
  vaudio::reset(false);
  applyDevices();
}

void Engine::onProductionChanged(const StoreChange& change) {
  // The frame loop's own run-time values concern no source and no sound.
  if (change.runTimeOnly()) return;
  sources_.sync();
  mix_.apply();
}

void Engine::onSettingsChanged() {
  applyFormat();
  applyDevices();
  applyAudio();
}

}  // namespace brv
