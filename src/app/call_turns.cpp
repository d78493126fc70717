#include "app/call_turns.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/gui_thread.h"
#include "app/wayback/show_makers.h"

namespace brv {

namespace {

std::string lowerName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

// Functions learnt heavy are at most this many; the names callers send are
// theirs to choose, but only a costly run makes an entry.
constexpr std::size_t kMaxLearnt = 1024;

struct Costs {
  std::mutex mutex;
  std::set<std::string> named;
  // The recent cost of the functions that ran costly, a running mean that
  // weighs the last run as much as all before it.
  std::map<std::string, double> learnt;
};

Costs& costs() {
  static Costs c;
  return c;
}

}  // namespace

void markHeavyCall(const std::string& function) {
  Costs& c = costs();
  std::lock_guard lock(c.mutex);
  c.named.insert(lowerName(function));
}

bool isHeavyCall(const std::string& function) {
  const std::string name = lowerName(function);
  Costs& c = costs();
  std::lock_guard lock(c.mutex);
  if (c.named.count(name)) return true;
  const auto it = c.learnt.find(name);
  return it != c.learnt.end() && it->second > kHeavyCallCpuMs;
}

void noteCallCpu(const std::string& function, double cpuMs) {
  const std::string name = lowerName(function);
  Costs& c = costs();
  std::lock_guard lock(c.mutex);
  const auto it = c.learnt.find(name);
  if (it == c.learnt.end()) {
    if (cpuMs > kHeavyCallCpuMs && c.learnt.size() < kMaxLearnt) c.learnt.emplace(name, cpuMs);
    return;
  }
  it->second = (it->second + cpuMs) / 2;
  // Cheap again: the entry goes, so the table holds only costly names.
  if (it->second < kHeavyCallCpuMs / 4) c.learnt.erase(it);
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

namespace {

std::atomic<int>& turnWaitBound() {
  static std::atomic<int> ms{kTurnWaitMs};
  return ms;
}

// The calling thread's time inside NotTheCallersCost scopes closed so far,
// and when the outermost one open now opened.
struct NotCharged {
  double ms = 0;
  std::optional<double> openedAt;
};

NotCharged& notCharged() {
  static thread_local NotCharged spent;
  return spent;
}

}  // namespace

int turnWaitMs() { return turnWaitBound().load(std::memory_order_relaxed); }

void setTurnWaitMs(int ms) { turnWaitBound().store(std::max(0, ms), std::memory_order_relaxed); }

NotTheCallersCost::NotTheCallersCost()
    : startMs_(threadCpuMs()), outermost_(!notCharged().openedAt) {
  if (outermost_) notCharged().openedAt = startMs_;
}

NotTheCallersCost::~NotTheCallersCost() {
  if (!outermost_) return;
  NotCharged& spent = notCharged();
  spent.ms += threadCpuMs() - startMs_;
  spent.openedAt.reset();
}

double callerCpuMs() {
  const NotCharged& spent = notCharged();
  // Inside a scope the clock stands where the scope opened.
  return (spent.openedAt ? *spent.openedAt : threadCpuMs()) - spent.ms;
}

void forgetCallCosts() {
  Costs& c = costs();
  std::lock_guard lock(c.mutex);
  c.learnt.clear();
}

namespace {

std::string& turnCaller() {
  static std::string caller;
  return caller;
}

}  // namespace

const std::string& currentTurnCaller() {
  BRV_GUI_THREAD_ONLY();
  return turnCaller();
}

TurnsOf::TurnsOf(std::string caller) : saved_(std::exchange(turnCaller(), std::move(caller))) {
  BRV_GUI_THREAD_ONLY();
  noteWaybackShowMaker();
}

TurnsOf::~TurnsOf() {
  turnCaller() = std::move(saved_);
  noteWaybackShowMaker();
}

namespace {

std::map<int, WrittenSoFar>& turnWriters() {
  static std::map<int, WrittenSoFar> writers;
  return writers;
}

}  // namespace

int addTurnWriter(WrittenSoFar writer) {
  BRV_GUI_THREAD_ONLY();
  static int next = 1;
  turnWriters()[next] = std::move(writer);
  return next++;
}

void removeTurnWriter(int id) {
  BRV_GUI_THREAD_ONLY();
  turnWriters().erase(id);
}

TurnWritersAside::TurnWritersAside() {
  BRV_GUI_THREAD_ONLY();
  aside_.swap(turnWriters());
}

TurnWritersAside::~TurnWritersAside() {
  BRV_GUI_THREAD_ONLY();
  turnWriters().merge(aside_);
}

void keepTurnUntilWritten(std::shared_ptr<CallTurn> turn, const std::string& function) {
  BRV_GUI_THREAD_ONLY();
  if (!turn) return;
  {
    Costs& c = costs();
    std::lock_guard lock(c.mutex);
    if (!c.named.count(lowerName(function))) return;
  }
  std::vector<WrittenSoFar> writers;
  for (const auto& [id, writer] : turnWriters()) writers.push_back(writer);
  // Held by the writers' answers: the last one lets it go (and so does a
  // writer that goes with its answer never given).
  struct Held {
    std::shared_ptr<CallTurn> turn;
    std::size_t left = 0;
  };
  auto held = std::make_shared<Held>(Held{std::move(turn), writers.size()});
  for (const WrittenSoFar& writer : writers)
    writer([held] {
      if (held->left > 0 && --held->left == 0) held->turn.reset();
    });
}

CallTurn::~CallTurn() { turns_.released(); }

CallTurns::CallTurns(std::size_t perCaller, std::size_t total)
    : perCaller_(perCaller), total_(total) {}

CallTurns& CallTurns::get() {
  static CallTurns turns;
  return turns;
}

std::uint64_t CallTurns::request(const std::string& caller, Granted granted) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    std::deque<Request>& queue = queues_[caller];
    // A caller with nothing waiting always finds its place: the callers
    // holding the others cannot shut a newcomer out.
    if (queue.size() >= perCaller_ || (waiting_ >= total_ && !queue.empty())) {
      if (queue.empty()) queues_.erase(caller);
      return 0;
    }
    ticket = nextTicket_++;
    queue.push_back({ticket, std::move(granted)});
    ++waiting_;
  }
  handOn();
  return ticket;
}

