/*
 * Drives takes through a hand-turned clock and a queue of postponed write attempts, so that switch
 * times, retries and reports can be checked exactly and without waiting. The fixture swaps in its
 * own clock, scheduler and report sinks, and the tests feed program changes through the Store
 * before asking for them to be recorded. Ending a take with writing requested fills the queue,
 * which the test then drains by hand. The last test leaves the fixture aside and reaches the same
 * functions through the started module's hooks.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <deque>

#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "outputs/manager/outputs.h"
#include "state/api_error.h"
#include "state/function_call.h"
#include "test_support.h"
#include "ui/outputs/timeline/nle_export_module.h"
#include "ui/outputs/timeline/take.h"

using namespace brv;
using namespace brv::nle;

namespace {

// Takes on a clock the test turns, with write attempts queued rather than
// timed.
class TakeLog : public ::testing::Test {
 protected:
  // Takes and the Store outlive a single test, so both are reset before the hooks go in. The three
  // closures capture this fixture, so they must not stay installed after it.
  void SetUp() override {
    test::resetProduction();
    resetTakes();
    setTakeClock([this] { return nowMs; });
    // Nothing runs here: the closure waits in the queue until runAttempts, and the delay is kept
    // for checking.
    setAttemptScheduler([this](int delayMs, std::function<void()> run) {
      delays.push_back(delayMs);
      queue.push_back(std::move(run));
    });
    setWriteReport({[this](const std::string& line) { lines.push_back(line); },
                    [this](const QString& text, int) { toasts.push_back(text.toStdString()); }});
  }
  void TearDown() override {
    setTakeClock(nullptr);
    setAttemptScheduler(nullptr);
    setWriteReport({});
    resetTakes();
  }
  // recordSwitch takes no arguments, so the Store must hold the new key and transition flag before
  // it is called.
  void onProgram(const char* key, bool transition = false) {
    Store::get().production.active = std::string(key);
    Store::get().production.transitionActive = transition;
    recordSwitch();
  }
  int runAttempts() {
    int n = 0;
    while (!queue.empty()) {
      // An attempt may queue its successor while it runs, so it is taken off first and the queue
      // is tested again on every round.
      auto run = std::move(queue.front());
      queue.pop_front();
      run();
      ++n;
    }
    return n;
  }
  std::vector<std::pair<double, std::string>> log() const {
    std::vector<std::pair<double, std::string>> out;
    // Reads the open take, so call this between beginTake and endTake.
    for (const auto& s : currentTake()->switches) out.emplace_back(s.atMs, s.inputKey);
    return out;
  }

  // Starts away from zero, so a logged 0 shows that times count from the take's start and not from
  // the clock.
  double nowMs = 100000;
  std::deque<std::function<void()>> queue;
  std::vector<int> delays;
  std::vector<std::string> lines, toasts;
};

using Log = std::vector<std::pair<double, std::string>>;

}  // namespace

TEST_F(TakeLog, ProgramLogWithCutsAndTransitions) {
  Store::get().production.active = std::string("a");
  // The key active at this moment becomes the entry at 0, so it has to be set beforehand.
  beginTake(25, 1920, 1080, "/t", "T");
  nowMs += 1000;
  onProgram("a");  // no change: nothing logged
  onProgram("a");
  nowMs += 3000;  // 4000
  onProgram("b");
  nowMs += 6000;  // 10000: a transition starts
  onProgram("b", true);
  nowMs += 1000;  // 11000: it completes on a
  onProgram("a", false);
  // A transition is logged once, at its midpoint: from 10000 to 11000 gives 10500. The call with
  // the flag set adds no entry.
  EXPECT_EQ(log(), (Log{{0, "a"}, {4000, "b"}, {10500, "a"}}));

  // A transition already running at the start counts from 0.
  Store::get().production.active = std::string("a");
  Store::get().production.transitionActive = true;
  beginTake(25, 1920, 1080, "/t", "U");
  nowMs += 800;
  onProgram("b", false);
  // Start 0 and end 800 put the switch at 400.
  EXPECT_EQ(log(), (Log{{0, "a"}, {400, "b"}}));

}

TEST_F(TakeLog, LastTakeSurvivesLaterTakes) {
  QString error;
  EXPECT_FALSE(hasTake());
  EXPECT_TRUE(exportLastTake(&error).isEmpty());
  EXPECT_EQ(error, "No ZiredAvazoz recording to export yet");

  beginTake(25, 320, 180, "/t", "first");
  addFile({"A", "/t/a.mp4", "a", "", false, true, false, 2});
  beginTake(25, 320, 180, "/t", "second");  // replaces the first, which never ends
  EXPECT_TRUE(currentTake()->files.empty());
  nowMs += 2000;
  // Closing with false still makes this the last take, but queues no attempt.
  endTake(false, nullptr);
  ASSERT_NE(lastTake(), nullptr);
  EXPECT_EQ(lastTake()->name, "second");
  EXPECT_EQ(lastTake()->endMs, 2000);
  EXPECT_TRUE(queue.empty());  // not asked to write

  beginTake(25, 320, 180, "/t", "third");
  // Drops just the open take; the last closed one stays exportable.
  discardTake();
  EXPECT_EQ(currentTake(), nullptr);
  EXPECT_TRUE(hasTake());
  EXPECT_EQ(lastTake()->name, "second");
  addFile({"A", "/t/a.mp4", "a", "", false, true, false, 2});  // no take open: ignored
  // With no take open, even a request to write leaves the last take as it was.
  endTake(true, nullptr);
  EXPECT_EQ(lastTake()->name, "second");
}

TEST_F(TakeLog, WritesOnceTheRecordingsAreReadyOrTheAttemptsRunOut) {
  QTemporaryDir dir;
  beginTake(25, 320, 180, dir.path(), "Take");
  addFile({"A", dir.filePath("a.mp4").toStdString(), "a", "", false, true, false, 2});
  nowMs += 4000;
  int asked = 0;
  // Answers no three times and yes on the fourth call, hence four attempts.
  endTake(true, [&asked] { return ++asked > 3; });
  EXPECT_EQ(runAttempts(), 4);
  // The first attempt is delayed like the repeats, so no check happens inside endTake itself.
  EXPECT_TRUE(std::all_of(delays.begin(), delays.end(), [](int d) { return d == 500; }));
  // The file was never recorded: logged, and the timeline written anyway.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ZiredAvazoz timeline: " + dir.filePath("a.mp4").toStdString() +
                          " could not be measured; it spans the take's length");
  EXPECT_EQ(lines[1], "ZiredAvazoz timeline written: " + dir.filePath("Take Multicam.fcpxml").toStdString());
  EXPECT_EQ(toasts, (std::vector<std::string>{
                        "Editing timelines written: Take Multicam.fcpxml (Resolve / FCP) and the Premiere XML"}));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("Take Multicam (Premiere).xml")));

  // Never ready: written anyway after attempt 240.
  lines.clear();
  beginTake(25, 320, 180, dir.path(), "Late");
  addFile({"A", dir.filePath("a.mp4").toStdString(), "a", "", false, true, false, 2});
  endTake(true, [] { return false; });
  // 240 refusals, then one more run that writes without a yes. The clock did not move, so this
  // take is 0 ms long and still gives the same number of lines.
  EXPECT_EQ(runAttempts(), 241);
  EXPECT_EQ(lines.size(), 3u);

  // Without a callback the pictures must be measurable: 21 attempts.
  beginTake(25, 320, 180, dir.path(), "Probe");
  addFile({"A", dir.filePath("a.mp4").toStdString(), "a", "", false, true, false, 2});
  endTake(true, nullptr);
  // The file does not exist, so measuring it fails every time and the attempts run to their limit.
  EXPECT_EQ(runAttempts(), 21);

  // A take without pictures reports its failure; one without files is silent.
  lines.clear();
  toasts.clear();
  beginTake(25, 320, 180, dir.path(), "Sound");
  addFile({"Master", dir.filePath("m.wav").toStdString(), "", "Master", false, false, true, 2});
  // Readiness is granted at once, so the failure comes from the take holding sound alone.
  endTake(true, [] { return true; });
  runAttempts();
  EXPECT_EQ(lines, (std::vector<std::string>{"ZiredAvazoz timeline: The ZiredAvazoz take has no video recordings"}));
  EXPECT_EQ(toasts.size(), 1u);
  beginTake(25, 320, 180, dir.path(), "Empty");
  endTake(true, [] { return true; });
  // A take without files does not even queue an attempt.
  EXPECT_EQ(runAttempts(), 0);
}

// The module as the application starts it: the outputs' hooks filled and
// the export function registered.
TEST(NleExportModule, FillsTheTakeHooksAndExportsTheLastTake) {
  test::resetProduction();
  resetTakes();
  QTemporaryDir dir;
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"timeline", &nle::init, &nle::shutdown}}, context);
  // Turns a thrown error into its text, so success and failure can be compared as plain strings.
  const auto run = [&engine]() -> std::string {
    try {
      engine.functions().execute(makeCall("ZiredAvazozExportTimeline", "", ""));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "ok";
  };
  EXPECT_EQ(run(), "No ZiredAvazoz recording to export yet");
  TakeExport& hooks = takeExport();
  // Asserted rather than expected, because calling an empty std::function below would throw.
  ASSERT_TRUE(hooks.beginTake && hooks.addFile && hooks.endTake && hooks.discardTake && hooks.exportLastTake);
  hooks.beginTake(25, 320, 180, dir.path().toStdString(), "Hooked");
  hooks.addFile({"A", dir.filePath("a.mp4").toStdString(), "a", "", false, true, false, 2});
  // Ends without writing, so the documents found below come from the export function.
  hooks.endTake(false, nullptr);
  EXPECT_EQ(run(), "ok");
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("Hooked Multicam.fcpxml")));
  EXPECT_EQ(hooks.exportLastTake().size(), 2u);
  modules.stop();
  // Stopping the module empties the hooks again, so the outputs cannot call into it afterwards.
  EXPECT_FALSE(takeExport().beginTake);
}
