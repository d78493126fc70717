#include "app/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace brv {

namespace {

using Clock = std::chrono::steady_clock;

// How long an answer serves later callers, and how many lookups may run at
// once (a resolver that never answers must not gather threads without end).
constexpr auto kKeepAnswer = std::chrono::seconds(10);
constexpr int kMostRunning = 32;
constexpr std::size_t kMostKept = 512;

struct Lookup {
  Clock::time_point started;
  Clock::time_point ended;
  bool done = false;
  QList<QHostAddress> addresses;
};

struct Lookups {
  std::mutex mutex;
  std::condition_variable ended;
  std::map<QString, std::shared_ptr<Lookup>> byName;
  int running = 0;
  HostResolver replacement;
};

// Never destroyed: a worker may still be answering when the process ends.
Lookups& lookups() {
  static Lookups* all = new Lookups;
  return *all;
}

QList<QHostAddress> resolve(const QByteArray& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  QList<QHostAddress> addresses;
  if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* at = found; at; at = at->ai_next) {
    if (!at->ai_addr) continue;
    const QHostAddress address(at->ai_addr);
    if (!address.isNull() && !addresses.contains(address)) addresses << address;
  }
  freeaddrinfo(found);
  return addresses;
}

void forgetEnded(Lookups& all, Clock::time_point now, bool every) {
  for (auto it = all.byName.begin(); it != all.byName.end();) {
    const Lookup& lookup = *it->second;
    if (lookup.done && (every || now - lookup.ended > kKeepAnswer))
      it = all.byName.erase(it);
    else
      ++it;
  }
}

}  // namespace

std::optional<QList<QHostAddress>> lookUpHost(const QString& name, int waitMs) {
  const QByteArray ace = QUrl::toAce(name);
  if (ace.isEmpty() || ace.contains('\0')) return QList<QHostAddress>{};
  const QString key = QString::fromLatin1(ace).toLower();
  Lookups& all = lookups();
  std::unique_lock<std::mutex> lock(all.mutex);
  const Clock::time_point now = Clock::now();
  auto found = all.byName.find(key);
  if (found != all.byName.end() && found->second->done &&
      now - found->second->ended > kKeepAnswer) {
    all.byName.erase(found);
    found = all.byName.end();
  }
  if (found == all.byName.end()) {
    if (all.running >= kMostRunning) return std::nullopt;
    if (all.byName.size() >= kMostKept) forgetEnded(all, now, false);
    if (all.byName.size() >= kMostKept) forgetEnded(all, now, true);
    auto lookup = std::make_shared<Lookup>();
    lookup->started = now;
    found = all.byName.emplace(key, lookup).first;
    try {
      std::thread([lookup, ace, key, replacement = all.replacement] {
        QList<QHostAddress> addresses = replacement ? replacement(key) : resolve(ace);
        Lookups& all = lookups();
        {
          const std::lock_guard<std::mutex> hold(all.mutex);
          lookup->addresses = std::move(addresses);
          lookup->ended = Clock::now();
          lookup->done = true;
          --all.running;
        }
        all.ended.notify_all();
      }).detach();
      ++all.running;
    } catch (const std::system_error&) {
      all.byName.erase(found);
      return std::nullopt;
    }
  }
  // Every caller waits at most until the lookup's own deadline, so callers
  // that come while a slow one runs are answered at once.
  const std::shared_ptr<Lookup> lookup = found->second;
  all.ended.wait_until(lock, lookup->started + std::chrono::milliseconds(waitMs),
                       [&lookup] { return lookup->done; });
  if (!lookup->done) return std::nullopt;
  return lookup->addresses;
}

void setHostResolverForTests(HostResolver resolver) {
  Lookups& all = lookups();
  const std::lock_guard<std::mutex> hold(all.mutex);
  all.replacement = std::move(resolver);
  // A lookup still running keeps its own record and ends unseen.
  all.byName.clear();
}

}  // namespace brv