bool CallTurns::withdraw(std::uint64_t ticket) {
  Granted dropped;
  std::unique_lock lock(mutex_);
  for (auto it = queues_.begin(); it != queues_.end(); ++it) {
    std::deque<Request>& queue = it->second;
    const auto found = std::find_if(queue.begin(), queue.end(),
                                    [ticket](const Request& r) { return r.ticket == ticket; });
    if (found == queue.end()) continue;
    // Its callback's captures go outside the lock.
    dropped = std::move(found->granted);
    queue.erase(found);
    --waiting_;
    if (queue.empty()) queues_.erase(it);
    lock.unlock();
    return true;
  }
  return false;
}

std::shared_ptr<CallTurn> CallTurns::wait(const std::string& caller, const std::atomic<bool>* stop,
                                          int timeoutMs, bool* full) {
  return wait(
      caller, [stop] { return stop && stop->load(std::memory_order_acquire); }, timeoutMs, full);
}

std::shared_ptr<CallTurn> CallTurns::wait(const std::string& caller,
                                          const std::function<bool()>& giveUp, int timeoutMs,
                                          bool* full) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable condition;
    std::shared_ptr<CallTurn> turn;
  };
  auto shared = std::make_shared<Shared>();
  const std::uint64_t ticket = request(caller, [shared](std::shared_ptr<CallTurn> turn) {
    std::lock_guard lock(shared->mutex);
    shared->turn = std::move(turn);
    shared->condition.notify_all();
  });
  if (full) *full = ticket == 0;
  if (ticket == 0) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(shared->mutex);
  while (!shared->turn) {
    if ((giveUp && giveUp()) || std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      if (withdraw(ticket)) return nullptr;
      // Granted meanwhile: given back at once, to the next caller.
      lock.lock();
      std::shared_ptr<CallTurn> late = std::move(shared->turn);
      lock.unlock();
      return nullptr;
    }
    shared->condition.wait_for(lock, std::chrono::milliseconds(20));
  }
  return std::move(shared->turn);
}

std::size_t CallTurns::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

std::vector<std::string> CallTurns::waitingCallers() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [caller, queue] : queues_)
    if (!queue.empty()) out.push_back(caller);
  return out;
}

bool CallTurns::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void CallTurns::released() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  handOn();
}

void CallTurns::handOn() {
  std::unique_lock lock(mutex_);
  // A loop running on another thread (or further up this one) sees the
  // turn free when its grant returns, and goes on.
  if (handing_) return;
  handing_ = true;
  while (!held_ && waiting_ > 0) {
    // The first caller after the one served last, in the callers' order:
    // each caller waiting has one turn before any has a second.
    auto next = queues_.upper_bound(lastServed_);
    if (next == queues_.end()) next = queues_.begin();
    lastServed_ = next->first;
    Request request = std::move(next->second.front());
    next->second.pop_front();
    if (next->second.empty()) queues_.erase(next);
    --waiting_;
    held_ = true;
    lock.unlock();
    // The grant may let the turn go at once (its caller went meanwhile).
    request.granted(std::make_shared<CallTurn>(*this));
    request.granted = nullptr;
    lock.lock();
  }
  handing_ = false;
}

}  // namespace brv
