#include "net/http/shared_guess_limit.h"

#include <QHostAddress>
#include <algorithm>
#include <cstdio>

namespace brv::net::http {

namespace {

int wholeSeconds(std::chrono::steady_clock::duration left) {
  return static_cast<int>(
      std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(left).count()));
}

using TimePoint = std::chrono::steady_clock::time_point;

// Makes room for one more entry in a map of times: the oldest goes.
void boundTimes(std::map<std::string, TimePoint>& times, const std::string& key, std::size_t most) {
  if (times.size() < most || times.count(key)) return;
  times.erase(std::min_element(times.begin(), times.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; }));
}

TimePoint lastGuess(const std::map<std::string, TimePoint>& times, const std::string& key) {
  const auto it = times.find(key);
  return it == times.end() ? TimePoint::min() : it->second;
}

}  // namespace

std::string guessNetwork(const std::string& client) {
  const std::string address = client.substr(0, client.find(' '));
  QHostAddress parsed;
  if (!parsed.setAddress(QString::fromStdString(address))) return address;
  bool v4 = false;
  const quint32 four = parsed.toIPv4Address(&v4);
  if (v4) return std::to_string(four >> 24) + "." + std::to_string((four >> 16) & 0xff) + "/16";
  const Q_IPV6ADDR six = parsed.toIPv6Address();
  char text[32];
  std::snprintf(text, sizeof text, "%02x%02x:%02x%02x:%02x%02x::/48", six[0], six[1], six[2],
                six[3], six[4], six[5]);
  return text;
}

SharedGuessLimit::SharedGuessLimit(Limits limits)
    : limits_(limits), clock_([] { return std::chrono::steady_clock::now(); }) {}

