/*
 * Turns the audio settings into PulseAudio modules, streams and engine taps. applyDevices first
 * reconciles the cables, which play a bus tap to a named output device, then the modules behind
 * each mask bit, and last the feeds, which play bus taps into the feed sinks. Server requests go
 * through pulse::Client::call with a heap context that the PulseAudio callback frees, and each
 * helper returns the answer as a plain value. Cables, feeds and module indexes live in one
 * process-wide State under two mutexes. InputCapture stands apart from that state and records the
 * monitor of one virtual input sink into a ring.
 */
#include "audio/pulse/virtual_audio.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <regex>
#include <set>

#include "audio/device/audio_device_out.h"
#include "audio/pulse/pulse_client.h"
#include "audio/pulse/vaudio_devices.h"
#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "state/app_settings.h"

namespace brv::vaudio {

namespace {

constexpr int kBuses = 8;
constexpr int kInputs = 8;
// The mask bit after bus bits 0 to 7. Arrays indexed by mask bit therefore need kInputsBit + 1 = 9
// slots.
constexpr int kInputsBit = 8;
// A feed's backlog may grow to kFeedHigh frames before it is cut to kFeedKeep. The gap between the
// two makes a cut rare and leaves some sound queued after it.
constexpr std::size_t kFeedHigh = 2880;  // 60 ms
constexpr std::size_t kFeedKeep = 960;   // 20 ms

std::string busTapName(int bus) {
  return bus == 0 ? std::string("Master") : std::string("Bus") + kBusLetters[bus];
}
const AudioOut& busSettings(const AudioOutputsSettings& s, int bus) {
  return bus == 0 ? s.master : s.buses.bus(kBusLetters[bus]);
}

struct ModuleInfo {
  uint32_t index = 0;
  std::string name;
  std::string argument;
};

// Entries gather in the context and move to the shared result only at the end of the list, so the
// caller gets a whole list or an empty one. The result is held by shared_ptr because both the
// callback and this function use it.
std::vector<ModuleInfo> listModules() {
  auto& client = pulse::Client::get();
  auto out = std::make_shared<std::vector<ModuleInfo>>();
  struct Ctx {
    std::shared_ptr<std::vector<ModuleInfo>> out;
    std::vector<ModuleInfo> list;
    std::function<void()> done;
  };
  client.call([&](std::function<void()> done) {
    auto* ctx = new Ctx{out, {}, std::move(done)};
    pa_operation* op = pa_context_get_module_info_list(
        client.context(),
        [](pa_context*, const pa_module_info* i, int eol, void* u) {
          auto* ctx = static_cast<Ctx*>(u);
          if (i) ctx->list.push_back({i->index, i->name ? i->name : "", i->argument ? i->argument : ""});
          // PulseAudio calls once per module and a last time with eol set and no entry; only that
          // last call may free the context and finish the wait.
          if (!eol) return;
          std::unique_ptr<Ctx> owned(ctx);
          *owned->out = std::move(owned->list);
          owned->done();
        },
        ctx);
    // Without an operation no callback will run, so the context has to be freed here.
    if (!op) {
      delete ctx;
      return false;
    }
    // Gives up only this reference; the request itself goes on and still calls back.
    pa_operation_unref(op);
    return true;
  });
  return *out;
}

// The module's index, or -1.
long loadModule(const std::string& name, const std::string& args) {
  auto& client = pulse::Client::get();
  // Starts at -1 so that a request that could not be sent reads the same as a load the server
  // refused.
  auto index = std::make_shared<long>(-1);
  struct Ctx {
    std::shared_ptr<long> index;
    std::function<void()> done;
  };
  client.call([&](std::function<void()> done) {
    auto* ctx = new Ctx{index, std::move(done)};
    pa_operation* op = pa_context_load_module(
        client.context(), name.c_str(), args.c_str(),
        [](pa_context*, uint32_t idx, void* u) {
          std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(u));
          *ctx->index = idx == PA_INVALID_INDEX ? -1 : long(idx);
          ctx->done();
        },
        ctx);
    if (!op) {
      delete ctx;
      return false;
    }
    pa_operation_unref(op);
    return true;
  });
  return *index;
}

// Waits for the server's answer but ignores whether the unload succeeded, so callers cannot tell a
// removed module from one that was already gone.
void unloadModule(uint32_t index) {
  auto& client = pulse::Client::get();
  client.call([&](std::function<void()> done) {
    auto* ctx = new std::function<void()>(std::move(done));
    pa_operation* op = pa_context_unload_module(
        client.context(), index,
        [](pa_context*, int, void* u) {
          std::unique_ptr<std::function<void()>> d(static_cast<std::function<void()>*>(u));
          (*d)();
        },
        ctx);
    if (!op) {
      delete ctx;
      return false;
    }
    pa_operation_unref(op);
    return true;
  });
}

// The "brivane.uid" of every sink and source on the server.
std::set<std::string> liveUids() {
  auto& client = pulse::Client::get();
  auto out = std::make_shared<std::set<std::string>>();
  struct Ctx {
    std::shared_ptr<std::set<std::string>> out;
    // Two lists share this context, so each end of list counts down and only the second one frees
    // it and calls done.
    int pending = 2;
    std::function<void()> done;
    void add(const pa_proplist* p) {
      if (const char* uid = p ? pa_proplist_gets(p, "brivane.uid") : nullptr) out->insert(uid);
    }
    static void finish(Ctx* ctx) {
      if (--ctx->pending > 0) return;
      std::unique_ptr<Ctx> owned(ctx);
      owned->done();
    }
  };
  client.call([&](std::function<void()> done) {
    auto* ctx = new Ctx{out, 2, std::move(done)};
    pa_operation* sinks = pa_context_get_sink_info_list(
        client.context(),
        [](pa_context*, const pa_sink_info* i, int eol, void* u) {
          auto* ctx = static_cast<Ctx*>(u);
          if (i) ctx->add(i->proplist);
          if (eol) Ctx::finish(ctx);
        },
        ctx);
    if (!sinks) {
      delete ctx;
      return false;
    }
    pa_operation_unref(sinks);
    pa_operation* sources = pa_context_get_source_info_list(
        client.context(),
        [](pa_context*, const pa_source_info* i, int eol, void* u) {
          auto* ctx = static_cast<Ctx*>(u);
          if (i) ctx->add(i->proplist);
          if (eol) Ctx::finish(ctx);
        },
        ctx);
    if (!sources) {
      Ctx::finish(ctx);  // the sink list still ends the call
      return true;
    }
    pa_operation_unref(sources);
    return true;
  });
  return *out;
}

// A name the server does not know yields only the closing call without an entry, which leaves the
// result false.
bool sourceExists(const std::string& name) {
  auto& client = pulse::Client::get();
  auto found = std::make_shared<bool>(false);
  struct Ctx {
    std::shared_ptr<bool> found;
    std::function<void()> done;
  };
  client.call([&](std::function<void()> done) {
    auto* ctx = new Ctx{found, std::move(done)};
    pa_operation* op = pa_context_get_source_info_by_name(
        client.context(), name.c_str(),
        [](pa_context*, const pa_source_info* i, int eol, void* u) {
          auto* ctx = static_cast<Ctx*>(u);
          if (i) *ctx->found = true;
          if (!eol) return;
          std::unique_ptr<Ctx> owned(ctx);
          owned->done();
        },
        ctx);
    if (!op) {
      delete ctx;
      return false;
    }
    pa_operation_unref(op);
    return true;
  });
  return *found;
}

// The owner process id written into a module's properties; 0 when none.
long ownerOf(const std::string& argument) {
  // Never destroyed: the engine's end at exit unloads modules by their owner.
  static const auto* owner = new std::regex("brivane\\.owner=([0-9]+)");
  std::smatch m;
  // For example, an argument holding "brivane.owner=4242" gives 4242. Device modules loaded
  // without an owner tag give 0, which sweepDead passes over.
  return std::regex_search(argument, m, *owner) ? std::stol(m[1]) : 0;
}

std::string ownerTag() { return "brivane.owner=" + std::to_string(::getpid()); }

// The double quotes keep the whole property list one module argument, and the single quotes keep a
// device name with spaces one value. The owner tag has to match the pattern in ownerOf.
std::string deviceProperties(const Device& d, bool owned) {
  return "\"device.description='" + d.name + "' brivane.uid='" + d.uid + "'" + (owned ? " " + ownerTag() : "") +
         "\"";
}

std::string nullSinkArgs(const Device& d, bool owned) {
  return "sink_name=" + d.node + " " + kFormatArgs + " sink_properties=" + deviceProperties(d, owned);
}

// The UIDs a mask bit stands for: a bus device and its feed twin, or the
// eight Audio In devices.
std::vector<std::string> uidsOfBit(int bit) {
  if (bit < kBuses) return {device(Group::Bus, bit).uid, device(Group::Feed, bit).uid};
  std::vector<std::string> uids;
  for (int n = 0; n < kInputs; ++n) uids.push_back(device(Group::AudioIn, n).uid);
  return uids;
}

// Decides whether Audio In modules get an owner tag in loadBit and whether resetDevices leaves
// them loaded at exit.
bool audioInInstalled() {
  Status s;
  fillInstallStatus(s, kindOfServer(pulse::Client::get().serverInfo()), installEnv());
  return s.installed;
}

// A playback stream that plays a bus tap into its feed sink.
struct Feed {
  std::shared_ptr<AudioTap> tap;
  AudioEngine* engine = nullptr;
  pa_stream* stream = nullptr;
  std::vector<float> buffer;

