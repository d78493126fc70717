/*
 * Runs the mixer's thread and carries changes between it and the threads that control it.
 * Configurations are posted to a pending slot, and the mixer takes them over between blocks with a
 * lock it only tries, so it keeps mixing the current one if the lock is busy. What it no longer
 * needs goes back through retired slots, which the posting side empties. Devices, taps, meters and
 * automation have a mutex each, and the mixing code copies what it needs under them.
 */
#include "audio/engine/mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/thread_role.h"
#include "audio/device/audio_device_out.h"
#include "engine/mix/mix_config.h"

namespace brv::audio {

namespace {

constexpr std::size_t kRetiredStrips = 256;
constexpr int kReleaseWaits = 200;  // × 1 ms

}  // namespace

Mixer::Mixer(std::unique_ptr<BlockClock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<SteadyBlockClock>()) {
  // Reserved up front so that the mixer thread can append to these lists without allocating, as
  // long as they stay within these sizes.
  retiredStrips_.reserve(kRetiredStrips);
  dead_.reserve(kRetiredStrips);
  mixed_.reserve(256);
  tapCopy_.reserve(64);
}

Mixer::~Mixer() { stop(); }

void Mixer::start() {
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] {
    setThreadRole(ThreadRole::Realtime, 10.0);
    threadMain();
  });
}

// The thread is joined before the devices are taken away, so no block is still writing to them.
// They are released when closing goes out of scope, outside the lock.
void Mixer::stop() {
  if (!running_.exchange(false)) return;
  thread_.join();
  std::map<std::string, std::shared_ptr<AudioDeviceOut>> closing;
  {
    std::lock_guard lock(devicesMutex_);
    closing.swap(devices_);
  }
  collectRetired();
}

void Mixer::threadMain() {
  runBlockClock(*clock_, running_, blocks_, late_, [this] { takeConfigAndMix(); });
}

// Mixes one block on the calling thread. The strip and bus states have no lock, so this must not
// overlap with the running thread.
void Mixer::runBlock() {
  takeConfigAndMix();
  blocks_.fetch_add(1);
}

void Mixer::takeConfigAndMix() {
  std::unique_lock lock(configMutex_, std::try_to_lock);
  if (lock.owns_lock()) {
    if (pending_) {
      // The configuration it replaces is freed by the posting thread, unless
      // that thread has not collected the one before yet.
      std::shared_ptr<const MixConfig> old = std::move(current_);
      current_ = std::move(pending_);
      if (!retiredConfig_) retiredConfig_ = std::move(old);
    }
    // Passes on the strip states mixBlock dropped. The capacity check keeps push_back from
    // reallocating; what does not fit stays in dead_ for a later block.
    while (!dead_.empty() && retiredStrips_.size() < retiredStrips_.capacity()) {
      retiredStrips_.push_back(std::move(dead_.back()));
      dead_.pop_back();
    }
    // Released before mixing, so that setConfig does not wait for a whole block.
    lock.unlock();
  }
  if (current_) mixBlock(*current_);
}

// The locals are declared outside the locked scope, so the objects are destroyed after the lock is
// released. Reserving beforehand also keeps allocation out of it.
void Mixer::collectRetired() {
  std::shared_ptr<const MixConfig> config;
  std::vector<std::unique_ptr<StripState>> strips;
  strips.reserve(kRetiredStrips);
  {
    std::lock_guard lock(configMutex_);
    config = std::move(retiredConfig_);
    for (auto& s : retiredStrips_) strips.push_back(std::move(s));
    retiredStrips_.clear();
  }
}

void Mixer::setConfig(std::shared_ptr<const MixConfig> config) {
  // Delay lines have to exist before the configuration that uses them is posted. delays_ has no
  // lock, so calls to setConfig must not overlap.
  if (config) prepareOutputDelays(*config);
  std::shared_ptr<const MixConfig> replaced;
  {
    std::lock_guard lock(configMutex_);
    // A configuration the mixer had not picked up yet is dropped in favour of the newer one and
    // released on this thread.
    replaced = std::move(pending_);
    pending_ = std::move(config);
  }
  collectRetired();
}

void Mixer::prepareOutputDelays(const MixConfig& config) {
  for (int b = 0; b < kOutputs; ++b) {
    const BusConfig& bus = b == 0 ? config.master : config.buses[static_cast<std::size_t>(b - 1)];
    auto& delay = delays_[static_cast<std::size_t>(b)];
    // A line is made once, at the first positive delay, and kept when the delay returns to 0, so
    // the raw pointer the mixer loads stays valid. The release store pairs with the acquire load
    // in runOutputDelay.
    if (bus.delayMs > 0 && !delay) {
      delay = std::make_unique<dsp::OutputDelay>(96000, kBlock);
      publishedDelays_[static_cast<std::size_t>(b)].store(delay.get(), std::memory_order_release);
    }
  }
}

