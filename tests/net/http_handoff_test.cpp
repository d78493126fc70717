// Requests that need the GUI thread: a busy GUI thread answers Busy and the
// waiting job is withdrawn, a started job finishes with its effects, a stop
// releases the waiting workers at once, and exceptions travel back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/door_wait.h"
#include "app/edit_authors.h"
#include "app/later_answer.h"
#include "app/prepared_calls.h"
#include "app/presets.h"
#include "app/queued_call.h"
#include "app/wayback/checkpoint.h"
#include "held_checkpoints.h"
#include "http_test_env.h"
#include "net/http/route_registry.h"
#include "net/http/run_on_gui.h"
#include "net/limits.h"
#include "net/read_snapshot.h"
#include "slow_disk.h"

using namespace brv;
using test::HttpTest;

namespace {

using Clock = std::chrono::steady_clock;

// Pumps the GUI thread's events until the request on the worker answers.
test::HttpReplyView waitAnswer(std::future<test::HttpReplyView>& f) {
  test::waitFor([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                10000);
  return f.get();
}

}  // namespace

TEST_F(HttpTest, BusyGuiThreadAnswersBusyAndWithdrawsTheJob) {
  int cuts = 0;
  addFunction("HttpCut", [&](const FunctionCall&) { ++cuts; });
  server.setGuiTimeoutMs(50);
  // The GUI thread (this one) runs no events while the worker waits.
  auto f = std::async(std::launch::async, [&] { return get("/api?Function=HttpCut"); });
  const auto r = f.get();
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, net::kGuiCallBusy);
  EXPECT_FALSE(r.has("Cache-Control"));
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "*");
  test::processPending();
  EXPECT_EQ(cuts, 0) << "a retried Cut must not run twice";
}

TEST_F(HttpTest, AJobStartedBeforeItsBoundIsAnsweredAsRun) {
  int cuts = 0;
  std::future<test::HttpReplyView> f;
  addFunction("HttpCut", [&](const FunctionCall&) {
    // Running on the GUI thread, taken up in time: it holds the thread
    // well past the bound, and the worker still waits for its end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ++cuts;
  });
  server.setGuiTimeoutMs(100);
  f = std::async(std::launch::async, [&] { return get("/api?Function=HttpCut"); });
  const auto r = waitAnswer(f);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(cuts, 1);
}

// With the GUI thread held, a call and every read that needs the GUI
// thread is answered within the one bound, in words that say it did not
// run or read.
TEST_F(HttpTest, AHeldGuiThreadAnswersEveryRequestWithinItsBound) {
  addInput("a", "A");
  int ran = 0;
  addFunction("HttpHeldCall", [&](const FunctionCall&) { ++ran; });
  server.setGuiTimeoutMs(200);
  struct Case {
    const char* target;
    const char* body;
  };
  for (const Case& c :
       {Case{"/api?Function=HttpHeldCall", net::kGuiCallBusy}, Case{"/api", net::kGuiReadBusy},
        Case{"/api?XMLTEXT=zaro/active", net::kGuiReadBusy},
        Case{"/tallyupdate", net::kGuiReadBusy}, Case{"/api/brivane", net::kGuiReadBusy}}) {
    SCOPED_TRACE(c.target);
    // An edit the published state does not hold yet: a read must ask the
    // GUI thread.
    store.schedule();
    net::requireFreshSnapshot();
    // This thread runs no events until the request is answered.
    auto f = std::async(std::launch::async, [&] { return get(c.target); });
    const auto r = f.get();
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, c.body);
    test::processPending();
    EXPECT_EQ(ran, 0) << "a call answered busy never runs";
  }
}