  // Called by PulseAudio when the sink wants more data; one frame is two floats, 8 bytes.
  static void onWrite(pa_stream* s, size_t bytes, void* u) {
    auto* f = static_cast<Feed*>(u);
    AudioRing& ring = f->tap->ring;
    const std::size_t q = ring.queued();
    // With 3000 frames queued, 2040 are dropped and 960 stay, so a sink that plays more slowly
    // than the engine mixes cannot build up an ever longer delay.
    if (q > kFeedHigh) ring.drop(q - kFeedKeep);
    const std::size_t frames = bytes / 8;
    f->buffer.assign(frames * 2, 0.0f);  // missing frames stay silent
    ring.read(f->buffer.data(), frames);
    // A null free callback makes PulseAudio copy the samples, so the buffer can be reused on the
    // next call.
    pa_stream_write(s, f->buffer.data(), frames * 8, nullptr, 0, PA_SEEK_RELATIVE);
  }

  // Returns once the connection is requested, not once it is playing. On failure the stream is
  // null again but the tap remains, so the caller still has to call stop.
  bool start(const std::string& sink) {
    auto& client = pulse::Client::get();
    pulse::Client::Lock lock(client);
    stream = pa_stream_new(client.context(), "Brivane feed", &pulse::kStreamFormat, nullptr);
    if (!stream) return false;
    pa_stream_set_write_callback(stream, &Feed::onWrite, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    // Asks for 4096 bytes queued, which is 512 frames or about 10.7 ms at 48 kHz, refilled in
    // steps of at least 256 frames. Fields set to uint32_t(-1) are left to the server.
    attr.tlength = 256 * 8 * 2;
    attr.prebuf = uint32_t(-1);
    attr.minreq = 256 * 8;
    attr.fragsize = uint32_t(-1);
    if (pa_stream_connect_playback(stream, sink.c_str(), &attr,
                                   pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE),
                                   nullptr, nullptr) < 0) {
      pa_stream_unref(stream);
      stream = nullptr;
      return false;
    }
    return true;
  }

