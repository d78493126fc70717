/*
 * Drives a libnice agent with one stream and one component from a private GLib loop thread. The
 * constructor configures the agent fully, connects its signals and only then starts the thread;
 * gathering waits for gather(). Candidates, state changes, received packets and the 20 ms timer
 * reach the owner's callbacks through static handlers that get the object as their user data. The
 * destructor reverses this: it closes the agent on the loop, stops the thread, and then detaches
 * the handlers before releasing anything.
 */
#include "ice_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <nice/agent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "app/thread_handoff.h"
#include "logger.h"
#include "random_text.h"

namespace brv::rtc {

namespace {

// The numeric address of a host name (libnice takes numbers only).
std::string resolve(const std::string& host, uint16_t port) {
  // Either address family will do, and only the first result is used. The lookup blocks the
  // calling thread, which is the one constructing the transport. An empty string means failure.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (res->ai_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
  else if (res->ai_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(res->ai_addr)->sin6_addr, text, sizeof text);
  freeaddrinfo(res);
  return text;
}

// Whether a UDP port of the bind address (or any address) is taken.
bool portTaken(const std::optional<std::string>& bind, uint16_t port) {
  // Only a numeric IPv6 address contains a colon.
  const bool v6 = bind && bind->find(':') != std::string::npos;
  const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
  // Without a socket nothing can be learned, so the port counts as free and the configured range
  // stays in force.
  if (fd < 0) return false;
  int rc;
  if (v6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    inet_pton(AF_INET6, bind->c_str(), &a.sin6_addr);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (bind) inet_pton(AF_INET, bind->c_str(), &a.sin_addr);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The probe must give the port back before the agent tries to bind it.
  close(fd);
  return rc != 0;
}

}  // namespace

IceTransport::IceTransport(const Configuration& config, Callbacks callbacks, std::optional<std::string> ufrag,
                           std::optional<std::string> pwd)
    : config_(config), callbacks_(std::move(callbacks)) {
  // A context of its own keeps the agent's sources off the application's main loop.
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // With trickle, candidates are reported as they are found, and remote ones may still be added
  // after checks have begun.
  agent_ = nice_agent_new_full(context_, NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_ICE_TRICKLE);
  if (!agent_) throw std::runtime_error("ICE agent could not be created");
  g_object_set(G_OBJECT(agent_), "ice-tcp", FALSE, "upnp", FALSE, "controlling-mode", FALSE, nullptr);
  if (config_.iceTransportPolicy == TransportPolicy::Relay) g_object_set(G_OBJECT(agent_), "force-relay", TRUE, nullptr);

  if (config_.bindAddress && !config_.bindAddress->empty()) {
    NiceAddress address;
    nice_address_init(&address);
    if (!nice_address_set_from_string(&address, config_.bindAddress->c_str()))
      throw std::invalid_argument("bad bind address: " + *config_.bindAddress);
    nice_agent_add_local_address(agent_, &address);
  }

  // Stream ids start at 1, so 0 means failure. The stream has a single component, hence the
  // constant 1 in the calls below.
  stream_ = nice_agent_add_stream(agent_, 1);
  if (!stream_) throw std::runtime_error("ICE stream could not be added");
  nice_agent_set_stream_name(agent_, stream_, "application");

  uint16_t lo = config_.portRangeBegin, hi = config_.portRangeEnd;
  // A reversed range is accepted: 6000 to 5000 becomes 5000 to 6000.
  if (lo > hi) std::swap(lo, hi);
  // With a range of exactly one port that is in use, gathering would have nothing to bind, so the
  // range is given up. A wider range is not probed.
  if (lo == hi && lo != 0 && portTaken(config_.bindAddress, lo)) {
    log(LogLevel::Warning, "UDP port " + std::to_string(lo) + " is taken, using any port");
    lo = hi = 0;
  }
  // When both ends are 0, no range is set and the system picks the port.
  if (lo != 0 || hi != 0) nice_agent_set_port_range(agent_, stream_, 1, lo, hi);

  // A server that cannot be used is logged and skipped; the others, and direct candidates, still
  // work.
  for (const auto& server : config_.iceServers) {
    const std::string ip = resolve(server.hostname, server.port);
    if (ip.empty()) {
      log(LogLevel::Warning, "ICE server " + server.hostname + " not resolved");
      continue;
    }
    // The check sees the resolved address, the same one that is handed to the agent below, and not
    // just the name.
    if (config_.refusedAddress && config_.refusedAddress(ip, server.port)) {
      log(LogLevel::Warning, "ICE server " + server.hostname + " at " + ip + " is refused");
      continue;
    }
    if (server.type == IceServer::Type::Stun) {
      // The agent has room for one STUN server, so a later entry replaces an earlier one, whereas
      // relay entries add up.
      g_object_set(G_OBJECT(agent_), "stun-server", ip.c_str(), "stun-server-port", unsigned(server.port), nullptr);
    } else {
      const NiceRelayType type = server.relayType == IceServer::RelayType::TurnTcp   ? NICE_RELAY_TYPE_TURN_TCP
                                 : server.relayType == IceServer::RelayType::TurnTls ? NICE_RELAY_TYPE_TURN_TLS
                                                                                     : NICE_RELAY_TYPE_TURN_UDP;
      nice_agent_set_relay_info(agent_, stream_, 1, ip.c_str(), server.port, server.username.c_str(),
                                server.password.c_str(), type);
    }
  }

  // Credentials are taken only as a pair; if one is missing, both are drawn.
  ufrag_ = ufrag && pwd ? *ufrag : randomText(4);
  pwd_ = ufrag && pwd ? *pwd : randomText(24);
  nice_agent_set_local_credentials(agent_, stream_, ufrag_.c_str(), pwd_.c_str());

  // G_CALLBACK casts away the handler's type, so the compiler cannot check it: the parameter lists
  // of these handlers must match the signals. They are connected before the thread runs so that no
  // signal is missed.
  g_signal_connect(G_OBJECT(agent_), "new-candidate-full", G_CALLBACK(onCandidate), this);
  g_signal_connect(G_OBJECT(agent_), "candidate-gathering-done", G_CALLBACK(onGatheringDone), this);
  g_signal_connect(G_OBJECT(agent_), "component-state-changed", G_CALLBACK(onStateChanged), this);
  nice_agent_attach_recv(agent_, stream_, 1, context_, reinterpret_cast<NiceAgentRecvFunc>(onReceive), this);

  GSource* timer = g_timeout_source_new(20);
  g_source_set_callback(timer, onTimer, this, nullptr);
  // The context keeps its own reference to the timer. Only the id is stored, and the destructor
  // finds the source by it.
  timer_ = g_source_attach(timer, context_);
  g_source_unref(timer);

  // Started last, since callbacks may read any member as soon as the loop runs.
  thread_ = std::thread([this] {
    // Asynchronous GLib operations started on this thread deliver their results to the thread's
    // default context, so it has to be this one.
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

IceTransport::~IceTransport() {
  // Set first, so that send(), onReceive() and onTimer() stop passing anything on while the agent
  // closes.
  stopping_ = true;
  // Releases TURN allocations before the agent goes; the answer comes on
  // the loop thread.
  // Started on the loop thread, whose context then carries the answer.
  struct Closing {
    NiceAgent* agent;
    std::atomic<bool> done{false};
  } closing{agent_};
  GSource* idle = g_idle_source_new();
  g_source_set_callback(
      idle,
      [](gpointer data) -> gboolean {
        takeOver(data);
        auto* c = static_cast<Closing*>(data);
        nice_agent_close_async(
            c->agent, [](GObject*, GAsyncResult*, gpointer done) { static_cast<Closing*>(done)->done = true; }, c);
        return G_SOURCE_REMOVE;
      },
      &closing, nullptr);
  // GLib's queue orders what the loop thread reads of `closing` by a lock
  // ThreadSanitizer cannot see (app/thread_handoff.h).
  handOff(&closing);
  g_source_attach(idle, context_);
  g_source_unref(idle);
  // Waits at most 400 times 5 ms, 2 seconds, for the close to be answered.
  for (int i = 0; i < 400 && !closing.done && !onLoopThread(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  g_main_loop_quit(loop_);
  // After the join nothing else runs the context, so the handlers can be detached from this
  // thread.
  if (thread_.joinable()) thread_.join();
  // Receive handler, signals and timer must be gone before the context is iterated below, because
  // that iteration could otherwise call into the object being destroyed.
  nice_agent_attach_recv(agent_, stream_, 1, context_, nullptr, nullptr);
  g_signal_handlers_disconnect_by_data(G_OBJECT(agent_), this);
  if (GSource* s = g_main_context_find_source_by_id(context_, timer_)) g_source_destroy(s);
  g_object_unref(agent_);
  // Let the agent's own sources finish being torn down.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void IceTransport::setControlling(bool controlling) {
  g_object_set(G_OBJECT(agent_), "controlling-mode", controlling ? TRUE : FALSE, nullptr);
}

void IceTransport::setLocalCredentials(const std::string& ufrag, const std::string& pwd) {
  // Credentials are fixed once gathering has started; a later call is ignored.
  if (gatherStarted_) return;
  ufrag_ = ufrag;
  pwd_ = pwd;
  nice_agent_set_local_credentials(agent_, stream_, ufrag_.c_str(), pwd_.c_str());
}

void IceTransport::gather() {
  // The exchange lets just one caller through even when several threads call at once. The flag
  // stays set if gathering fails to start, so there is no second try.
  if (gatherStarted_.exchange(true)) return;
  if (!nice_agent_gather_candidates(agent_, stream_)) log(LogLevel::Warning, "ICE gathering could not start");
}

void IceTransport::setRemoteCredentials(const std::string& ufrag, const std::string& pwd) {
  nice_agent_set_remote_credentials(agent_, stream_, ufrag.c_str(), pwd.c_str());
  remoteCredentialsSet_ = true;
}

bool IceTransport::addRemoteCandidate(const Candidate& candidate) {
  // The candidate travels as its SDP attribute line, which libnice parses into a structure owned
  // by this method.
  const std::string line = candidate.attributeLine();
  NiceCandidate* c = nice_agent_parse_remote_candidate_sdp(agent_, stream_, line.c_str());
  if (!c) return false;
  GSList* list = g_slist_append(nullptr, c);
  const int added = nice_agent_set_remote_candidates(agent_, stream_, 1, list);
  // The agent does not take over the list, so both the list and the candidate are freed here.
  g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
  // The result is the number of candidates added, or negative on error.
  return added > 0;
}

void IceTransport::remoteGatheringDone() { nice_agent_peer_candidate_gathering_done(agent_, stream_); }

bool IceTransport::send(const uint8_t* data, size_t size) {
  if (stopping_) return false;
  // libnice returns the number of bytes sent or a negative value when nothing could be sent.
  return nice_agent_send(agent_, stream_, 1, unsigned(size), reinterpret_cast<const char*>(data)) >= 0;
}

bool IceTransport::selectedPair(Candidate& local, Candidate& remote) const {
  NiceCandidate* l = nullptr;
  NiceCandidate* r = nullptr;
  // The two candidates belong to the agent and are not freed; the strings made from them below are
  // ours.
  if (!nice_agent_get_selected_pair(agent_, stream_, 1, &l, &r) || !l || !r) return false;
  gchar* ls = nice_agent_generate_local_candidate_sdp(agent_, l);
  gchar* rs = nice_agent_generate_local_candidate_sdp(agent_, r);
  // A missing string becomes an empty candidate. Both outputs are overwritten even when the method
  // then returns false.
  local = Candidate(ls ? ls : "");
  remote = Candidate(rs ? rs : "");
  g_free(ls);
  g_free(rs);
  return local.valid() && remote.valid();
}

std::vector<Candidate> IceTransport::localCandidates() const {
  std::lock_guard lock(mutex_);
  return local_;
}

void IceTransport::onCandidate(NiceAgent* agent, void* candidate, IceTransport* self) {
  auto* c = static_cast<NiceCandidate*>(candidate);
  gchar* sdp = nice_agent_generate_local_candidate_sdp(agent, c);
  Candidate cand(sdp ? sdp : "");
  g_free(sdp);
  if (!cand.valid()) return;
  {
    std::lock_guard lock(self->mutex_);
    self->local_.push_back(cand);
  }
  // Called after the lock is released: the mutex is not recursive, and the callback may want
  // localCandidates(), which already includes this candidate.
  if (self->callbacks_.candidate) self->callbacks_.candidate(cand);
}

void IceTransport::onGatheringDone(NiceAgent*, unsigned, IceTransport* self) {
  if (self->callbacks_.gatheringDone) self->callbacks_.gatheringDone();
}

void IceTransport::onStateChanged(NiceAgent*, unsigned, unsigned, unsigned state, IceTransport* self) {
  State s;
  // libnice's CONNECTED means a working pair exists, and READY that the checks are finished, which
  // is Completed here.
  switch (state) {
    case NICE_COMPONENT_STATE_CONNECTING: s = State::Checking; break;
    case NICE_COMPONENT_STATE_CONNECTED: s = State::Connected; break;
    case NICE_COMPONENT_STATE_READY: s = State::Completed; break;
    case NICE_COMPONENT_STATE_FAILED: s = State::Failed; break;
    case NICE_COMPONENT_STATE_DISCONNECTED: s = State::Disconnected; break;
    default: return;  // gathering
  }
  if (self->callbacks_.state) self->callbacks_.state(s);
}

void IceTransport::onReceive(NiceAgent*, unsigned, unsigned, unsigned len, char* buf, void* data) {
  auto* self = static_cast<IceTransport*>(data);
  if (self->stopping_ || !self->callbacks_.packet) return;
  self->callbacks_.packet(reinterpret_cast<const uint8_t*>(buf), len);
}

int IceTransport::onTimer(void* data) {
  auto* self = static_cast<IceTransport*>(data);
  if (!self->stopping_ && self->callbacks_.tick) self->callbacks_.tick();
  // Keeps the timer alive through shutdown as well; the destructor removes it.
  return G_SOURCE_CONTINUE;
}

}  // namespace brv::rtc