TEST_F(HttpTest, StopReleasesWaitingRequestsPromptly) {
  int cuts = 0;
  addFunction("HttpCut", [&](const FunctionCall&) { ++cuts; });
  std::atomic<bool> started{false};
  auto f = std::async(std::launch::async, [&] {
    started = true;
    return get("/api?Function=HttpCut");
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it post and wait
  const auto t0 = Clock::now();
  server.stop();
  EXPECT_EQ(f.wait_for(std::chrono::seconds(2)), std::future_status::ready)
      << "the 15 s limit must not be what ends the wait";
  const auto waited = Clock::now() - t0;
  EXPECT_EQ(f.get().status, 503);
  // One wait slice is 50 ms; leave room for a loaded machine.
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  std::printf("stop released the waiting request after %.1f ms\n",
              std::chrono::duration<double, std::milli>(waited).count());
  test::processPending();
  EXPECT_EQ(cuts, 0);
}

TEST_F(HttpTest, ExceptionsOnTheGuiThreadReachTheWorker) {
  HttpRouteRegistry::add(
      "nettest", [](const HttpRequest&) -> HttpReply { throw std::runtime_error("probe failed"); });
  HttpRouteRegistry::add("deck", [](const HttpRequest&) -> HttpReply { throw 42; });
  auto f = std::async(std::launch::async, [&] { return get("/nettest"); });
  auto r = waitAnswer(f);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "probe failed");
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "*");
  f = std::async(std::launch::async, [&] { return get("/deck"); });
  r = waitAnswer(f);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "Internal error");
}

TEST(RunOnGui, OnTheGuiThreadRunsAtOnceWithoutLimit) {
  std::atomic<bool> stop{true};
  const auto value = net::runOnGui([] { return 7; }, &stop, 0);
  EXPECT_EQ(value, 7);
  EXPECT_THROW(net::runOnGui([]() -> int { throw std::logic_error("x"); }, nullptr, 0),
               std::logic_error);
}

// A function readied before it runs (a big preset's reading) does that work
// on the request's worker: the GUI thread runs other requests meanwhile,
// and the call then runs with what was readied.
TEST_F(HttpTest, AReadiedFunctionDoesItsWorkOnTheWorkerNotTheGuiThread) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> working{false};
  setCallPreparer("HttpReadied", [&working, released](const FunctionCall& call, CallOrigin) {
    return std::make_shared<PreparedCall>("HttpReadied", call.value(), [&working, released, call] {
      working = true;
      released.wait();
      return std::any(call.value() + " read");
    });
  });
  std::vector<std::string> ran;
  addFunction("HttpReadied", [&](const FunctionCall& call) {
    const std::shared_ptr<PreparedCall> readied = takePreparedCall("HttpReadied", call.value());
    ran.push_back(readied ? std::any_cast<std::string>(readied->take()) : call.value() + " unread");
  });
  addFunction("HttpProbe", [&](const FunctionCall&) { ran.push_back("probe"); });

  auto readied =
      std::async(std::launch::async, [&] { return get("/api?Function=HttpReadied&Value=show"); });
  ASSERT_TRUE(test::waitFor([&] { return working.load(); }));
  auto other = std::async(std::launch::async, [&] { return get("/api?Function=HttpProbe"); });
  EXPECT_EQ(waitAnswer(other).status, 200) << "the GUI thread is not held by the work";
  EXPECT_EQ(ran, std::vector<std::string>{"probe"});
  release.set_value();
  EXPECT_EQ(waitAnswer(readied).status, 200);
  EXPECT_EQ(ran, (std::vector<std::string>{"probe", "show read"}));
  removeCallPreparer("HttpReadied");
}