  // Ends the stream before the tap goes, because onWrite reads the tap's ring. The callback is
  // cleared under the client's lock so that it is not run with a pointer to a freed Feed. Also
  // works when start failed and there is no stream.
  void stop() {
    if (stream) {
      auto& client = pulse::Client::get();
      pulse::Client::Lock lock(client);
      pa_stream_set_write_callback(stream, nullptr, nullptr);
      pa_stream_disconnect(stream);
      pa_stream_unref(stream);
      stream = nullptr;
    }
    if (engine && tap) engine->removeTap(tap);
    tap.reset();
  }
};

// A bus played to an output device chosen by name. After a failed open the name stays while tap
// and device are null, which marks the failure for applyDevices.
struct Cable {
  std::string name;
  AudioEngine* engine = nullptr;
  std::shared_ptr<AudioTap> tap;
  std::unique_ptr<AudioDeviceOut> device;
};

struct State {
  // Guards cables; feedMutex guards the other members. applyDevices and resetDevices release this
  // one before taking feedMutex, so the two are never held together.
  std::mutex cableMutex;
  std::mutex feedMutex;
  std::array<std::unique_ptr<Cable>, kBuses> cables;
  std::array<std::unique_ptr<Feed>, kBuses> feeds;
  // Modules this process loaded, per mask bit.
  std::array<std::vector<uint32_t>, kInputsBit + 1> modules;
  // Devices of this mask bit that another instance or the install file
  // provides, used as they are.
  std::array<bool, kInputsBit + 1> shared{};
  // The connection to the server whose modules of dead owners were removed.
  int sweptConnection = 0;
};

// Allocated once and never destroyed, so it is still usable while the process exits.
State& state() {
  static auto* s = new State;
  return *s;
}

// The device goes first because it holds a raw pointer to the ring inside the tap.
void closeCable(std::unique_ptr<Cable>& slot) {
  if (!slot) return;
  slot->device.reset();
  if (slot->engine && slot->tap) slot->engine->removeTap(slot->tap);
  slot.reset();
}

void stopFeed(std::unique_ptr<Feed>& slot) {
  if (!slot) return;
  slot->stop();
  slot.reset();
}

// Signal 0 sends nothing and only tests whether the process exists; EPERM means it exists but
// belongs to another user. The pid > 0 test matters because kill treats 0 and negative values as
// process groups.
bool ownerAlive(long pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Removes the modules of owners that are no longer running.
void sweepDead() {
  for (const auto& m : listModules()) {
    const long owner = ownerOf(m.argument);
    if (owner > 0 && owner != long(::getpid()) && !ownerAlive(owner)) unloadModule(m.index);
  }
}

// Uses existing devices only when every UID of the bit is live; if just one of a bus and its feed
// exists, both are loaded. Sharing leaves the module list empty, so unloadBit later has nothing to
// remove. The caller holds feedMutex.
bool loadBit(int bit, const std::set<std::string>& live) {
  bool present = true;
  for (const auto& uid : uidsOfBit(bit)) present = present && live.count(uid);
  if (present) {
    state().shared[std::size_t(bit)] = true;
    return true;
  }
  std::vector<uint32_t> loaded;
  auto add = [&](const std::string& module, const std::string& args) {
    const long idx = loadModule(module, args);
    if (idx >= 0) loaded.push_back(uint32_t(idx));
    return idx >= 0;
  };
  bool ok = true;
  if (bit < kBuses) {
    const Device& bus = device(Group::Bus, bit);
    const Device& feed = device(Group::Feed, bit);
    // The feed sink must come first, since the remapped source names that sink's monitor as its
    // master. The && skips the source when the sink failed.
    ok = add("module-null-sink", nullSinkArgs(feed, true)) &&
         add("module-remap-source", "source_name=" + bus.node + " master=" + feed.node + ".monitor " + kFormatArgs +
                                        " source_properties=" + deviceProperties(bus, true));
  } else {
    // Installed devices outlive the application: no owner to sweep them.
    const bool owned = !audioInInstalled();
    for (int n = 0; n < kInputs && ok; ++n) ok = add("module-null-sink", nullSinkArgs(device(Group::AudioIn, n), owned));
  }
  if (!ok) {
    // A partly loaded set is taken back, newest first, so the remapped source goes before the sink
    // it depends on. The bit then counts as not loaded.
    for (auto i = loaded.rbegin(); i != loaded.rend(); ++i) unloadModule(*i);
    return false;
  }
  state().modules[std::size_t(bit)] = std::move(loaded);
  return true;
}

// Shared devices only lose their flag here, as their modules belong to someone else.
void unloadBit(int bit) {
  state().shared[std::size_t(bit)] = false;
  auto& list = state().modules[std::size_t(bit)];
  for (auto i = list.rbegin(); i != list.rend(); ++i) unloadModule(*i);
  list.clear();
}

}  // namespace

// Without a ready connection the server name keeps its default, and the install status is worked
// out from that.
Status status() {
  Status s;
  auto& client = pulse::Client::get();
  s.loaded = client.ready();
  if (s.loaded) s.server = client.serverInfo();
  fillInstallStatus(s, kindOfServer(s.server), installEnv());
  return s;
}

std::string inputName(int index) { return device(Group::AudioIn, index).name; }

bool parseInputName(const std::string& name, int& index) {
  int n = 0;
  char extra = 0;
  // The %c catches trailing text: "Brivane Audio In 3" converts one item and gives index 2, while
  // "Brivane Audio In 3x" converts two and is refused. On refusal index is left as it was.
  if (std::sscanf(name.c_str(), "Brivane Audio In %d%c", &n, &extra) != 1) return false;
  if (n < 1 || n > kInputs) return false;
  index = n - 1;
  return true;
}

std::string feedSinkName(int bus) { return device(Group::Feed, bus).node; }
std::string busSourceName(int bus) { return device(Group::Bus, bus).node; }
std::string inputSinkName(int index) { return device(Group::AudioIn, index).node; }

// Master, bus 2 and the virtual inputs give 1 + 4 + 256 = 261.
int maskOf(const AudioOutputsSettings& settings) {
  int mask = 0;
  for (int bus = 0; bus < kBuses; ++bus)
    if (busSettings(settings, bus).virtualDevice) mask |= 1 << bus;
  if (settings.virtualInputs) mask |= 1 << kInputsBit;
  return mask;
}

int loadedMask() {
  // applyDevices holds this mutex while it loads modules, so the call can wait for the server's
  // answers.
  std::lock_guard lock(state().feedMutex);
  int mask = 0;
  for (int bit = 0; bit <= kInputsBit; ++bit)
    if (!state().modules[std::size_t(bit)].empty()) mask |= 1 << bit;
  return mask;
}

int usedMask() {
  std::lock_guard lock(state().feedMutex);
  int mask = 0;
  for (int bit = 0; bit <= kInputsBit; ++bit)
    if (!state().modules[std::size_t(bit)].empty() || state().shared[std::size_t(bit)]) mask |= 1 << bit;
  return mask;
}

// Looks only at the first input, since loadBit loads the eight as one set or not at all.
bool inputsAvailable() { return pulse::Client::get().ready() && sourceExists(inputSinkName(0) + ".monitor"); }

// Works by comparing wanted with present, so slots that already match are left alone. Cables are
// handled before the connection check and follow the settings even when the client is not ready.
void applyDevices(AudioEngine& engine, const AudioOutputsSettings& settings) {
  State& st = state();
  {
    std::lock_guard lock(st.cableMutex);
    for (int bus = 0; bus < kBuses; ++bus) {
      auto& slot = st.cables[std::size_t(bus)];
      const std::string& name = busSettings(settings, bus).virtualCable;
      if (name.empty() || name == "None") {
        closeCable(slot);
        continue;
      }
      if (slot && slot->name == name) continue;  // also a failed one: not retried
      closeCable(slot);
      auto cable = std::make_unique<Cable>();
      cable->name = name;
      cable->engine = &engine;
      cable->tap = engine.addTap(busTapName(bus), 2);
      cable->device = std::make_unique<AudioDeviceOut>(name, "1 + 2", &cable->tap->ring);
      if (!cable->device->ok) {
        std::fprintf(stderr, "Brivane: virtual cable %s: %s\n", name.c_str(), cable->device->error.c_str());
        // The slot is kept with its name but without device and tap, so the same settings do not
        // reopen the device or print the error again. Another name, "None" or resetDevices clears
        // it.
        cable->device.reset();
        engine.removeTap(cable->tap);
        cable->tap.reset();
      }
      slot = std::move(cable);
    }
  }
  std::lock_guard lock(st.feedMutex);
  if (!pulse::Client::get().ready()) {
    for (auto& f : st.feeds) stopFeed(f);
    return;
  }
  const int connection = pulse::Client::get().connectionNumber();
  // One sweep per connection is enough, and it comes before liveUids so that devices of dead
  // instances are not taken for shared ones.
  if (st.sweptConnection != connection) {
    sweepDead();
    st.sweptConnection = connection;
  }
  const int mask = maskOf(settings);
  std::set<std::string> live;
  bool listed = false;
  for (int bit = 0; bit <= kInputsBit; ++bit) {
    const bool want = mask & (1 << bit);
    const bool have = !st.modules[std::size_t(bit)].empty() || st.shared[std::size_t(bit)];
    // The feed has to stop before unloadBit below removes the sink it plays into.
    if (bit < kBuses && !want) stopFeed(st.feeds[std::size_t(bit)]);
    if (want && !have) {
      // The server is asked at most once per call, and only when something must be loaded. A
      // failed load leaves the bit neither loaded nor shared, so the next call tries again.
      if (!listed) live = liveUids();
      listed = true;
      if (!loadBit(bit, live)) std::fprintf(stderr, "Brivane Audio: could not set device visibility\n");
    }
    if (!want && have) unloadBit(bit);
  }
  for (int bus = 0; bus < kBuses; ++bus) {
    // A feed needs its sink, loaded here or shared; a shared sink gets this instance's feed too.
    // Buses that already have one are skipped.
    if (!(mask & (1 << bus)) || st.feeds[std::size_t(bus)] ||
        (st.modules[std::size_t(bus)].empty() && !st.shared[std::size_t(bus)]))
      continue;
    auto feed = std::make_unique<Feed>();
    feed->engine = &engine;
    feed->tap = engine.addTap(busTapName(bus), 2);
    if (feed->start(feedSinkName(bus))) {
      st.feeds[std::size_t(bus)] = std::move(feed);
    } else {
      // Removes the tap added above. The slot stays empty, so a later call tries the feed again.
      feed->stop();
      std::fprintf(stderr, "Brivane Audio: no feed device for bus %c\n", kBusLetters[bus]);
    }
  }
}

// When not at exit the modules stay loaded, so other applications keep their devices and the next
// applyDevices only has to start cables and feeds again.
void resetDevices(bool atExit) {
  State& st = state();
  {
    std::lock_guard lock(st.cableMutex);
    for (auto& c : st.cables) closeCable(c);
  }
  std::lock_guard lock(st.feedMutex);
  for (auto& f : st.feeds) stopFeed(f);
  if (atExit && pulse::Client::get().ready()) {
    const bool keepAudioIn = audioInInstalled();
    for (int bit = 0; bit <= kInputsBit; ++bit)
      if (bit != kInputsBit || !keepAudioIn) unloadBit(bit);
  }
}

struct InputCapture::Impl {
  std::shared_ptr<AudioRing> ring;
  pa_stream* stream = nullptr;