void SharedGuessLimit::setClock(Clock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

int SharedGuessLimit::waitSeconds(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  return waitLocked(client, clock_(), false);
}

int SharedGuessLimit::admit(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  return waitLocked(client, clock_(), true);
}

int SharedGuessLimit::waitLocked(const std::string& client, TimePoint now, bool take) {
  // The hold ends on its own once failures stopped for `quiet`.
  if (level_ == 0 || now - lastFailure_ >= limits_.quiet || known_.count(client)) return 0;
  const auto failed = failing_.find(client);
  if (failed != failing_.end() && now - failed->second < limits_.quiet && holdUntil_ > now)
    return wholeSeconds(std::min(holdUntil_, lastFailure_ + limits_.quiet) - now);
  // Every guess of a client not known waits for the one turn, whatever its
  // address: together they guess no faster than that. Only a guess about
  // to be checked asks for it; asking again keeps the client's place.
  if (!take) {
    if (now < nextTurn_) return wholeSeconds(nextTurn_ - now);
    const auto asking = askers_.find(client);
    return asking == askers_.end() || now - asking->second.lastAsked >= limits_.patience ? 0 : 1;
  }
  const Asker* mine = fileLocked(client, now);
  if (now < nextTurn_) return wholeSeconds(nextTurn_ - now);
  if (!mine) return 1;
  // A free turn goes to whoever asks, unless a client that came back for
  // it ranks before: then it waits for that one's next try.
  const auto chosen = askers_.find(chosen_);
  if (chosen == askers_.end() || now - chosen->second.lastAsked >= limits_.patience)
    chooseLocked(now);
  else if (mine->asks > 1 && mine->rank() < chosen->second.rank())
    chosen_ = client;
  if (const auto first = askers_.find(chosen_);
      first != askers_.end() && first->first != client && first->second.rank() < mine->rank())
    return 1;
  TakenTurn taken{client, nextTurn_, std::nullopt};
  if (const auto network = networkGuessed_.find(guessNetwork(client));
      network != networkGuessed_.end())
    taken.networkGuessed = network->second;
  lastTaken_ = std::move(taken);
  nextTurn_ = now + limits_.turnEvery;
  askers_.erase(client);
  if (chosen_ == client) chosen_.clear();
  noteGuessLocked(client, now);
  return 0;
}

SharedGuessLimit::Asker* SharedGuessLimit::fileLocked(const std::string& client, TimePoint now) {
  auto mine = askers_.find(client);
  if (mine == askers_.end()) {
    Asker asker;
    asker.network = guessNetwork(client);
    asker.firstAsked = now;
    asker.networkGuessed = lastGuess(networkGuessed_, asker.network);
    asker.clientGuessed = lastGuess(clientGuessed_, client);
    if (askers_.size() >= limits_.knownClients)
      for (auto it = askers_.begin(); it != askers_.end();)
        it = now - it->second.lastAsked >= limits_.patience ? askers_.erase(it) : std::next(it);
    // A full line lets the last in it go for a client that ranks before it.
    if (askers_.size() >= limits_.knownClients) {
      const auto last = std::max_element(
          askers_.begin(), askers_.end(),
          [](const auto& a, const auto& b) { return a.second.rank() < b.second.rank(); });
      if (!(asker.rank() < last->second.rank())) return nullptr;
      if (last->first == chosen_) chosen_.clear();
      askers_.erase(last);
    }
    mine = askers_.emplace(client, std::move(asker)).first;
  } else {
    mine->second.networkGuessed = lastGuess(networkGuessed_, mine->second.network);
    mine->second.clientGuessed = lastGuess(clientGuessed_, client);
  }
  mine->second.lastAsked = now;
  ++mine->second.asks;
  return &mine->second;
}

void SharedGuessLimit::chooseLocked(TimePoint now) {
  chosen_.clear();
  for (auto it = askers_.begin(); it != askers_.end();)
    it = now - it->second.lastAsked >= limits_.patience ? askers_.erase(it) : std::next(it);
  // Only a client that came back is waited for: one that asked once may
  // never ask again.
  const Asker* best = nullptr;
  for (const auto& [who, asker] : askers_)
    if (asker.asks > 1 && (!best || asker.rank() < best->rank())) {
      best = &asker;
      chosen_ = who;
    }
}

void SharedGuessLimit::noteGuessLocked(const std::string& client, TimePoint now) {
  boundTimes(clientGuessed_, client, limits_.knownClients);
  clientGuessed_[client] = now;
  const std::string network = guessNetwork(client);
  boundTimes(networkGuessed_, network, limits_.knownClients);
  networkGuessed_[network] = now;
}

void SharedGuessLimit::endHoldLocked() {
  level_ = 0;
  lastTaken_.reset();
  askers_.clear();
  chosen_.clear();
  clientGuessed_.clear();
  networkGuessed_.clear();
}

void SharedGuessLimit::recordFailure(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  if (level_ > 0 && now - lastFailure_ >= limits_.quiet) endHoldLocked();
  lastFailure_ = now;
  // The turn it was let in on was a guess: it stays taken.
  if (lastTaken_ && lastTaken_->client == client) lastTaken_.reset();
  noteFailingLocked(client, now);
  noteGuessLocked(client, now);
  while (!failures_.empty() && now - failures_.front() >= limits_.window) failures_.pop_front();
  failures_.push_back(now);
  // Only the count past the bound matters: the list stays that short.
  while (failures_.size() > static_cast<std::size_t>(limits_.allowed) + 1) failures_.pop_front();
  if (level_ == 0 && failures_.size() <= static_cast<std::size_t>(limits_.allowed)) return;
  ++level_;
  Duration wait = limits_.firstWait;
  for (int i = 1; i < level_ && wait < limits_.maxWait; ++i) wait *= 2;
  holdUntil_ = now + std::min(wait, limits_.maxWait);
}

void SharedGuessLimit::noteFailingLocked(const std::string& client, TimePoint now) {
  if (failing_.size() >= limits_.knownClients && !failing_.count(client)) {
    for (auto it = failing_.begin(); it != failing_.end();)
      it = now - it->second >= limits_.quiet ? failing_.erase(it) : std::next(it);
    // Still full: the oldest failure is forgotten (that client is a
    // newcomer again, held to the newcomers' rate).
    boundTimes(failing_, client, limits_.knownClients);
  }
  failing_[client] = now;
}

void SharedGuessLimit::recordSuccess(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  failing_.erase(client);
  askers_.erase(client);
  if (chosen_ == client) chosen_.clear();
  // The turn it was let in on checked no guess: it is free again, and its
  // network counts as not having guessed then. Only the last turn taken
  // goes back, so no client frees a turn that others have guessed on since.
  if (lastTaken_ && lastTaken_->client == client) {
    nextTurn_ = lastTaken_->nextTurn;
    clientGuessed_.erase(client);
    const std::string network = guessNetwork(client);
    if (lastTaken_->networkGuessed)
      networkGuessed_[network] = *lastTaken_->networkGuessed;
    else
      networkGuessed_.erase(network);
    lastTaken_.reset();
  }
  boundTimes(known_, client, limits_.knownClients);
  known_[client] = now;
}

}  // namespace brv::net::http
