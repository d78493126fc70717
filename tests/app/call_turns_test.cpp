#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/call_turns.h"

using namespace brv;

namespace {

// Requests that note their caller when granted and keep the turn until the
// test lets it go.
struct TurnLog {
  explicit TurnLog(CallTurns& t) : turns(t) {}
  CallTurns& turns;
  std::vector<std::string> granted;
  std::shared_ptr<CallTurn> holding;

  std::uint64_t ask(const std::string& caller) {
    return turns.request(caller, [this, caller](std::shared_ptr<CallTurn> turn) {
      granted.push_back(caller);
      holding = std::move(turn);
    });
  }
  void next() { holding.reset(); }
};

}  // namespace

// The turn goes round the callers waiting: one caller's pile never keeps
// the others waiting behind all of it, and one heavy call runs at a time.
TEST(CallTurns, EachCallerWaitingHasATurnBeforeAnyHasASecond) {
  CallTurns turns;
  TurnLog log(turns);
  for (const char* caller : {"a", "a", "a", "a", "b", "c", "c"}) EXPECT_NE(log.ask(caller), 0u);
  EXPECT_EQ(log.granted, std::vector<std::string>{"a"}) << "the free turn is taken at once";
  EXPECT_TRUE(turns.held());
  EXPECT_EQ(turns.waiting(), 6u);
  for (int i = 0; i < 6; ++i) log.next();
  EXPECT_EQ(log.granted, (std::vector<std::string>{"a", "b", "c", "a", "c", "a", "a"}));
  log.next();
  EXPECT_FALSE(turns.held());
  EXPECT_EQ(turns.waiting(), 0u);
}

// Past the bound of one caller's requests, or of all, a request is refused
// at once (the caller answers busy), but a caller with nothing waiting
// always finds its place; a withdrawn request leaves its place, and a grant
// whose caller went lets the turn go to the next at once.
TEST(CallTurns, BoundsWithdrawalsAndTurnsLetGo) {
  CallTurns turns(2, 3);
  TurnLog log(turns);
  EXPECT_NE(log.ask("a"), 0u);  // holds the turn
  const std::uint64_t second = log.ask("a");
  EXPECT_NE(second, 0u);
  EXPECT_NE(log.ask("a"), 0u);
  EXPECT_EQ(log.ask("a"), 0u) << "two of one caller wait at most";
  EXPECT_NE(log.ask("b"), 0u);
  EXPECT_EQ(log.ask("b"), 0u) << "three wait at most over all callers";
  EXPECT_TRUE(turns.withdraw(second));
  EXPECT_FALSE(turns.withdraw(second));
  EXPECT_NE(log.ask("b"), 0u) << "the withdrawn request's place is free";
  EXPECT_NE(log.ask("c"), 0u) << "a caller with nothing waiting finds its place past the bound";
  EXPECT_EQ(log.ask("c"), 0u) << "but not a second one";

  log.next();
  EXPECT_EQ(log.granted, (std::vector<std::string>{"a", "b"}));
  log.next();
  log.next();
  log.next();
  EXPECT_EQ(log.granted, (std::vector<std::string>{"a", "b", "c", "a", "b"}));
  log.next();
  EXPECT_FALSE(turns.held());

  // A grant whose caller went meanwhile lets the turn go at once, and the
  // next caller has it.
  CallTurns other;
  TurnLog next(other);
  next.ask("a");
  bool dropped = false;
  other.request("b", [&dropped](std::shared_ptr<CallTurn>) { dropped = true; });
  next.ask("c");
  next.next();
  EXPECT_TRUE(dropped);
  EXPECT_EQ(next.granted, (std::vector<std::string>{"a", "c"}));
  next.next();
  EXPECT_FALSE(other.held());
}