  // Empties everything the server has ready, because one call may cover several fragments. Zero
  // bytes means nothing is left, and then pa_stream_drop must not be called.
  static void onRead(pa_stream* s, size_t, void* u) {
    auto* impl = static_cast<Impl*>(u);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
      // Null data with a nonzero size is a hole in the recording; it is not written to the ring
      // but still has to be dropped.
      if (data) impl->ring->write(static_cast<const float*>(data), bytes / 8);
      pa_stream_drop(s);
    }
  }
};

// Does not throw: on failure ok stays false, error says why and no stream is left for the
// destructor.
InputCapture::InputCapture(int index, std::shared_ptr<AudioRing> ring) : impl_(std::make_unique<Impl>()) {
  impl_->ring = std::move(ring);
  const std::string name = inputName(index);
  const std::string monitor = inputSinkName(index) + ".monitor";
  if (!pulse::Client::get().ready() || !sourceExists(monitor)) {
    error = name + " is not available: turn on the virtual inputs (Settings ▸ Audio Outputs)";
    return;
  }
  auto& client = pulse::Client::get();
  pulse::Client::Lock lock(client);
  impl_->stream = pa_stream_new(client.context(), "Brivane virtual input", &pulse::kStreamFormat, nullptr);
  if (!impl_->stream) {
    error = "Unable to open " + name;
    return;
  }
  pa_stream_set_read_callback(impl_->stream, &Impl::onRead, impl_.get());
  pa_buffer_attr attr;
  attr.maxlength = uint32_t(-1);
  attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
  // Fragments of 2048 bytes, 256 stereo float frames or about 5.3 ms at 48 kHz, keep the capture
  // delay short.
  attr.fragsize = 256 * 8;
  if (pa_stream_connect_record(impl_->stream, monitor.c_str(), &attr,
                               pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
    pa_stream_unref(impl_->stream);
    impl_->stream = nullptr;
    error = "Unable to start " + name;
    return;
  }
  ok = true;
}

// The callback is cleared under the lock before impl_ is freed, since onRead gets a raw pointer to
// it.
InputCapture::~InputCapture() {
  if (!impl_->stream) return;
  auto& client = pulse::Client::get();
  pulse::Client::Lock lock(client);
  pa_stream_set_read_callback(impl_->stream, nullptr, nullptr);
  pa_stream_disconnect(impl_->stream);
  pa_stream_unref(impl_->stream);
}

}  // namespace brv::vaudio
