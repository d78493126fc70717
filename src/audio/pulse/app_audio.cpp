/*
 * Lists the applications that are playing sound and captures one of them, or all but this
 * program's own, through PulseAudio. A capture opens one record stream per matching playback
 * stream and adds them into a shared buffer, from which finished frames go to the ring. Playback
 * stream events trigger a new query, whose result opens and closes record streams to match. The
 * capture's streams and buffer are used on the loop thread or with the loop locked, so they have
 * no mutex of their own.
 */
#include "audio/pulse/app_audio.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "audio/pulse/pulse_client.h"
#include "engine/mix/audio_types.h"

namespace brv::appaudio {

const std::string ALL = "App Audio: All Sound (except Brivane)";

namespace {

// Must match the length of the prefix that list() puts before each name, since Capture cuts it off
// by this count.
constexpr std::size_t kPrefix = 11;  // "App Audio: "
constexpr std::size_t kMixFrames = 48000;
constexpr std::size_t kMaxLag = 4800;  // a stream this far behind is not waited for

struct StreamEntry {
  uint32_t index = 0;
  uint32_t sink = 0;
  std::string name;
  bool self = false;
};

// Returns -1 when the process is gone or its line can't be read.
int parentOf(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return -1;
  // The command may hold blanks and brackets: the fields follow the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  // For "42 (a) b) S 17" the rest is " S 17", which gives state S and parent 17.
  std::istringstream rest(line.substr(close + 1));
  std::string state;
  int ppid = -1;
  rest >> state >> ppid;
  return ppid;
}

StreamEntry entryOf(const pa_sink_input_info* i) {
  StreamEntry e;
  e.index = i->index;
  e.sink = i->sink;
  if (const char* n = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_NAME)) e.name = n;
  if (const char* p = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
    e.self = isSelf(std::atoi(p));
    // list() looks only at the name, so an empty one keeps this program's own streams out of it.
    if (e.self) e.name.clear();
  }
  return e;
}

// Queries the sinks' monitor sources, then the playback streams, and hands
// both to `done` on the loop thread. Call with the loop locked.
void queryStreams(pa_context* c,
                  std::function<void(std::map<uint32_t, std::string>, std::vector<StreamEntry>)> done) {
  // Lives on the heap because both callbacks run after queryStreams() has returned; the last one
  // frees it.
  struct Ctx {
    pa_context* c;
    std::map<uint32_t, std::string> monitors;
    std::vector<StreamEntry> streams;
    std::function<void(std::map<uint32_t, std::string>, std::vector<StreamEntry>)> done;
  };
  auto* ctx = new Ctx{c, {}, {}, std::move(done)};
  pa_operation* op = pa_context_get_sink_info_list(
      c,
      [](pa_context* c, const pa_sink_info* i, int eol, void* u) {
        auto* ctx = static_cast<Ctx*>(u);
        if (i) ctx->monitors[i->index] = i->monitor_source_name ? i->monitor_source_name : "";
        // The callback comes once per sink and then with eol set, which is negative on an error.
        // The stream query starts only then, so the monitor map is filled first.
        if (!eol) return;
        pa_operation* op = pa_context_get_sink_input_info_list(
            c,
            [](pa_context*, const pa_sink_input_info* i, int eol, void* u) {
              auto* ctx = static_cast<Ctx*>(u);
              if (i) ctx->streams.push_back(entryOf(i));
              if (!eol) return;
              std::unique_ptr<Ctx> owned(ctx);
              owned->done(std::move(owned->monitors), std::move(owned->streams));
            },
            ctx);
        // Dropping the reference doesn't cancel the running query. Only when none was started must
        // ctx be deleted here, as no callback will do it.
        if (op)
          pa_operation_unref(op);
        else
          delete ctx;
      },
      ctx);
  if (op)
    pa_operation_unref(op);
  else
    delete ctx;
}

}  // namespace

bool supported(std::string*) { return true; }