// An open's or a save's turn lasts until the background writers have
// written what it left them: the next caller's heavy call never finds them
// behind.
TEST(CallTurns, ATurnLastsUntilTheWritersHaveWrittenWhatItLeft) {
  // Only this test's writers: the show's own (added once an earlier test
  // opened the presets) would hold the turn past the test's end.
  TurnWritersAside aside;
  CallTurns turns;
  TurnLog log(turns);
  std::vector<std::function<void()>> answers;
  const auto writer = [&answers](std::function<void()> done) { answers.push_back(done); };
  const int history = addTurnWriter(writer);
  const int lastPreset = addTurnWriter(writer);
  markHeavyCall("SaveTheShow");
  log.ask("x");
  log.ask("y");
  log.ask("z");
  keepTurnUntilWritten(std::move(log.holding), "savetheshow");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(turns.held());
  answers[0]();
  EXPECT_EQ(log.granted, std::vector<std::string>{"x"}) << "one writer is still writing";
  answers[1]();
  EXPECT_EQ(log.granted, (std::vector<std::string>{"x", "y"}));
  noteCallCpu("CostlyEdit", 4 * kHeavyCallCpuMs);
  keepTurnUntilWritten(std::move(log.holding), "CostlyEdit");
  EXPECT_EQ(log.granted, (std::vector<std::string>{"x", "y", "z"}))
      << "a call learnt heavy by its cost waits for no writer";
  EXPECT_EQ(answers.size(), 2u);
  forgetCallCosts();
  removeTurnWriter(history);
  removeTurnWriter(lastPreset);
  keepTurnUntilWritten(std::move(log.holding), "SaveTheShow");
  EXPECT_FALSE(turns.held()) << "without writers the turn goes at once";
}

// A worker thread waits for its turn; one that gives up (its time, or the
// server stopping) leaves the queue, and a turn granted as it gave up goes
// on to the next caller.
TEST(CallTurns, AWaitingThreadGetsItsTurnOrGivesUp) {
  CallTurns turns;
  std::shared_ptr<CallTurn> first = turns.wait("a", nullptr, 1000);
  ASSERT_TRUE(first);
  EXPECT_FALSE(turns.wait("b", nullptr, 20)) << "the turn is held";
  EXPECT_EQ(turns.waiting(), 0u) << "the request that gave up is gone";
  std::atomic<bool> stop{true};
  EXPECT_FALSE(turns.wait("b", &stop, 60000));

  std::shared_ptr<CallTurn> got;
  std::thread waiter([&] { got = turns.wait("b", nullptr, 60000); });
  while (turns.waiting() == 0) std::this_thread::yield();
  first.reset();
  waiter.join();
  EXPECT_TRUE(got);
  got.reset();
  EXPECT_FALSE(turns.held());

  bool full = false;
  CallTurns none(0, 0);
  EXPECT_FALSE(none.wait("a", nullptr, 60000, &full));
  EXPECT_TRUE(full);
}

// Which calls take turns: the ones named heavy, and the ones whose runs of
// late cost the GUI thread's processor more than a few milliseconds. Cheap
// runs make a learnt function light again.
TEST(CallTurns, HeavyCallsAreNamedOrLearnt) {
  forgetCallCosts();
  markHeavyCall("OpenSomething");
  EXPECT_TRUE(isHeavyCall("opensomething"));
  EXPECT_FALSE(isHeavyCall("CheapCall"));
  noteCallCpu("CheapCall", 1.0);
  EXPECT_FALSE(isHeavyCall("CheapCall"));

  noteCallCpu("CostlyCall", 4 * kHeavyCallCpuMs);
  EXPECT_TRUE(isHeavyCall("costlycall"));
  noteCallCpu("CostlyCall", 0.5);
  EXPECT_TRUE(isHeavyCall("CostlyCall")) << "one cheap run after a costly one";
  for (int i = 0; i < 4; ++i) noteCallCpu("CostlyCall", 0.5);
  EXPECT_FALSE(isHeavyCall("CostlyCall"));
  forgetCallCosts();

  const double before = threadCpuMs();
  volatile double spin = 0;
  for (int i = 0; i < 20'000'000; ++i) spin = spin + i;
  EXPECT_GT(threadCpuMs(), before);
  // A call that waits (a file, a lock, a loaded machine) costs the thread
  // no processor time, and stays light however long it takes.
  const double beforeWait = threadCpuMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(4 * kHeavyCallCpuMs)));
  const double waited = threadCpuMs() - beforeWait;
  EXPECT_LT(waited, kHeavyCallCpuMs);
  noteCallCpu("WaitingCall", waited);
  EXPECT_FALSE(isHeavyCall("WaitingCall"));

  // The time inside the scopes of what is kept for the operator, nested or
  // not, is no caller's.
  const double callers = callerCpuMs();
  const double thread = threadCpuMs();
  {
    const NotTheCallersCost outer;
    const double standing = callerCpuMs();
    for (int i = 0; i < 20'000'000; ++i) spin = spin + i;
    {
      const NotTheCallersCost inner;
      for (int i = 0; i < 20'000'000; ++i) spin = spin + i;
    }
    EXPECT_EQ(callerCpuMs(), standing) << "inside a scope the clock stands";
  }
  const double spent = threadCpuMs() - thread;
  EXPECT_GT(spent, 0.0);
  EXPECT_LT(callerCpuMs() - callers, spent / 2);
}
