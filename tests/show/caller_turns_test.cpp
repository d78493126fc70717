// The stored items a remote caller's call sets off (a rundown segment's
// steps, a scheduled event run by hand) take that caller's turns: a heavy
// call among them waits while another caller's heavy call holds the turn,
// and is readied off the GUI thread before it runs.
#include <QScopeGuard>
#include <any>
#include <atomic>
#include <functional>
#include <thread>

#include "app/call_turns.h"
#include "app/prepared_calls.h"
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
    EXPECT_EQ(CallTurns::get().waiting(), 1u);
    other.reset();
    EXPECT_TRUE(waitFor([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<std::string>{k.read});
    EXPECT_FALSE(CallTurns::get().held());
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

}  // namespace
}  // namespace brv::test
