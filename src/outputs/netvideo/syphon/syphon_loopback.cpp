/*
 * Passes published pictures straight from a server to the clients connected to it. A publish
 * stores a copy of the picture in the server's shared state, then calls each client's handler on
 * the same thread, and the handler fetches the picture through newFrameImage. Locks nest from the
 * platform to the server state, and handlers are called with neither held. A server calls back
 * into its platform when it stops, so it must be stopped or destroyed before the platform goes.
 */
#include "outputs/netvideo/syphon/syphon_loopback.h"

#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstring>

namespace brv::syphon {

namespace {

std::string newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// One client: frame handler calls and stop are serialised by `call`.
struct Core : Client {
  // Weak, because the server state owns its clients through shared pointers and a strong link back
  // would keep both alive.
  std::weak_ptr<LoopbackPlatform::ServerState> server;
  std::mutex call;
  bool stopped = false;
  std::atomic<bool> invalid{false};
  Platform::FrameHandler handler;

  bool valid() const override { return !invalid.load(); }
  std::shared_ptr<const Surface> newFrameImage() override;
  void stop() override;
};

// What the source holds: stops the client when dropped.
struct Handle : Client {
  std::shared_ptr<Core> core;
  explicit Handle(std::shared_ptr<Core> c) : core(std::move(c)) {}
  ~Handle() override { core->stop(); }
  bool valid() const override { return core->valid(); }
  std::shared_ptr<const Surface> newFrameImage() override { return core->newFrameImage(); }
  void stop() override { core->stop(); }
};

}  // namespace

struct LoopbackPlatform::ServerState {
  std::mutex mutex;
  Server description;
  bool portAlive = true;
  bool stalled = false;
  bool stopped = false;
  std::shared_ptr<const Surface> latest;
  std::vector<std::shared_ptr<Core>> clients;

  // Callers hold the mutex. Clients learn of the loss through valid() alone; no handler is called
  // for it.
  void dropClients() {
    for (auto& c : clients) c->invalid = true;
    clients.clear();
  }
};

namespace {

std::shared_ptr<const Surface> Core::newFrameImage() {
  auto s = server.lock();
  if (!s) return nullptr;
  std::lock_guard lock(s->mutex);
  return s->latest;
}

// Must not be called from the client's own frame handler, which runs with `call` held.
void Core::stop() {
  {
    std::lock_guard lock(call);  // waits for a handler that runs now
    stopped = true;
    invalid = true;
  }
  // `call` is released by now. The handle still shares the core, so erasing the list's entry does
  // not destroy the object this runs on.
  if (auto s = server.lock()) {
    std::lock_guard lock(s->mutex);
    std::erase_if(s->clients, [this](const std::shared_ptr<Core>& c) { return c.get() == this; });
  }
}

class LoopbackServer : public PublishedServer {
 public:
  LoopbackServer(std::shared_ptr<LoopbackPlatform::ServerState> state, std::function<void()> unlist)
      : state_(std::move(state)), unlist_(std::move(unlist)) {}
  ~LoopbackServer() override { stop(); }

  void publish(const std::uint8_t* bgra, int width, int height, int bytesPerRow) override {
    if (!bgra || width < 1 || height < 1 || bytesPerRow < width * 4) return;
    auto surface = std::make_shared<Surface>();
    surface->width = width;
    surface->height = height;
    surface->bytesPerRow = width * 4;
    // Rows are packed in the copy, so padding is dropped: for width 2 and bytesPerRow 12, each
    // stored row has 8 bytes. With height 3, input row 0 lands at row 2.
    surface->pixels.resize(std::size_t(width) * 4 * std::size_t(height));
    // Published flipped: the bottom row first.
    for (int y = 0; y < height; ++y)
      std::memcpy(surface->pixels.data() + std::size_t(height - 1 - y) * surface->bytesPerRow,
                  bgra + std::size_t(y) * std::size_t(bytesPerRow), std::size_t(width) * 4);
    // The list is copied so that handlers run without the state's mutex, which newFrameImage
    // takes; holding it there would deadlock. A stalled server leaves the copy empty yet still
    // replaces `latest`.
    std::vector<std::shared_ptr<Core>> clients;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->stopped) return;
      state_->latest = std::move(surface);
      if (!state_->stalled) clients = state_->clients;
    }
    for (const auto& c : clients) {
      std::lock_guard lock(c->call);
      // The copied list may be out of date: a client stopped or dropped since then is skipped
      // here.
      if (!c->stopped && c->valid() && c->handler) c->handler(*c);
    }
  }