// An empty name, "None" or "Enabled" only removes the present device. The new one is opened before
// the lock is taken, as writeDevices needs that lock in every block.
void Mixer::setDevice(const std::string& output, const std::string& device,
                      const std::string& channels) {
  std::shared_ptr<AudioDeviceOut> fresh;
  if (!device.empty() && device != "None" && device != "Enabled")
    fresh = std::make_shared<AudioDeviceOut>(device, channels, nullptr);
  std::shared_ptr<AudioDeviceOut> old;
  {
    std::lock_guard lock(devicesMutex_);
    if (auto it = devices_.find(output); it != devices_.end()) {
      old = std::move(it->second);
      devices_.erase(it);
    }
    if (fresh && fresh->ok) devices_[output] = fresh;
  }
  // The entry has left the map, so the mixer can take no new copy and the use count can only fall.
  if (old) {
    // Let the mixer finish a write with its own copy, so the device closes
    // here and not on the mixer thread.
    for (int i = 0; i < kReleaseWaits && old.use_count() > 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    old.reset();
  }
}

// Creates the meters at the first request. They are always DetailedMeters, which is what the
// dynamic_cast in the strip and bus stages looks for.
std::shared_ptr<StripMeters> Mixer::meters(const std::string& key) {
  std::lock_guard lock(metersMutex_);
  std::shared_ptr<StripMeters>& slot = meters_[key];
  if (!slot) slot = std::make_shared<DetailedMeters>();
  return slot;
}

void Mixer::dropMeters(const std::string& key) {
  std::lock_guard lock(metersMutex_);
  meters_.erase(key);
}

std::shared_ptr<AudioTap> Mixer::addTap(const std::string& source, int channels) {
  auto tap = std::make_shared<AudioTap>(source, channels);
  auto plan = std::make_shared<const TapPlan>(parseTapSource(source));
  std::lock_guard lock(tapsMutex_);
  taps_.push_back({tap, std::move(plan)});
  return tap;
}

// A block already under way may still write to the tap once through its own copy of the list.
void Mixer::removeTap(const std::shared_ptr<AudioTap>& tap) {
  std::lock_guard lock(tapsMutex_);
  std::erase_if(taps_, [&](const TapEntry& e) { return e.tap == tap; });
}

void Mixer::setAutomationGain(const std::string& key, float gain) {
  std::lock_guard lock(automationMutex_);
  ++automationChanges_;
  // A gain within a millionth of 1 is stored as no entry, which readers take as 1. Negative gains
  // become 0.
  if (std::fabs(gain - 1.0f) < 0.000001f)
    automation_.erase(key);
  else
    automation_[key] = std::max(gain, 0.0f);
}

float Mixer::automationGain(const std::string& key) const {
  std::lock_guard lock(automationMutex_);
  const auto it = automation_.find(key);
  return it == automation_.end() ? 1.0f : it->second;
}

void Mixer::setChannelSolo(const std::string& key, int index) {
  std::lock_guard lock(automationMutex_);
  ++automationChanges_;
  // Either an empty key or a negative index switches the solo off.
  soloKey_ = index >= 0 ? key : std::string();
  soloIndex_ = key.empty() ? -1 : index;
}

std::pair<std::string, int> Mixer::channelSolo() const {
  std::lock_guard lock(automationMutex_);
  return {soloKey_, soloIndex_};
}

AudioEngine::Stats Mixer::stats() const {
  Stats s;
  s.blocks = blocks_.load();
  s.late = late_.load();
  std::lock_guard lock(devicesMutex_);
  for (const auto& [name, device] : devices_) s.devices[name] = device->underruns.load();
  return s;
}

std::vector<AudioEngine::DeviceInfo> Mixer::playbackDevices() { return listPlaybackDevices(); }

// The device is copied under the lock and written outside it, so a slow write does not block
// setDevice, which waits for this copy to be released.
void Mixer::writeDevices(const MixConfig& config) {
  auto write = [this](const char* name, const Stereo& block) {
    std::shared_ptr<AudioDeviceOut> device;
    {
      std::lock_guard lock(devicesMutex_);
      if (auto it = devices_.find(name); it != devices_.end()) device = it->second;
    }
    if (!device) return;
    for (int i = 0; i < kBlock; ++i) {
      interleaved_[2 * static_cast<std::size_t>(i)] = block.l[static_cast<std::size_t>(i)];
      interleaved_[2 * static_cast<std::size_t>(i) + 1] = block.r[static_cast<std::size_t>(i)];
    }
    device->write(interleaved_.data(), kBlock);
  };
  static constexpr const char* kLetters[] = {"A", "B", "C", "D", "E", "F", "G"};
  write("master", *buses_[0].output);
  write("headphones", phones_);
  for (int b = 1; b < kOutputs; ++b)
    if (config.buses[static_cast<std::size_t>(b - 1)].active)
      write(kLetters[b - 1], *buses_[static_cast<std::size_t>(b)].output);
}

}  // namespace brv::audio