// Heavy calls over HTTP take turns with every remote caller's: one at a
// time is readied and run while the others' requests wait on their workers,
// the GUI thread serves light calls meanwhile, and a request whose wait for
// its turn runs out answers Busy and leaves the queue without running.
TEST_F(HttpTest, HeavyCallsTakeTurnsOnTheirWorkers) {
  markHeavyCall("HttpHeavy");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  setCallPreparer("HttpHeavy", [released](const FunctionCall& call, CallOrigin) {
    return std::make_shared<PreparedCall>("HttpHeavy", call.value(), [released, call] {
      released.wait();
      return std::any(call.value() + " read");
    });
  });
  std::vector<std::string> ran;
  addFunction("HttpHeavy", [&](const FunctionCall& call) {
    const std::shared_ptr<PreparedCall> readied = takePreparedCall("HttpHeavy", call.value());
    ran.push_back(readied ? std::any_cast<std::string>(readied->take()) : call.value() + " unread");
  });
  addFunction("HttpProbe", [&](const FunctionCall&) { ran.push_back("probe"); });

  std::vector<std::future<test::HttpReplyView>> heavy;
  for (const char* value : {"a", "b", "c"})
    heavy.push_back(std::async(std::launch::async, [this, value] {
      return get(std::string("/api?Function=HttpHeavy&Value=") + value);
    }));
  ASSERT_TRUE(test::waitFor([] { return CallTurns::get().waiting() == 2; }))
      << "two wait for their turn while the first is readied";
  auto other = std::async(std::launch::async, [&] { return get("/api?Function=HttpProbe"); });
  EXPECT_EQ(waitAnswer(other).status, 200) << "a light call is not held up";

  setTurnWaitMs(100);
  auto late =
      std::async(std::launch::async, [&] { return get("/api?Function=HttpHeavy&Value=late"); });
  const test::HttpReplyView gaveUp = waitAnswer(late);
  EXPECT_EQ(gaveUp.status, 503);
  EXPECT_EQ(gaveUp.body, kTurnWaitBusy) << "says it did not run and may be sent again";
  EXPECT_EQ(CallTurns::get().waiting(), 2u);
  setTurnWaitMs(kTurnWaitMs);

  EXPECT_EQ(ran, std::vector<std::string>{"probe"});
  release.set_value();
  for (auto& f : heavy) EXPECT_EQ(waitAnswer(f).status, 200);
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"a read", "b read", "c read", "probe"}));
  removeCallPreparer("HttpHeavy");
}

// While a checkpoint of the operator's work waits for the writer and the
// operator acted since, an HTTP caller's function waits on its worker, the
// GUI thread going on; once the checkpoint is written it runs. Past the
// wait bound it answers 503 with nothing changed.
TEST_F(HttpTest, AFunctionWaitsOnItsWorkerForTheOperatorsCheckpoint) {
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  resetCheckpoints();
  addInput("k1", "start");
  addFunction("HttpRename", [&](const FunctionCall& call) {
    store.update([&](ProductionState& p) { p.inputs.at(0).title = call.value(); }, true);
  });
  const auto title = [&] { return store.production.inputs.at(0).title; };
  const auto holdWriter = [] {
    auto release = std::make_shared<std::promise<void>>();
    Presets::get().writer().submit(
        [go = release->get_future().share()] {
          go.wait();
          return true;
        },
        [](bool) {});
    return release;
  };
  const auto operatorRenames = [&](const std::string& to) {
    store.update([&](ProductionState& p) { p.inputs.at(0).title = to; }, true);
  };

  auto release = holdWriter();
  operatorRenames("the operator's");
  EXPECT_EQ(get("/api?Function=HttpRename&Value=first").status, 200) << "nothing waits yet";
  operatorRenames("the operator's again");
  auto waiting =
      std::async(std::launch::async, [&] { return get("/api?Function=HttpRename&Value=second"); });
  test::waitFor([] { return false; }, 200);
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(title(), "the operator's again");
  release->set_value();
  EXPECT_EQ(waitAnswer(waiting).status, 200);
  EXPECT_EQ(title(), "second");
  waitForCheckpoints();

  setDoorsWholeWait(std::chrono::milliseconds(200));
  release = holdWriter();
  operatorRenames("third");
  EXPECT_EQ(get("/api?Function=HttpRename&Value=x").status, 200);
  operatorRenames("fourth");
  auto refused =
      std::async(std::launch::async, [&] { return get("/api?Function=HttpRename&Value=y"); });
  const test::HttpReplyView answer = waitAnswer(refused);
  EXPECT_EQ(answer.status, 503);
  // Busy for the writer, or for the GUI thread on a machine too loaded to
  // take the call's look up within the short bound.
  EXPECT_TRUE(answer.body == kCheckpointBusy || answer.body == net::kGuiCallBusy) << answer.body;
  EXPECT_EQ(title(), "fourth");
  release->set_value();
  waitForCheckpoints();
  setDoorsWholeWait(kDoorsWholeWait);
  resetCheckpoints();
}

