/*
 * Keeps one shared connection to the sound server and turns its asynchronous requests into
 * blocking ones. `ready` connects under the loop lock when needed; `call` then starts an operation
 * and sleeps until its callback reports back. State changes and replies arrive on the loop's
 * thread and wake the sleepers by signalling the loop. Server events go from `onEvent` to the
 * subscribers, whose list is kept when the connection is dropped.
 */
#include "audio/pulse/pulse_client.h"

#include <chrono>
#include <memory>

namespace brv::pulse {

namespace {

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Client& Client::get() {
  // Never destroyed: capture streams of static objects may outlive main.
  static Client* client = new Client;
  return *client;
}

Client::Client() {
  loop_ = pa_threaded_mainloop_new();
  pa_threaded_mainloop_set_name(loop_, "brv-pulse");
  pa_threaded_mainloop_start(loop_);
}

Client::~Client() {
  pa_threaded_mainloop_stop(loop_);
  if (context_) pa_context_unref(context_);
  pa_threaded_mainloop_free(loop_);
}

// Wakes `connectLocked` and `call`, which test the context's state again after a wait.
void Client::onState(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<Client*>(self)->loop_, 0);
}

void Client::onEvent(pa_context*, pa_subscription_event_type_t t, uint32_t idx, void* self) {
  auto* c = static_cast<Client*>(self);
  // Indexed: a subscriber may add another while it runs.
  for (std::size_t i = 0; i < c->subs_.size(); ++i) {
    // The copy keeps the function alive while it runs: adding a subscriber can reallocate the
    // vector, and unsubscribing destroys the stored one.
    auto fn = c->subs_[i].second;
    fn(t, idx);
  }
}

bool Client::connectLocked() {
  if (context_) {
    const auto state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) return true;
    if (PA_CONTEXT_IS_GOOD(state)) {
      // Still connecting (another caller started it): wait for the outcome.
    } else {
      pa_context_unref(context_);
      context_ = nullptr;
    }
  }
  if (!context_) {
    // After an attempt at 10.0 s, a call at 10.4 s returns false without trying and one at 11.0 s
    // tries again. The initial -1e9 lets the first attempt through.
    if (nowSeconds() - lastAttempt_ < 1.0) return false;
    lastAttempt_ = nowSeconds();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Brivane");
    pa_context_set_state_callback(context_, &Client::onState, this);
    pa_context_set_subscribe_callback(context_, &Client::onEvent, this);
    // With this flag the library does not start a server when none is running.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      pa_context_unref(context_);
      context_ = nullptr;
      return false;
    }
  }
  // The wait releases the lock while it sleeps, so the loop's thread can move the connection on.
  // The state is tested before sleeping because it may have settled already.
  for (;;) {
    const auto state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      pa_context_unref(context_);
      context_ = nullptr;
      return false;
    }
    pa_threaded_mainloop_wait(loop_);
  }
  auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SINK |
                                     PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_MODULE |
                                     PA_SUBSCRIPTION_MASK_SERVER);
  // The server's subscription belongs to the context, so a new context has to ask again; the
  // entries in `subs_` need no renewal.
  if (pa_operation* op = pa_context_subscribe(context_, mask, nullptr, nullptr))
    pa_operation_unref(op);
  ++connections_;
  return true;
}

void Client::forgetServer() {
  Lock lock(*this);
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  lastAttempt_ = -1e9;
}

bool Client::ready() {
  Lock lock(*this);
  return connectLocked();
}

bool Client::call(const std::function<bool(std::function<void()>)>& start) {
  if (!ready()) return false;
  Lock lock(*this);
  auto done = std::make_shared<bool>(false);
  pa_threaded_mainloop* loop = loop_;
  if (!start([loop, done] {
        *done = true;
        pa_threaded_mainloop_signal(loop, 0);
      }))
    return false;
  const double until = nowSeconds() + 2.0;
  while (!*done && nowSeconds() < until && pa_context_get_state(context_) == PA_CONTEXT_READY)
    pa_threaded_mainloop_wait(loop_);
  return *done;
}

std::string Client::serverInfo() {
  struct Ctx {
    std::shared_ptr<std::string> info;
    std::function<void()> done;
  };
  auto info = std::make_shared<std::string>();
  call([&](std::function<void()> done) {
    auto* ctx = new Ctx{info, std::move(done)};
    pa_operation* op = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* i, void* u) {
          // Takes ownership of the heap struct, so it is freed when the reply has been handled. A
          // null `i` leaves the text empty, but `done` still runs and ends the wait.
          std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(u));
          if (i) *ctx->info = std::string(i->server_name) + " " + i->server_version;
          ctx->done();
        },
        ctx);
    if (!op) {
      // Without an operation no callback will come to free it.
      delete ctx;
      return false;
    }
    pa_operation_unref(op);
    return true;
  });
  return *info;
}

int Client::subscribe(std::function<void(pa_subscription_event_type_t, uint32_t)> fn) {
  Lock lock(*this);
  subs_.emplace_back(nextSub_, std::move(fn));
  return nextSub_++;
}

void Client::unsubscribe(int id) {
  Lock lock(*this);
  for (auto it = subs_.begin(); it != subs_.end(); ++it)
    if (it->first == id) {
      subs_.erase(it);
      return;
    }
}

}  // namespace brv::pulse