// Counts this process and its direct children, but not grandchildren. The check for pid > 0 skips
// the lookup for an id that atoi() read as 0.
bool isSelf(int pid) {
  const int self = int(::getpid());
  return pid == self || (pid > 0 && parentOf(pid) == self);
}

std::vector<std::string> list() {
  std::vector<std::string> names{ALL};
  auto& client = pulse::Client::get();
  // Owned by this function and the callback together, so it stays valid for whichever ends last.
  auto result = std::make_shared<std::vector<StreamEntry>>();
  client.call([&](std::function<void()> done) {
    queryStreams(client.context(), [result, done](auto, std::vector<StreamEntry> s) {
      *result = std::move(s);
      done();
    });
    return true;
  });
  // The set sorts the names and lists an application with several streams once.
  std::set<std::string> apps;
  for (const auto& s : *result)
    if (!s.name.empty()) apps.insert(s.name);
  for (const auto& a : apps) names.push_back("App Audio: " + a);
  return names;
}

}  // namespace brv::appaudio

namespace brv::appaudio {

// Shared ownership lets a query that is still running outlive the Capture; alive then tells its
// callback to do nothing.
struct Capture::Impl : std::enable_shared_from_this<Capture::Impl> {
  // The read callback holds this object's address, so recs stores pointers: growing the vector
  // must not move a Rec.
  struct Rec {
    Impl* impl = nullptr;
    uint32_t input = 0;
    pa_stream* stream = nullptr;
    std::size_t pos = 0;  // frames of this stream already added to `mix`
  };

  std::string appName;
  bool all = false;
  std::shared_ptr<AudioRing> ring;
  bool alive = true;
  bool querying = false;
  bool again = false;
  int subscription = 0;
  std::vector<std::unique_ptr<Rec>> recs;
  std::vector<float> mix = std::vector<float>(kMixFrames * 2, 0.0f);

  // Loop thread, lock held.
  void rebuild() {
    // Events during a query are merged: three of them lead to just one more query, which sees the
    // latest state.
    if (querying) {
      again = true;
      return;
    }
    querying = true;
    auto self = shared_from_this();
    queryStreams(pulse::Client::get().context(),
                 [self](std::map<uint32_t, std::string> monitors, std::vector<StreamEntry> streams) {
                   self->querying = false;
                   if (!self->alive) return;
                   self->follow(monitors, streams);
                   if (self->again) {
                     self->again = false;
                     self->rebuild();
                   }
                 });
  }

  void follow(const std::map<uint32_t, std::string>& monitors, const std::vector<StreamEntry>& streams) {
    std::map<uint32_t, const StreamEntry*> wanted;
    for (const auto& s : streams)
      if (all ? !s.self : (!s.self && s.name == appName)) wanted[s.index] = &s;
    for (auto it = recs.begin(); it != recs.end();) {
      // Streams already recorded are struck from wanted, so only new ones remain to open. With 5
      // and 7 recorded and 7 and 9 wanted, 7 stays, 5 is closed and 9 is opened.
      if (wanted.erase((*it)->input)) {
        ++it;
      } else {
        close(**it);
        it = recs.erase(it);
      }
    }
    for (const auto& [index, entry] : wanted) {
      auto m = monitors.find(entry->sink);
      if (m == monitors.end() || m->second.empty()) continue;
      auto rec = std::make_unique<Rec>();
      rec->impl = this;
      rec->input = index;
      rec->pos = 0;
      if (open(*rec, m->second)) recs.push_back(std::move(rec));
    }
  }

  bool open(Rec& rec, const std::string& monitor) {
    pa_context* c = pulse::Client::get().context();
    // The server converts each stream to this format, whatever its rate.
    rec.stream = pa_stream_new(c, "Brivane App Audio", &pulse::kStreamFormat, nullptr);
    if (!rec.stream) return false;
    // Limits the recording to this one playback stream instead of everything the sink plays; it
    // must be set before connecting.
    pa_stream_set_monitor_stream(rec.stream, rec.input);
    pa_stream_set_read_callback(
        rec.stream, [](pa_stream* s, size_t, void* u) { static_cast<Rec*>(u)->impl->read(s, *static_cast<Rec*>(u)); },
        &rec);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    // 480 frames of two 4-byte floats; the fields set to -1 leave the choice to the server.
    attr.fragsize = 480 * 8;  // 10 ms
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(rec.stream, monitor.c_str(), &attr, flags) < 0) {
      pa_stream_unref(rec.stream);
      rec.stream = nullptr;
      return false;
    }
    return true;
  }