// A disk whose writes take long holds no GUI thread over HTTP either: a
// caller's rename after the operator's act waits on its worker for the
// writer (its probe of the store, the checkpoint) while a call queued
// to the GUI thread runs and a read is answered, the writes still held;
// past the doors' bound it is answered 503 busy, the writes still held;
// once they go, the rename runs.
TEST_F(HttpTest, ASlowDiskHoldsNoGuiThreadWhileACallerWaits) {
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  resetCheckpoints();
  keepOperatorsLatestStates(true);
  addInput("k1", "start");
  addFunction("HttpRename", [&](const FunctionCall& call) {
    store.update([&](ProductionState& p) { p.inputs.at(0).title = call.value(); }, true);
  });
  const auto title = [&] { return store.production.inputs.at(0).title; };
  const auto operatorRenames = [&](const std::string& to) {
    const OperatorEdits byTheOperator;
    store.update([&](ProductionState& p) { p.inputs.at(0).title = to; }, true);
  };
  // The store is opened, and the operator's show kept, before the disk
  // turns slow.
  operatorRenames("the operator's");
  waitForCheckpoints();
  for (const bool pastTheBound : {false, true}) {
    SCOPED_TRACE(pastTheBound ? "past the doors' bound" : "within the doors' bound");
    setDoorsWholeWait(pastTheBound ? std::chrono::milliseconds(300) : kDoorsWholeWait);
    const std::string operators = pastTheBound ? "operator's 2" : "operator's 1";
    test::SlowDisk disk;
    operatorRenames(operators);
    auto rename =
        std::async(std::launch::async, [&] { return get("/api?Function=HttpRename&Value=R"); });
    // The rename has reached the GUI thread: it waits for the writer.
    EXPECT_TRUE(test::waitFor([] { return checkpointsPending(); }, 60000));
    bool ran = false, ranWhileHeld = false;
    queueCall(QCoreApplication::instance(), [&] {
      ran = true;
      ranWhileHeld = disk.held();
    });
    EXPECT_TRUE(test::waitFor([&] { return ran; }, 60000));
    EXPECT_TRUE(ranWhileHeld) << "the GUI thread waited for the disk";
    auto read =
        std::async(std::launch::async, [&] { return get("/api?XPath=zaro/inputs/input/@title"); });
    EXPECT_EQ(waitAnswer(read).body, operators);
    EXPECT_TRUE(disk.held()) << "a read waited for the disk";
    if (pastTheBound) {
      const test::HttpReplyView busy = waitAnswer(rename);
      EXPECT_EQ(busy.status, 503);
      EXPECT_EQ(busy.body, kCheckpointBusy);
      EXPECT_TRUE(disk.held()) << "the busy answer waited for the disk";
      EXPECT_EQ(title(), operators);
      disk.letGo();
      continue;
    }
    EXPECT_EQ(title(), operators) << "the change waits for the operator's work to be kept";
    disk.letGo();
    EXPECT_EQ(waitAnswer(rename).status, 200);
    EXPECT_EQ(title(), "R");
    EXPECT_FALSE(disk.overran());
  }
  waitForCheckpoints();
  keepOperatorsLatestStates(false);
  setDoorsWholeWait(kDoorsWholeWait);
  resetCheckpoints();
}