  bool hasClients() const override {
    std::lock_guard lock(state_->mutex);
    return !state_->clients.empty();
  }

  void stop() override {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->stopped) return;
      state_->stopped = true;
      state_->dropClients();
    }
    // Runs after the state's mutex is released, since unlisting takes the platform's mutex and
    // directory() locks the platform before the state.
    if (unlist_) unlist_();
  }

 private:
  std::shared_ptr<LoopbackPlatform::ServerState> state_;
  std::function<void()> unlist_;
};

}  // namespace

LoopbackPlatform::LoopbackPlatform() = default;
LoopbackPlatform::~LoopbackPlatform() = default;

std::vector<Server> LoopbackPlatform::directory() {
  std::lock_guard lock(mutex_);
  std::vector<Server> out;
  for (const auto& s : servers_) {
    std::lock_guard inner(s->mutex);
    out.push_back(s->description);
  }
  for (const auto& [description, alive] : foreign_) out.push_back(description);
  return out;
}

bool LoopbackPlatform::portAlive(const std::string& uuid) {
  std::lock_guard lock(mutex_);
  for (const auto& s : servers_) {
    std::lock_guard inner(s->mutex);
    if (s->description.uuid == uuid) return s->portAlive;
  }
  for (const auto& [description, alive] : foreign_)
    if (description.uuid == uuid) return alive;
  return false;
}

void LoopbackPlatform::postAnnounceRequest() {
  std::lock_guard lock(mutex_);
  ++announces_;
}

int LoopbackPlatform::announceRequests() const {
  std::lock_guard lock(mutex_);
  return announces_;
}

// Foreign descriptions have no state to connect to, so they give null, as does an unknown UUID.
// Whether the port is alive is not checked here.
std::unique_ptr<Client> LoopbackPlatform::connect(const Server& description, FrameHandler onFrame) {
  std::lock_guard lock(mutex_);
  for (const auto& s : servers_) {
    std::lock_guard inner(s->mutex);
    if (s->description.uuid != description.uuid || s->stopped) continue;
    auto core = std::make_shared<Core>();
    core->server = s;
    core->handler = std::move(onFrame);
    s->clients.push_back(core);
    return std::make_unique<Handle>(core);
  }
  return nullptr;
}

bool LoopbackPlatform::available(std::string*) { return true; }

std::unique_ptr<PublishedServer> LoopbackPlatform::createServer(const std::string& name) {
  auto state = std::make_shared<ServerState>();
  state->description = {newUuid(), "Brivane", name};
  std::lock_guard lock(mutex_);
  servers_.push_back(state);
  ServerState* raw = state.get();
  return std::make_unique<LoopbackServer>(state, [this, raw] {
    std::lock_guard inner(mutex_);
    std::erase_if(servers_, [raw](const std::shared_ptr<ServerState>& s) { return s.get() == raw; });
  });
}

// Each server of that name gets a new UUID. `latest` is kept, so a client that connects anew can
// fetch the last picture at once.
void LoopbackPlatform::restart(const std::string& name) {
  std::lock_guard lock(mutex_);
  for (const auto& s : servers_) {
    std::lock_guard inner(s->mutex);
    if (s->description.name != name) continue;
    s->description.uuid = newUuid();
    s->portAlive = true;
    s->dropClients();
  }
}

// Copies only the first match. The new entry reports a live port, but connect() finds no server
// for it and returns null.
void LoopbackPlatform::addDuplicate(const std::string& name) {
  std::lock_guard lock(mutex_);
  for (const auto& s : servers_) {
    std::lock_guard inner(s->mutex);
    if (s->description.name == name) {
      foreign_.push_back({{newUuid(), s->description.app, name}, true});
      return;
    }
  }
}

void LoopbackPlatform::setStalled(const std::string& name, bool stalled) {
  std::lock_guard lock(mutex_);
  for (const auto& s : servers_) {
    std::lock_guard inner(s->mutex);
    if (s->description.name == name) s->stalled = stalled;
  }
}

// Changes only what portAlive() answers; publishing and connecting go on as before.
void LoopbackPlatform::killPort(const std::string& name) {
  std::lock_guard lock(mutex_);
  for (const auto& s : servers_) {
    std::lock_guard inner(s->mutex);
    if (s->description.name == name) s->portAlive = false;
  }
}

void LoopbackPlatform::addForeign(const Server& description, bool portAlive) {
  std::lock_guard lock(mutex_);
  foreign_.push_back({description, portAlive});
}

}  // namespace brv::syphon
