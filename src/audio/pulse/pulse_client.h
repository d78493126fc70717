// The process's one connection to the sound server (PulseAudio or
// PipeWire's PulseAudio service): a threaded main loop and its context.
// Every call of the server's client library runs with the loop locked;
// callbacks run on the loop's thread with the lock held.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace brv::pulse {

// The one format our streams use: the server converts to and from it.
inline constexpr pa_sample_spec kStreamFormat{PA_SAMPLE_FLOAT32LE, 48000, 2};

class Client {
 public:
  // The shared client; connects on first use and again after the server
  // went away (at most once per second). Null-safe: see `ready`.
  static Client& get();

  // Connects if needed; true when the context is ready. Takes and releases
  // the loop lock itself, so do not call it with the lock held.
  bool ready();
  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }
  // The server's name and version ("pulseaudio 16.1"); empty without one.
  std::string serverInfo();
  // Leaves the server connected to and the time of the last attempt, so the
  // next call connects at once to the server the environment names now (a
  // test that starts a sound server of its own, and ends it).
  void forgetServer();
  // Counts the connections made so far: it changes whenever the client
  // connects anew (to a restarted server, or another one).
  int connectionNumber() const { return connections_; }

  // Runs `start` with the lock held; it starts operations whose last
  // callback calls `done()` and returns whether it started them. Waits (up
  // to 2 s) until `done` ran. False without a server. State the callbacks
  // write must be shared with them, since they may come after a timeout.
  bool call(const std::function<bool(std::function<void()> done)>& start);

  // Subscribes `fn` to the server's events (sink inputs, sinks, sources,
  // modules); it runs on the loop thread with the lock held. Returns an id.
  int subscribe(std::function<void(pa_subscription_event_type_t, uint32_t)> fn);
  void unsubscribe(int id);

  class Lock {
   public:
    explicit Lock(Client& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

 private:
  Client();
  ~Client();
  bool connectLocked();
  static void onState(pa_context* c, void* self);
  static void onEvent(pa_context* c, pa_subscription_event_type_t t, uint32_t idx, void* self);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  double lastAttempt_ = -1e9;
  std::atomic<int> connections_{0};
  std::vector<std::pair<int, std::function<void(pa_subscription_event_type_t, uint32_t)>>> subs_;
  int nextSub_ = 1;
};

}  // namespace brv::pulse
