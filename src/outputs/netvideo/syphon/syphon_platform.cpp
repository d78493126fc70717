/*
 * Holds the one platform of the process and the clock that limits announce requests, both behind
 * one mutex. The platform is made on the first platform() call unless setPlatform() put one in
 * before. The mutex guards the choice of platform, not the calls made on it.
 */
#include "outputs/netvideo/syphon/syphon_platform.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "outputs/netvideo/syphon/syphon_loopback.h"

namespace brv::syphon {

const char* const kUnavailableText = "Syphon is not available on Linux";

namespace {

// This system's platform: no directory, no servers.
class Unavailable : public Platform {
 public:
  std::vector<Server> directory() override { return {}; }
  bool portAlive(const std::string&) override { return false; }
  void postAnnounceRequest() override {}
  std::unique_ptr<Client> connect(const Server&, FrameHandler) override { return nullptr; }
  bool available(std::string* error) override {
    if (error) *error = kUnavailableText;
    return false;
  }
  std::unique_ptr<PublishedServer> createServer(const std::string&) override { return nullptr; }
};

std::mutex platformMutex;
Platform* current = nullptr;  // lives to the end of the process
// When the current platform was last asked to announce, if it was.
bool announced = false;
std::chrono::steady_clock::time_point lastAnnounce;

Platform* makeDefault() {
  // Unset, empty or starting with 0 selects the unavailable platform; a value such as 1 selects
  // the loopback.
  const char* loopback = std::getenv("BRV_SYPHON_LOOPBACK");
  if (loopback && *loopback && *loopback != '0') return new LoopbackPlatform;
  return new Unavailable;
}

}  // namespace

Platform& platform() {
  std::lock_guard lock(platformMutex);
  if (!current) current = makeDefault();
  return *current;
}

std::unique_ptr<Platform> setPlatform(std::unique_ptr<Platform> next) {
  std::lock_guard lock(platformMutex);
  // Ownership passes to the caller, so references from earlier platform() calls last only as long
  // as the returned object.
  std::unique_ptr<Platform> previous(current);
  current = next.release();
  if (!current) current = makeDefault();
  announced = false;
  return previous;
}

bool takeAnnounceTurn() {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(platformMutex);
  // A refused call leaves lastAnnounce alone: after a turn at 0 s, a call at 5 s is refused and
  // one at 8 s succeeds.
  if (announced && now - lastAnnounce < std::chrono::seconds(8)) return false;
  announced = true;
  lastAnnounce = now;
  return true;
}

}  // namespace brv::syphon