// Reads (the XML document, a text query) never wait for the operator's
// checkpoint: while one waits for the writer they are answered from the
// state as it stands.
TEST_F(HttpTest, ReadsWaitForNoCheckpoint) {
  test::HeldCheckpoints held;
  // Longer than the reads may take: a read that waited would show.
  setDoorsWholeWait(std::chrono::minutes(5));
  held.leaveBehind("first", "second");
  ASSERT_TRUE(checkpointBehind());

  std::vector<std::future<test::HttpReplyView>> reads;
  for (const char* target : {"/api", "/api?XPath=zaro/inputs/input/@title"})
    reads.push_back(std::async(std::launch::async, [this, target] { return get(target); }));
  const bool answered = test::waitFor(
      [&] {
        return std::all_of(reads.begin(), reads.end(), [](auto& f) {
          return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
      },
      60000);
  const bool stillBehind = checkpointBehind();
  held.letGo();
  EXPECT_TRUE(answered) << "a read waited for the checkpoint";
  EXPECT_TRUE(stillBehind);
  const test::HttpReplyView xml = waitAnswer(reads[0]);
  EXPECT_EQ(xml.status, 200);
  EXPECT_NE(xml.body.find("second"), std::string::npos);
  const test::HttpReplyView title = waitAnswer(reads[1]);
  EXPECT_EQ(title.status, 200);
  EXPECT_EQ(title.body, "second");
}

// The same bound over HTTP: past it the caller's worker answers 503 with
// the words that say whether the work was taken back or goes on.
TEST_F(HttpTest, ALaterAnswerPastItsBoundIsAnsweredBusyOrUnderWay) {
  struct Case {
    bool takenBack;
    std::string words;
  } const cases[] = {
      {true, "Busy: nothing was done"},
      {false, "Not completed yet: see the log"},
  };
  const Case* now = nullptr;
  std::shared_ptr<LaterAnswer> pending;
  addFunction("HttpLater", [&](const FunctionCall&) {
    pending = laterAnswer("HttpLater");
    if (pending)
      pending->boundWithin(
          std::chrono::milliseconds(100), [&] { return now->takenBack; }, cases[0].words,
          cases[1].words);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    now = &c;
    auto f = std::async(std::launch::async, [&] { return get("/api?Function=HttpLater"); });
    const test::HttpReplyView r = waitAnswer(f);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, c.words);
    ASSERT_TRUE(pending);
    pending->finish("");
  }
}

// Over HTTP too a call waits for all it waits for within one whole wait,
// counted from when its worker took it: a heavy call that waited for its
// turn two thirds of that wait, and then finds the operator's work still
// being written, is answered busy at the whole wait's end, a third of it
// after its turn came, not a whole wait after (less the few per cent a
// coarse timer may come early). Nothing ran.
TEST_F(HttpTest, AWaitForTheWriterAfterTheTurnHasWhatIsLeftOfTheWholeWait) {
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  resetCheckpoints();
  constexpr std::chrono::seconds kWhole(9);
  setDoorsWholeWait(kWhole);
  addInput("k1", "start");
  markHeavyCall("HttpHeavyRename");
  int ran = 0;
  addFunction("HttpHeavyRename", [&](const FunctionCall&) { ++ran; });
  // Another caller's heavy call has the turn.
  const std::atomic<bool> never{false};
  std::shared_ptr<CallTurn> theirs = CallTurns::get().wait("10.9.9.9", &never, 1000);
  ASSERT_TRUE(theirs);
  auto release = std::make_shared<std::promise<void>>();
  Presets::get().writer().submit(
      [go = release->get_future().share()] {
        go.wait();
        return true;
      },
      [](bool) {});
  store.update([&](ProductionState& p) { p.inputs.at(0).title = "the operator's"; }, true);
  const Clock::time_point sent = Clock::now();
  auto call =
      std::async(std::launch::async, [&] { return get("/api?Function=HttpHeavyRename&Value=x"); });
  ASSERT_TRUE(test::waitFor([] { return CallTurns::get().waiting() == 1; }));
  test::waitFor([&] { return Clock::now() >= sent + kWhole * 2 / 3; }, 60000);
  const Clock::time_point turnCame = Clock::now();
  theirs.reset();
  ASSERT_TRUE(test::waitFor(
      [&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
  const Clock::time_point answered = Clock::now();
  const test::HttpReplyView answer = call.get();
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(answer.body, kCheckpointBusy);
  EXPECT_LT(answered, turnCame + kWhole * 2 / 3)
      << "the wait for the writer had a whole wait of its own";
  EXPECT_EQ(ran, 0);
  release->set_value();
  waitForCheckpoints();
  setDoorsWholeWait(kDoorsWholeWait);
  resetCheckpoints();
}