  static void close(Rec& rec) {
    if (!rec.stream) return;
    // Cleared first so that no read can reach a Rec that is about to be freed.
    pa_stream_set_read_callback(rec.stream, nullptr, nullptr);
    pa_stream_disconnect(rec.stream);
    pa_stream_unref(rec.stream);
    rec.stream = nullptr;
  }

  void read(pa_stream* s, Rec& rec) {
    const void* data = nullptr;
    size_t bytes = 0;
    // Zero bytes means the buffer is empty. Null data with a byte count is a hole, which must be
    // dropped like real data.
    while (pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
      std::size_t frames = bytes / 8;
      // Frames beyond the end of the mix buffer are discarded.
      if (rec.pos + frames > kMixFrames) frames = kMixFrames - rec.pos;
      if (data) {
        const auto* in = static_cast<const float*>(data);
        float* out = mix.data() + rec.pos * 2;
        for (std::size_t i = 0; i < frames * 2; ++i) out[i] += in[i];
      }
      // A hole in the stream counts as silence.
      rec.pos += frames;
      pa_stream_drop(s);
    }
    emit();
  }

  // Hands on the frames every stream has delivered; a stream that lags
  // by more than 100 ms is not waited for.
  void emit() {
    // Without streams, low would stay at kMixFrames and the unsigned subtraction below would wrap.
    if (recs.empty()) return;
    std::size_t low = kMixFrames, high = 0;
    for (const auto& r : recs) {
      low = std::min(low, r->pos);
      high = std::max(high, r->pos);
    }
    // With positions 6000 and 500 the lag of 5500 is too large, so 1200 frames go out and the
    // positions become 4800 and 0. The late stream's next frames then join at the new front.
    const std::size_t ready = high - low > kMaxLag ? high - kMaxLag : low;
    if (ready == 0) return;
    ring->write(mix.data(), ready);
    std::copy(mix.begin() + std::ptrdiff_t(ready * 2), mix.end(), mix.begin());
    // read() adds to what is there, so the freed tail must be silent again.
    std::fill(mix.end() - std::ptrdiff_t(ready * 2), mix.end(), 0.0f);
    for (auto& r : recs) r->pos = r->pos > ready ? r->pos - ready : 0;
  }
};

Capture::Capture(const std::string& name, std::shared_ptr<AudioRing> ring)
    : impl_(std::make_shared<Impl>()) {
  impl_->ring = std::move(ring);
  impl_->all = name == ALL;
  if (!impl_->all) impl_->appName = name.substr(kPrefix);
  ok = true;
  auto& client = pulse::Client::get();
  if (!client.ready()) return;
  // A weak pointer, so the subscription doesn't keep the capture's state alive.
  std::weak_ptr<Impl> weak = impl_;
  impl_->subscription = client.subscribe([weak](pa_subscription_event_type_t t, uint32_t) {
    auto self = weak.lock();
    if (self && self->alive &&
        (t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT)
      self->rebuild();
  });
  pulse::Client::Lock lock(client);
  // Runs after subscribing, so a stream that starts in between isn't missed.
  impl_->rebuild();
}

Capture::~Capture() {
  auto& client = pulse::Client::get();
  if (impl_->subscription) client.unsubscribe(impl_->subscription);
  pulse::Client::Lock lock(client);
  // Set under the lock, so a query that ends later opens no new streams. The open ones are closed
  // here because that query may still hold the Impl.
  impl_->alive = false;
  for (auto& r : impl_->recs) Impl::close(*r);
  impl_->recs.clear();
}

}  // namespace brv::appaudio
