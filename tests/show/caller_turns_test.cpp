// The stored items a remote caller's call sets off (a rundown segment's
// steps, a scheduled event run by hand) take that caller's turns: a heavy
// call among them waits while another caller's heavy call holds the turn,
// and is readied off the GUI thread before it runs; and, as the caller's
// own calls, they wait while the operator's checkpoint writer is behind.
#include <QScopeGuard>
#include <any>
#include <atomic>
#include <functional>
#include <thread>

#include "app/call_turns.h"
#include "app/door_wait.h"
#include "app/prepared_calls.h"
#include "held_checkpoints.h"
#include "show/schedule/scheduler.h"
#include "show_fixture.h"

namespace brv::test {
namespace {

TEST_F(ShowTest, StoredItemsARemoteCallerSetsOffTakeItsTurnsReadiedFirst) {
  markHeavyCall("ShowHeavy");
  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<int> readiedElsewhere{0};
  setCallPreparer("ShowHeavy", [&](const FunctionCall& call, CallOrigin) {
    return std::make_shared<PreparedCall>("ShowHeavy", call.value(),
                                          [&readiedElsewhere, gui, call] {
                                            if (std::this_thread::get_id() != gui)
                                              ++readiedElsewhere;
                                            return std::any(call.value() + " read");
                                          });
  });
  std::vector<std::string> ran;
  const FunctionEngine::HookId hook =
      engine->functions().addCallHook([&](const std::string& fn, const FunctionCall& call) {
        if (fn != "ShowHeavy") return false;
        const std::shared_ptr<PreparedCall> readied = takePreparedCall("ShowHeavy", call.value());
        ran.push_back(readied ? std::any_cast<std::string>(readied->take())
                              : call.value() + " unread");
        return true;
      });
  const auto cleanUp = qScopeGuard([&] {
    engine->functions().removeCallHook(hook);
    removeCallPreparer("ShowHeavy");
  });

  show::Segment segment = seg("Opens", 60);
  segment.steps = {{"ShowHeavy", "", "segment", 0}};
  segments({segment});
  show::SchedEvent event;
  event.time = "23:00:00";
  event.function = "ShowHeavy";
  event.value = "event";
  show::Scheduler::get().edit([&](show::SchedulerData& d) { d.events = {event}; }, true);
  show::Scheduler::get().clearLog();

  struct Case {
    const char* what;
    std::function<void()> setOff;
    std::string read;
  } cases[] = {
      {"a segment's step", [&] { run("RundownNext"); }, "segment read"},
      {"a scheduled event run by hand", [&] { run("SchedulerRunEvent", "1"); }, "event read"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ran.clear();
    std::shared_ptr<CallTurn> other = CallTurns::get().wait("controller B", nullptr, 1000);
    ASSERT_TRUE(other);
    {
      const TurnsOf callers("controller A");
      k.setOff();
    }
    processPending();
    EXPECT_TRUE(ran.empty()) << "it waits while another caller's heavy call holds the turn";
    // The operator's work is written ahead of it first, as of the caller's
    // own call; then it waits for its turn.
    EXPECT_TRUE(waitFor([] { return CallTurns::get().waiting() == 1u; }));
    EXPECT_TRUE(ran.empty());
    other.reset();
    EXPECT_TRUE(waitFor([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<std::string>{k.read});
    // The turn goes once what the call left to the writer is written.
    EXPECT_TRUE(waitFor([] { return !CallTurns::get().held(); }));
  }
  EXPECT_EQ(readiedElsewhere, 2);
  ASSERT_EQ(show::Scheduler::get().log.size(), 1u);
  EXPECT_TRUE(show::Scheduler::get().log.front().ok);

  // The operator's own run takes no turn and runs at once.
  ran.clear();
  std::shared_ptr<CallTurn> other = CallTurns::get().wait("controller B", nullptr, 1000);
  run("SchedulerRunEvent", "1");
  EXPECT_EQ(ran, std::vector<std::string>{"event unread"});
}

// While the writer is behind with the operator's checkpoints, a step a
// remote caller sets off that changes the show waits until the operator's
// state is kept; past the wait bound it is refused, with the busy text
// where the item's errors go, and changes nothing.
TEST_F(ShowTest, StoredItemsARemoteCallerSetsOffWaitForTheOperatorsCheckpoint) {
  HeldCheckpoints checkpoints;
  // A call's edits are a remote caller's when the call has a remote origin.
  setRemoteEditing([this] { return engine->functions().origin().remote(); });
  const FunctionEngine::HookId hook =
      engine->functions().addCallHook([](const std::string& fn, const FunctionCall& call) {
        if (fn != "ShowTakeAway") return false;
        HeldCheckpoints::takeAway(call.value());
        return true;
      });
  const auto cleanUp = qScopeGuard([&] {
    engine->functions().removeCallHook(hook);
    setRemoteEditing({});
  });

  // Both stored by a remote caller: what they change is that caller's.
  std::vector<show::Segment> list = {seg("One", 60), seg("Two", 60)};
  for (show::Segment& s : list) {
    s.steps = {{"ShowTakeAway", "", "segment's", 0}};
    s.origin = CallOrigin::Tcp;
  }
  segments(list);
  show::SchedEvent event;
  event.time = "23:00:00";
  event.function = "ShowTakeAway";
  event.value = "event's";
  event.origin = CallOrigin::Tcp;
  show::Scheduler::get().edit([&](show::SchedulerData& d) { d.events = {event}; }, true);
  show::Scheduler::get().clearLog();

  struct Case {
    const char* what;
    std::string target;
    std::function<void()> setOff;
    std::function<std::string()> error;
  } cases[] = {
      {"a segment's step", "segment's", [&] { run("RundownNext"); },
       [&] { return rundown().error.toStdString(); }},
      {"a scheduled event run by hand", "event's", [&] { run("SchedulerRunEvent", "1"); },
       [] {
         const auto& log = show::Scheduler::get().log;
         return log.empty() || log.front().ok ? std::string() : log.front().error.toStdString();
       }},
  };
  const auto setOffAsCaller = [](const Case& k) {
    const TurnsOf callers("controller A");
    k.setOff();
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    checkpoints.leaveBehind(k.target + " first", k.target);
    setOffAsCaller(k);
    processPending();
    EXPECT_TRUE(HeldCheckpoints::showHas(k.target))
        << "it waits until the operator's state is kept";
    checkpoints.letGo();
    EXPECT_TRUE(waitFor([&] { return !HeldCheckpoints::showHas(k.target); }));
    EXPECT_EQ(k.error(), "");
    EXPECT_TRUE(HeldCheckpoints::keptTitles().count(k.target)) << "the operator's state is kept";

    setDoorsWholeWait(std::chrono::milliseconds(200));
    checkpoints.leaveBehind(k.target + " again", k.target);
    setOffAsCaller(k);
    EXPECT_TRUE(waitFor([&] { return !k.error().empty(); }));
    EXPECT_NE(k.error().find(kCheckpointBusy), std::string::npos) << k.error();
    EXPECT_TRUE(HeldCheckpoints::showHas(k.target)) << "refused, it changed nothing";
    checkpoints.letGo();
    waitForCheckpoints();
    processPending();
    setDoorsWholeWait(kDoorsWholeWait);
  }
}

}  // namespace
}  // namespace brv::test
