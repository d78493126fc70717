#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/door_wait.h"
#include "app/edit_authors.h"
#include "app/later_answer.h"
#include "app/module_ext.h"
#include "app/paths.h"
#include "app/prepared_calls.h"
#include "app/remote_disk_room.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/ledger.h"
#include "app/wayback/wayback_store.h"
#include "app/wayback/write_ahead.h"
#include "automation_fixture.h"
#include "control/automation/macros/macro_player.h"
#include "control/automation/macros/macro_store.h"
#include "control/automation/ui/automation_ui_module.h"
#include "control/automation/web/automation_web.h"
#include "control/osc/osc_fixture.h"
#include "engine/catalog/function_catalog.h"
#include "engine/module.h"
#include "held_checkpoints.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv::test {
namespace {

using namespace brv::automation;

// Single-shot timers on the virtual clock, fired in due order.
struct VirtualTimer : MacroTimer {
  VirtualTimer() { all().push_back(this); }
  ~VirtualTimer() override { all().erase(std::find(all().begin(), all().end(), this)); }
  void start(int ms) override {
    due = virtualNow() + ms;
    active = true;
  }
  void stop() override { active = false; }
  // Kept past static destruction: the store's runners go after it.
  static std::vector<VirtualTimer*>& all() {
    static auto* timers = new std::vector<VirtualTimer*>;
    return *timers;
  }
  double due = 0;
  bool active = false;
};

void advance(double ms) {
  const double end = virtualNow() + ms;
  for (;;) {
    VirtualTimer* next = nullptr;
    for (VirtualTimer* t : VirtualTimer::all())
      if (t->active && t->due <= end && (!next || t->due < next->due)) next = t;
    if (!next) break;
    virtualNow() = std::max(virtualNow(), next->due);
    next->active = false;
    next->timeout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  virtualNow() = end;
}

std::vector<std::string>& probeLog() {
  static std::vector<std::string> log;
  return log;
}

void registerMacroProbes() {
  static bool done = false;
  if (done) return;
  done = true;
  std::vector<FunctionDef> defs;
  for (const char* name : {"MpA", "MpB", "MpFail", "MpSecret"}) {
    FunctionDef d;
    d.name = name;
    d.owner = "test";
    d.parameters = {"Input", "Value", "Duration"};
    d.secretValue = std::string(name) == "MpSecret";
    const std::string n = name;
    d.handler = [n](Engine&, const CallArgs& args) {
      if (n == "MpFail") throw ApiError("Input not found");
      probeLog().push_back(n + ":" + args.call.get("Value"));
    };
    defs.push_back(d);
  }
  // Tells with which origin each call ran.
  FunctionDef where;
  where.name = "MpWhere";
  where.owner = "test";
  where.parameters = {"Value"};
  where.handler = [](Engine& engine, const CallArgs& args) {
    probeLog().push_back(args.call.get("Value") + "@" +
                         std::string(engine.functions().origin().name()));
  };
  defs.push_back(where);
  // Names a file it writes, as a save does.
  FunctionDef save;
  save.name = "MpSave";
  save.owner = "test";
  save.parameters = {"Value"};
  save.handler = [](Engine&, const CallArgs& args) { probeLog().push_back("saved " + args.value); };
  save.paths = {{.parameter = "Value", .access = PathAccess::Write, .kind = "test file"}};
  defs.push_back(save);
  // Writes under a name of its own: its Value is a note, no file.
  FunctionDef note;
  note.name = "MpNote";
  note.owner = "test";
  note.parameters = {"Value"};
  note.handler = [](Engine&, const CallArgs& args) { probeLog().push_back("noted " + args.value); };
  note.paths = {writesUnnamedInto("test version", [] { return QString("/tmp"); })};
  defs.push_back(note);
  // Takes what was readied for it, as an open does.
  FunctionDef heavy;
  heavy.name = "MpHeavy";
  heavy.owner = "test";
  heavy.parameters = {"Value"};
  heavy.handler = [](Engine&, const CallArgs& args) {
    const std::shared_ptr<PreparedCall> readied = takePreparedCall("MpHeavy", args.value);
    probeLog().push_back(readied ? std::any_cast<std::string>(readied->take())
                                 : args.value + " unread");
  };
  defs.push_back(heavy);
  // Changes the show: takes away the input its Value names.
  FunctionDef takeAway;
  takeAway.name = "MpTakeAway";
  takeAway.owner = "test";
  takeAway.parameters = {"Value"};
  takeAway.handler = [](Engine&, const CallArgs& args) { HeldCheckpoints::takeAway(args.value); };
  defs.push_back(takeAway);
  registerFunctions("Test", defs);
}

// The way back in a data folder of the test's own, keeping the operator's
// latest states; gone with the test, remote editing off again.
struct WaybackInAFolder {
  QTemporaryDir data;
  WaybackInAFolder() {
    Paths::setDataDirOverride(data.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    resetCheckpoints();
    keepOperatorsLatestStates(true);
  }
  ~WaybackInAFolder() {
    setRemoteEditing({});
    keepOperatorsLatestStates(false);
    waitForCheckpoints();
    resetCheckpoints();
    Paths::setDataDirOverride({});
  }
};

struct MacroRig {
  MeterAudio audio;
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;

  MacroRig() {
    startAutomation(audio);
    setMacroTimerFactory([] { return std::make_unique<VirtualTimer>(); });
    registerMacroProbes();
    probeLog().clear();
    modules.start(
        {{"macros", &initMacros, &shutdownMacros}, {"macros_ui", &initMacrosUi, &shutdownMacrosUi}},
        context);
    attach(&engine, &audio);
    // The macros are the process's own: each test starts from none, not
    // from what an earlier one recorded or filled.
    stopAllMacros();
    stopMacroRecording();
    Macros::get().recordingStopped.clear();
    Macros::get().macros.clear();
    Macros::get().save();
  }
  // A recording a test left running would record the next test's calls
  // (the macros are the process's own): it ends with the rig.
  ~MacroRig() {
    stopMacroRecording();
    modules.stop();
    // The next test's macros wait on Qt's timers again, not on a virtual
    // clock that nothing moves.
    setMacroTimerFactory({});
  }

  std::string run(const std::string& fn, const std::string& value = {},
                  const std::string& input = {}) {
    try {
      engine.functions().execute(makeCall(fn, input, value));
      return "ok";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  Macro& macro(const std::string& name, std::vector<MacroStep> steps, bool loop = false) {
    Macro& m = Macros::get().create(name);
    m.steps = std::move(steps);
    m.loop = loop;
    Macros::get().save();
    return m;
  }
  nlohmann::json status(const std::string& name) {
    const nlohmann::json all = macrosStatus();
    for (const auto& m : all["macros"])
      if (m["name"] == name) return m;
    return {};
  }
};

MacroStep mstep(const char* fn, double delay, const char* value = "", const char* input = "") {
  MacroStep s;
  s.fn = fn;
  s.delay = delay;
  s.value = value;
  s.input = input;
  return s;
}

// A remote caller's MacroPlay: its heavy steps wait for that caller's turn
// like its own heavy calls, each readied off the GUI thread first, while the
// operator's playback of the same macro runs them at once as before. Past
// the bound of the caller's waiting calls a step is refused busy, and the
// playback goes on.
TEST(MacroPlayer, ARemoteCallersHeavyStepsTakeItsTurnsReadiedFirst) {
  MacroRig rig;
  markHeavyCall("MpHeavy");
  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<int> readiedElsewhere{0};
  setCallPreparer("MpHeavy", [&](const FunctionCall& call, CallOrigin) {
    return std::make_shared<PreparedCall>("MpHeavy", call.value(), [&readiedElsewhere, gui, call] {
      if (std::this_thread::get_id() != gui) ++readiedElsewhere;
      return std::any(call.value() + " read");
    });
  });
  const auto removePreparer = qScopeGuard([] { removeCallPreparer("MpHeavy"); });
  rig.macro("Opens", {mstep("MpHeavy", 0, "1"), mstep("MpA", 0, "a"), mstep("MpHeavy", 0, "2")});
  const auto playAs = [&](const std::string& caller) {
    const TurnsOf callers(caller);
    rig.engine.functions().execute(makeCall("MacroPlay", "", "Opens"),
                                   caller.empty() ? CallOrigin::Local : CallOrigin::Tcp);
  };

  // Another caller holds the turn: the first step waits for it.
  std::shared_ptr<CallTurn> other = CallTurns::get().wait("controller B", nullptr, 1000);
  ASSERT_TRUE(other);
  playAs("controller A");
  // The step asks for its turn once the checkpoint of the operator's work
  // before the caller's change is written (an earlier test may have left
  // some of it unkept).
  EXPECT_TRUE(waitFor([&] {
    advance(0);
    processPending();
    return CallTurns::get().waiting() == 1u;
  })) << CallTurns::get().waiting();
  EXPECT_TRUE(probeLog().empty()) << "a heavy step never stands beside another caller's heavy call";
  EXPECT_EQ(rig.status("Opens")["step"], 0);
  other.reset();
  ASSERT_TRUE(waitFor([&] {
    advance(0);
    return rig.status("Opens")["running"] == false;
  }));
  EXPECT_EQ(probeLog(), (std::vector<std::string>{"1 read", "MpA:a", "2 read"}));
  EXPECT_EQ(readiedElsewhere, 2);
  // The last step's turn is let go from the event loop, which on a loaded
  // machine may come after the playback reads as ended.
  EXPECT_TRUE(waitFor([&] {
    advance(0);
    return !CallTurns::get().held();
  }));

  // The operator's playback takes no turn and reads on the GUI thread.
  probeLog().clear();
  other = CallTurns::get().wait("controller B", nullptr, 1000);
  playAs("");
  advance(0);
  EXPECT_EQ(probeLog(), (std::vector<std::string>{"1 unread", "MpA:a", "2 unread"}));

  // A caller with its bound of heavy calls waiting has its step refused busy.
  std::vector<std::uint64_t> tickets;
  for (std::size_t i = 0; i < kMaxTurnsWaitingPerCaller; ++i)
    tickets.push_back(CallTurns::get().request("controller A", [](std::shared_ptr<CallTurn>) {}));
  probeLog().clear();
  playAs("controller A");
  advance(0);
  EXPECT_EQ(rig.status("Opens")["error"], std::string("Step 3 (MpHeavy): ") + kTurnsBusy);
  EXPECT_EQ(probeLog(), std::vector<std::string>{"MpA:a"});
  EXPECT_EQ(rig.status("Opens")["running"], false);
  for (std::uint64_t ticket : tickets) CallTurns::get().withdraw(ticket);
  other.reset();
  EXPECT_FALSE(CallTurns::get().held());

  // Past the bound of its wait for the turn a step is refused busy, and it
  // never runs once the turn comes.
  setTurnWaitMs(200);
  const auto bound = qScopeGuard([] { setTurnWaitMs(kTurnWaitMs); });
  other = CallTurns::get().wait("controller B", nullptr, 1000);
  ASSERT_TRUE(other);
  probeLog().clear();
  playAs("controller A");
  ASSERT_TRUE(waitFor([&] {
    advance(0);
    return rig.status("Opens")["running"] == false;
  }));
  EXPECT_EQ(rig.status("Opens")["error"], std::string("Step 3 (MpHeavy): ") + kTurnWaitBusy);
  EXPECT_EQ(CallTurns::get().waiting(), 0u);
  other.reset();
  processPending();
  EXPECT_EQ(probeLog(), std::vector<std::string>{"MpA:a"});
}

// A remote caller's MacroPlay while the operator's checkpoint writer is
// behind: a step that changes the show waits, off the GUI thread's back,
// until the operator's state is in a checkpoint, and past the wait bound it
// is refused with the busy text in the macro's error, changing nothing. The
// operator's own playback runs at once.
TEST(MacroPlayer, ARemoteCallersStepsWaitForTheOperatorsCheckpoint) {
  MacroRig rig;
  HeldCheckpoints checkpoints;
  rig.macro("Take", {mstep("MpTakeAway", 0, "OPIN-1")});
  const auto playAs = [&](const std::string& caller) {
    const TurnsOf callers(caller);
    const EditsBy by(caller.empty() ? EditAuthor::theOperator()
                                    : EditAuthor::remote(CallOrigin::Tcp));
    rig.engine.functions().execute(makeCall("MacroPlay", "", "Take"),
                                   caller.empty() ? CallOrigin::Local : CallOrigin::Tcp);
  };
  const auto stopped = [&] {
    return waitFor([&] {
      advance(0);
      return rig.status("Take")["running"] == false;
    });
  };

  checkpoints.leaveBehind("OPIN-0", "OPIN-1");
  ASSERT_TRUE(checkpointBehind());
  playAs("controller A");
  advance(0);
  processPending();
  EXPECT_TRUE(HeldCheckpoints::showHas("OPIN-1"))
      << "the step waits until the operator's state is kept";
  EXPECT_EQ(rig.status("Take")["running"], true);
  checkpoints.letGo();
  ASSERT_TRUE(stopped());
  EXPECT_FALSE(HeldCheckpoints::showHas("OPIN-1"));
  EXPECT_EQ(rig.status("Take")["error"], "");
  const std::set<std::string> kept = HeldCheckpoints::keptTitles();
  EXPECT_TRUE(kept.count("OPIN-0") && kept.count("OPIN-1")) << "each operator state is kept";

  // Past the bound the step is refused and changes nothing.
  setDoorsWholeWait(std::chrono::milliseconds(200));
  checkpoints.leaveBehind("OPIN-2", "OPIN-1");
  playAs("controller A");
  ASSERT_TRUE(stopped());
  EXPECT_EQ(rig.status("Take")["error"], std::string("Step 1 (MpTakeAway): ") + kCheckpointBusy);
  EXPECT_TRUE(HeldCheckpoints::showHas("OPIN-1"));

  // The operator's playback meanwhile is not held.
  ASSERT_TRUE(checkpointBehind());
  playAs("");
  advance(0);
  EXPECT_FALSE(HeldCheckpoints::showHas("OPIN-1"));
}

TEST(MacroPlayer, FailingStepIsReportedAndPlaybackGoesOn) {
  MacroRig rig;
  rig.macro("Three", {mstep("MpA", 0, "1"), mstep("MpFail", 100), mstep("MpB", 200, "3")});
  EXPECT_EQ(rig.run("MacroPlay", " three "), "ok");
  EXPECT_EQ(rig.status("Three")["step"], 0);
  advance(0);
  EXPECT_EQ(probeLog(), std::vector<std::string>{"MpA:1"});
  advance(299);
  EXPECT_EQ(probeLog().size(), 1u);
  advance(1);
  const auto s = rig.status("Three");
  EXPECT_EQ(probeLog(), (std::vector<std::string>{"MpA:1", "MpB:3"}));
  EXPECT_EQ(s["executed"], 3);
  EXPECT_EQ(s["error"], "Step 2 (MpFail): Input not found");
  EXPECT_EQ(s["running"], false);
  EXPECT_EQ(s["step"], -1);
  EXPECT_EQ(s["durationMs"], 300.0);

  EXPECT_EQ(rig.run("MacroPlay"), "Value must be the macro name");
  EXPECT_EQ(rig.run("MacroPlay", "nope"), "Macro not found: nope");
  EXPECT_EQ(rig.run("MacroStop", "nope"), "Macro not found: nope");
  EXPECT_EQ(rig.run("MacroStop"), "ok");
  EXPECT_EQ(rig.run("MacroNothing"), "Function not found: MacroNothing");

  rig.macro("Empty", {});
  rig.run("MacroPlay", "Empty");
  EXPECT_EQ(rig.status("Empty")["running"], false);
  EXPECT_EQ(rig.status("Empty")["executed"], 0);
}

// Stopping what does not play, or a recording that does not run, changes
// nothing and says so; what plays is stopped as before.
TEST(MacroPlayer, StoppingWhatDoesNotPlaySaysSo) {
  MacroRig rig;
  rig.run("MacroStopAll");  // the macros are the process's own
  rig.macro("Idle", {mstep("MpA", 1000)});
  rig.macro("Busy", {mstep("MpA", 1000)});
  struct Row {
    const char* fn;
    const char* value;
    bool busyPlays;
    const char* answer;
  } rows[] = {{"MacroStop", "", false, "Nothing changed: no macro is playing"},
              {"MacroStopAll", "", false, "Nothing changed: no macro is playing"},
              {"MacroStop", "idle", false, "Nothing changed: the macro \"Idle\" is not playing"},
              {"MacroStop", "idle", true, "Nothing changed: the macro \"Idle\" is not playing"},
              {"MacroRecordStop", "", false, "Nothing changed: no macro is being recorded"},
              {"MacroStop", "Busy", true, ""},
              {"MacroStopAll", "", true, ""},
              {"MacroStop", "", true, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.fn) + " " + r.value);
    if (r.busyPlays) rig.run("MacroPlay", "Busy");
    EXPECT_EQ(rig.engine.functions().execute(makeCall(r.fn, "", r.value)), r.answer);
    EXPECT_EQ(rig.status("Busy")["running"], r.busyPlays && *r.answer);
    stopAllMacros();
  }
  rig.run("MacroStopAll");
  rig.run("MacroRecordStart", "Fresh");
  EXPECT_EQ(rig.engine.functions().execute(makeCall("MacroRecordStop", "", "")), "");
  EXPECT_FALSE(Macros::get().recording);
}

TEST(MacroPlayer, LoopPassesTable) {
  struct Case {
    std::vector<double> delays;
    double ms;
    std::size_t calls;  // of MpA, the first step
  };
  const std::vector<Case> cases = {
      {{0, 0}, 350, 4},     // a pass every 100 ms: 0, 100, 200, 300
      {{0, 500}, 1050, 3},  // the next pass right after the last step: 0, 500, 1000
      {{300, 0}, 1000, 3},  // 300 ms before each pass: 300, 600, 900
  };
  for (const Case& c : cases) {
    MacroRig rig;
    rig.macro("Loop", {mstep("MpA", c.delays[0]), mstep("MpB", c.delays[1])}, true);
    rig.run("MacroPlay", "Loop");
    advance(c.ms);
    EXPECT_EQ(std::count(probeLog().begin(), probeLog().end(), "MpA:"), static_cast<long>(c.calls))
        << c.delays[0] << "," << c.delays[1];
    // Switching loop off ends the playback at the end of the pass.
    Macros::get().macros[0].loop = false;
    advance(2000);
    EXPECT_EQ(rig.status("Loop")["running"], false);
    rig.modules.stop();
  }
}

TEST(MacroPlayer, StepsPlayingOrStoppingTheirOwnMacro) {
  MacroRig rig;
  rig.macro("Self", {mstep("MpA", 10, "x"), mstep("MacroPlay", 10, "self"), mstep("MpB", 10)});
  rig.run("MacroPlay", "Self");
  advance(25);  // the replay replaced the runner inside its own step
  EXPECT_EQ(Macros::get().runners.size(), 1u);
  advance(10);
  EXPECT_EQ(std::count(probeLog().begin(), probeLog().end(), "MpA:x"), 2);
  EXPECT_EQ(std::count(probeLog().begin(), probeLog().end(), "MpB:"), 0);
  rig.run("MacroStopAll");

  probeLog().clear();
  rig.macro("Stopper", {mstep("MpA", 10), mstep("MacroStop", 10, "Stopper"), mstep("MpB", 10)});
  rig.run("MacroPlay", "Stopper");
  advance(100);
  EXPECT_EQ(probeLog(), std::vector<std::string>{"MpA:"});
  EXPECT_EQ(rig.status("Stopper")["running"], false);
  EXPECT_EQ(rig.status("Stopper")["executed"], 2);

  // MacroPlayStop plays a finished macro again and stops a playing one.
  rig.run("MacroPlayStop", "stopper");
  EXPECT_EQ(rig.status("Stopper")["running"], true);
  rig.run("MacroPlayStop", "stopper");
  EXPECT_EQ(rig.status("Stopper")["running"], false);
}

TEST(MacroPlayer, RecordingKeepsTheOperatorsCallsAndTheirDelays) {
  MacroRig rig;
  // Counted over the life of the process (a run again in it starts higher).
  const int skippedBefore = Macros::get().secretsSkipped;
  rig.macro("Other", {mstep("MpB", 0, "from other")});
  EXPECT_EQ(rig.run("MacroRecordStart", "Show"), "ok");
  EXPECT_EQ(macrosStatus()["recordingName"], "Show");
  advance(3000);
  rig.run("MpA", "1", "");
  advance(1234.4);
  rig.run("MpB", "2");
  rig.run("MpFail");
  rig.run("MpSecret", "key");
  rig.run("MacroPlay", "Other");
  advance(10);
  EXPECT_EQ(probeLog().back(), "MpB:from other");
  rig.run("MacroRecordStop");
  const Macro* show = Macros::get().findByName("show");
  ASSERT_NE(show, nullptr);
  ASSERT_EQ(show->steps.size(), 2u);
  EXPECT_EQ(show->steps[0].fn, "MpA");
  EXPECT_EQ(show->steps[0].delay, 0);
  EXPECT_EQ(show->steps[1].fn, "MpB");
  EXPECT_EQ(show->steps[1].delay, 1234);
  EXPECT_EQ(show->steps[1].value, "2");
  EXPECT_EQ(Macros::get().secretsSkipped, skippedBefore + 1);
  EXPECT_FALSE(Macros::get().recording);

  // Recording into an existing name empties it; playing it ends the recording.
  rig.run("MacroRecordStart", "SHOW");
  EXPECT_TRUE(Macros::get().findByName("Show")->steps.empty());
  rig.run("MacroPlay", "Show");
  EXPECT_FALSE(Macros::get().recording);
  rig.run("MacroRecordStart");
  EXPECT_EQ(macrosStatus()["recordingName"], "Macro 3");
}

// A remote caller records into a macro of its own or a new one; the
// operator's keeps its steps, and the answer says why.
TEST(MacroPlayer, RemoteRecordingLeavesTheOperatorsMacros) {
  MacroRig rig;
  rig.run("MacroRecordStop");
  Macros::get().macros.clear();
  rig.macro("Show", {mstep("MpA", 0, "kept")});
  const auto remote = [&](const std::string& fn, const std::string& value) {
    try {
      rig.engine.functions().execute(makeCall(fn, "", value), CallOrigin::Tcp);
      return std::string("ok");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(remote("MacroRecordStart", "show"),
            "The macro \"Show\" is the operator's: a remote caller records only into a macro of "
            "its own or a new one");
  EXPECT_FALSE(Macros::get().recording);
  ASSERT_EQ(Macros::get().findByName("Show")->steps.size(), 1u);
  EXPECT_EQ(Macros::get().findByName("Show")->steps[0].value, "kept");

  // Its own macro it records and records again.
  EXPECT_EQ(remote("MacroRecordStart", "Mine"), "ok");
  remote("MpA", "first");
  remote("MacroRecordStop", "");
  EXPECT_TRUE(Macros::get().findByName("Mine")->author.remote());
  EXPECT_EQ(remote("MacroRecordStart", "Mine"), "ok");
  EXPECT_TRUE(Macros::get().findByName("Mine")->steps.empty());
  remote("MacroRecordStop", "");
  // The operator records into either.
  EXPECT_EQ(rig.run("MacroRecordStart", "Mine"), "ok");
  EXPECT_EQ(rig.run("MacroRecordStart", "Show"), "ok");
  EXPECT_TRUE(Macros::get().findByName("Show")->steps.empty());
}

// Two callers want to record at once: a recording is its maker's, so the
// other caller's stop, replay or new recording is refused with who records,
// and each stops only its own; the operator stops any.
TEST(MacroPlayer, EachCallerStopsOnlyItsOwnRecording) {
  MacroRig rig;
  Macros::get().macros.clear();
  const auto as = [&](const char* caller, const std::string& fn, const std::string& value = {}) {
    const TurnsOf callers(caller);
    try {
      return rig.engine.functions().execute(makeCall(fn, "", value),
                                            *caller ? CallOrigin::Tcp : CallOrigin::Local);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  const std::string byA = "The macro \"A's\" is being recorded by the remote caller 10.0.0.1: ";
  const std::string byB = "The macro \"B's\" is being recorded by the remote caller 10.0.0.2: ";
  ASSERT_EQ(as("10.0.0.1", "MacroRecordStart", "A's"), "");
  EXPECT_EQ(as("10.0.0.2", "MacroRecordStart", "B's"),
            byA + "a new recording starts once that one stops");
  EXPECT_EQ(as("10.0.0.2", "MacroRecordStop"), byA + "a caller stops only its own recording");
  EXPECT_EQ(as("10.0.0.2", "MacroPlay", "A's"), byA + "it plays once that recording stops");
  EXPECT_EQ(as("10.0.0.2", "MacroPlayStop", "A's"), byA + "it plays once that recording stops");
  EXPECT_EQ(Macros::get().findByName("B's"), nullptr);
  ASSERT_TRUE(Macros::get().recording);
  as("10.0.0.1", "MpA", "a");
  ASSERT_EQ(as("10.0.0.1", "MacroRecordStop"), "");
  EXPECT_FALSE(Macros::get().recording);
  EXPECT_EQ(Macros::get().findByName("A's")->steps.size(), 1u);

  // The operator's own MacroRecordStop (a script's, a shortcut's) ends a
  // remote caller's recording, which may have no other end once its caller
  // is gone; what was recorded stays.
  ASSERT_EQ(as("10.0.0.1", "MacroRecordStart", "A's"), "");
  as("10.0.0.1", "MpA", "b");
  EXPECT_EQ(as("", "MacroRecordStop"), "");
  EXPECT_FALSE(Macros::get().recording);
  EXPECT_EQ(Macros::get().findByName("A's")->steps.size(), 1u);
  EXPECT_EQ(as("10.0.0.1", "MacroRecordStop"), "Nothing changed: no macro is being recorded");

  // Once A's ends, B records, and A's stop is the one refused.
  ASSERT_EQ(as("10.0.0.2", "MacroRecordStart", "B's"), "");
  EXPECT_EQ(as("10.0.0.1", "MacroRecordStop"), byB + "a caller stops only its own recording");
  EXPECT_EQ(as("10.0.0.1", "MacroRecordStart", "A's"),
            byB + "a new recording starts once that one stops");
  EXPECT_EQ(Macros::get().findByName("A's")->steps.size(), 1u);
  EXPECT_EQ(as("10.0.0.2", "MacroRecordStop"), "");
  EXPECT_EQ(as("10.0.0.2", "MacroRecordStop"), "Nothing changed: no macro is being recorded");

  // The operator's recording is the operator's alike; the operator's
  // Macros window stops whichever runs.
  ASSERT_EQ(as("", "MacroRecordStart", "Own"), "");
  EXPECT_EQ(as("10.0.0.1", "MacroRecordStop"),
            "The macro \"Own\" is being recorded by the operator: a caller stops only its own "
            "recording");
  EXPECT_EQ(as("", "MacroRecordStop"), "");
}

TEST(MacroPlayer, StepsRunAsTheirAuthorWhoeverPlaysThem) {
  using nlohmann::json;
  const json steps = json::array({{{"fn", "MpWhere"}, {"value", "a"}},
                                  {{"fn", "MpWhere"}, {"value", "b"}, {"origin", "tcp"}},
                                  {{"fn", "MpWhere"}, {"value", "c"}, {"origin", "local"}}});
  struct Case {
    const char* name;
    std::function<void()> store;  // stores the macro "M"
    std::vector<std::string> played;
  };
  const auto imported = [&](CallOrigin author) {
    return [&, author] { macrosImport({{"name", "M"}, {"steps", steps}}, false, author); };
  };
  const std::vector<Case> cases = {
      // A remote caller's document is its own, whatever its steps say.
      {"posted over HTTP", imported(CallOrigin::Http), {"a@http", "b@http", "c@http"}},
      // A file the operator opened keeps the marks it carries.
      {"a file the operator opened", imported(CallOrigin::Local), {"a@local", "b@tcp", "c@local"}},
      // Stored before steps kept an origin: a remote caller's, to be safe.
      {"the settings of an older build",
       [&] {
         json old = steps;
         old[1].erase("origin");
         old[2].erase("origin");
         setSettingsExt("macros", {{"macros", {{{"name", "M"}, {"steps", old}}}}});
         Macros::get().load();
       },
       {"a@remote", "b@remote", "c@remote"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (CallOrigin trigger : {CallOrigin::Local, CallOrigin::Tcp}) {
      MacroRig rig;
      Macros::get().macros.clear();
      c.store();
      rig.engine.functions().execute(makeCall("MacroPlay", "", "M"), trigger);
      advance(10);
      EXPECT_EQ(probeLog(), c.played) << trigger.name();
      // The origins survive the settings and an export read back.
      Macros::get().load();
      const json exported = macrosExport();
      Macros::get().macros.clear();
      macrosImport(exported, false, CallOrigin::Local);
      probeLog().clear();
      rig.run("MacroPlay", "M");
      advance(10);
      EXPECT_EQ(probeLog(), c.played) << "read back";
      // The operator makes it local, and it shows no mark any more.
      const bool remote = std::any_of(c.played.begin(), c.played.end(), [](const std::string& s) {
        return s.find("@local") == std::string::npos;
      });
      EXPECT_EQ(macroOrigin(Macros::get().macros[0]).remote(), remote);
      EXPECT_TRUE(Macros::get().makeLocal(Macros::get().macros[0].id));
      EXPECT_FALSE(macroOrigin(Macros::get().macros[0]).remote());
      probeLog().clear();
      rig.run("MacroPlay", "M");
      advance(10);
      EXPECT_EQ(probeLog(), (std::vector<std::string>{"a@local", "b@local", "c@local"}));
    }
  }

  // A recording keeps who made each call.
  MacroRig rig;
  rig.run("MacroRecordStart", "Rec");
  rig.engine.functions().execute(makeCall("MpWhere", "", "remote"), CallOrigin::Osc);
  rig.run("MpWhere", "local");
  rig.run("MacroRecordStop");
  probeLog().clear();
  rig.engine.functions().execute(makeCall("MacroPlay", "", "Rec"), CallOrigin::Http);
  advance(10);
  EXPECT_EQ(probeLog(), (std::vector<std::string>{"remote@osc", "local@local"}));

  // What the operator does while a remote caller records plays as the
  // remote caller's, whoever plays it.
  rig.engine.functions().execute(makeCall("MacroRecordStart", "", "Theirs"), CallOrigin::Tcp);
  rig.run("MpWhere", "the operator's");
  rig.engine.functions().execute(makeCall("MacroRecordStop", "", ""), CallOrigin::Tcp);
  probeLog().clear();
  rig.run("MacroPlay", "Theirs");
  advance(10);
  EXPECT_EQ(probeLog(), (std::vector<std::string>{"the operator's@tcp"}));

  // The operator's saves stay out of it: remote callers read the macro back.
  rig.engine.functions().execute(makeCall("MacroRecordStart", "", "Paths"), CallOrigin::Tcp);
  rig.run("MpSave", "/home/operator/Documents/Brivane/tonight.brvp");
  rig.run("MpNote", "before the show");
  rig.run("MpWhere", "after");
  rig.engine.functions().execute(makeCall("MacroRecordStop", "", ""), CallOrigin::Tcp);
  const Macro* paths = Macros::get().findByName("Paths");
  ASSERT_TRUE(paths);
  ASSERT_EQ(paths->steps.size(), 2u) << "a note names no file";
  EXPECT_EQ(paths->steps[0].fn, "MpNote");
  EXPECT_EQ(paths->steps[1].fn, "MpWhere");
  // The operator's own recording keeps them.
  rig.run("MacroRecordStart", "Own");
  rig.run("MpSave", "/home/operator/Documents/Brivane/tonight.brvp");
  rig.run("MacroRecordStop");
  ASSERT_TRUE(Macros::get().findByName("Own"));
  EXPECT_EQ(Macros::get().findByName("Own")->steps.size(), 1u);
}

// A remote caller plays the operator's macro whose one step adds a file to
// a List input of 4,000 items (each version of the input about a MiB),
// once after each of the operator's acts: each step is weighed as the
// caller's own ListAdd would be, and once the caller's share of the way
// back's bound is full the step is refused with its words, in the
// MacroPlay's answer and the macro's status, and the playback ends there.
// The caller's account stays within its share and one change; the list
// holds what the accepted steps added.
TEST(MacroPlayer, AnOperatorsMacroARemoteCallerPlaysIsWeighedAsTheCallersOwnCalls) {
  const WaybackInAFolder wayback;
  MacroRig rig;
  // A bound of 32 MiB: each remote caller's share is 4 MiB, about three
  // of the steps.
  setCheckpointBytes(std::int64_t{32} << 20);
  const auto bound = qScopeGuard([] { setCheckpointBytes(kCheckpointBytes); });
  const std::string name(240, 'f');
  addInput("cam", "Camera");
  {
    InputState& list = addInput("list", "Clips");
    list.type = "List";
    list.list = ListState();
    for (int i = 0; i < 4000; ++i)
      list.list->items.push_back(ListItem{"/media/" + name + std::to_string(i) + ".mp4", true, {}});
  }
  ASSERT_EQ(rig.run("SetInputName", "OP-start", "1"), "ok");
  // The operator's macro: its step keeps the operator's rights.
  rig.macro("More", {mstep("ListAdd", 0, ("/media/" + name + "more.mp4").c_str(), "Clips"),
                     mstep("MpA", 0, "after")});
  ASSERT_FALSE(Macros::get().findByName("More")->author.remote());
  // As the doors' calls are: a remote caller's call may still be refused.
  setRemoteEditing([&rig] { return rig.engine.functions().origin() == CallOrigin::Remote; });
  const std::string caller = "10.0.0.9";
  const auto items = [] { return Store::get().production.inputs.at(1).list->items.size(); };

  std::string answer;
  int accepted = 0;
  for (int round = 0; round < 24 && answer.empty(); ++round) {
    ASSERT_EQ(rig.run("SetInputName", "OP-" + std::to_string(round), "1"), "ok");
    // The door writes the operator's work ahead of the call, which then
    // changes nothing itself: its step comes once the checkpoint is kept.
    ASSERT_TRUE(waitFor([] { return !remoteChangeWaits(CallOrigin::Tcp); })) << round;
    std::shared_ptr<LaterAnswer> later;
    {
      const TurnsOf callers(caller);
      LaterAnswers answers("MacroPlay");
      rig.engine.functions().execute(makeCall("MacroPlay", "", "More"), CallOrigin::Tcp);
      later = answers.take();
    }
    ASSERT_TRUE(later) << "the caller waits for its answer";
    std::optional<std::string> said;
    later->whenDone([&said](const std::string& error) { said = error; });
    ASSERT_TRUE(waitFor([&] {
      advance(0);
      return said.has_value() && rig.status("More")["running"] == false;
    })) << round;
    answer = *said;
    if (answer.empty()) ++accepted;
    waitForCheckpoints();
  }
  ASSERT_FALSE(answer.empty()) << "the caller passed its share by " << accepted << " steps";
  EXPECT_EQ(
      answer.rfind("Step 1 (ListAdd): Unable to keep the operator's work before this change", 0),
      0u)
      << answer;
  EXPECT_NE(answer.find("the remote caller 10.0.0.9"), std::string::npos) << answer;
  EXPECT_EQ(rig.status("More")["error"], answer);
  EXPECT_EQ(items(), 4000u + static_cast<std::size_t>(accepted)) << "the refused step added";
  EXPECT_EQ(std::count(probeLog().begin(), probeLog().end(), "MpA:after"), accepted)
      << "the playback went on past the refused step";
  const WaybackAccounts after = waybackStore()->accounts({kOperatorsRecentStates, std::string()});
  const auto theirs = after.callers.find(caller);
  ASSERT_NE(theirs, after.callers.end())
      << "the steps were not counted to the caller; " << accepted << " accepted: " << answer;
  EXPECT_GE(accepted, 2);
  EXPECT_LE(theirs->second, (std::int64_t{4} << 20) + (std::int64_t{3} << 19))
      << "the caller passed its share";
}

// While one lives, a disk with no room left and a floor of 1 MB for remote
// callers; the floor and the disk go back as they were, however the test
// ends.
struct BelowTheFloor {
  BelowTheFloor() {
    Store::get().settings.web.remoteFreeSpaceMB = 1;
    setFreeSpaceProbe([](const QString&) { return std::int64_t(0); });
  }
  ~BelowTheFloor() {
    Store::get().settings.web.remoteFreeSpaceMB = kept;
    setFreeSpaceProbe(test::diskWithRoom);
  }
  const int kept = Store::get().settings.web.remoteFreeSpaceMB;
};

// Below the free-space floor an operator's macro that a remote caller
// plays writes nothing: its steps keep the operator's rights, but the room
// they take is the caller's asking. The operator playing it still writes.
TEST(MacroPlayer, AnOperatorsMacroARemoteCallerPlaysIsHeldToTheFloor) {
  MacroRig rig;
  const BelowTheFloor full;
  rig.macro("Shots", {mstep("MpNote", 0, "shot")});
  for (CallOrigin remote : {CallOrigin::Tcp, CallOrigin::Http}) {
    rig.engine.functions().execute(makeCall("MacroPlay", "", "Shots"), remote);
    advance(10);
    EXPECT_TRUE(probeLog().empty()) << remote.name();
    EXPECT_NE(rig.status("Shots")["error"].get<std::string>().find("MB free"), std::string::npos)
        << rig.status("Shots")["error"];
  }
  rig.run("MacroPlay", "Shots");
  advance(10);
  EXPECT_EQ(probeLog(), std::vector<std::string>{"noted shot"});
}

// A controller that waits for its answer (as TCP and HTTP do) has MacroPlay
// answered once the first step ran, when it runs at once: a step the floor
// refuses makes it an error with the refusal's words, never a success; a
// macro that waits before its first step, or whose first step ran, answers
// as it did, and so does a first step that failed without a refusal.
// The refusal stays in the macro's status while the macro plays on.
TEST(MacroPlayer, ARefusedStepReachesTheWaitingCallerAndTheMacrosStatus) {
  MacroRig rig;
  const BelowTheFloor full;
  rig.macro("Shot", {mstep("MpNote", 0, "shot"), mstep("MpA", 0, "after")});
  rig.macro("Later", {mstep("MpNote", 500, "shot")});
  rig.macro("Fine", {mstep("MpA", 0, "1"), mstep("MpB", 1000, "2")});
  rig.macro("Looping", {mstep("MpNote", 0, "shot"), mstep("MpA", 50, "x")}, true);
  rig.macro("Failing", {mstep("MpFail", 0), mstep("MpA", 1000, "x")});
  struct Case {
    const char* macro;
    const char* function;
    bool answeredBeforeSteps;
    std::string refusal;  // in the answer; empty: a success
  } cases[] = {
      {"Shot", "MacroPlay", false, "Step 1 (MpNote): Unable to save test version: "},
      {"Shot", "MacroPlayStop", false, "Step 1 (MpNote): Unable to save test version: "},
      {"Later", "MacroPlay", true, ""},
      {"Fine", "MacroPlay", false, ""},
      {"Looping", "MacroPlay", false, "Step 1 (MpNote): Unable to save test version: "},
      // A step that fails but is not refused answers as it did; the status
      // tells of it.
      {"Failing", "MacroPlay", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.macro);
    probeLog().clear();
    std::shared_ptr<LaterAnswer> later;
    {
      LaterAnswers answers(c.function);
      rig.engine.functions().execute(makeCall(c.function, "", c.macro), CallOrigin::Tcp);
      later = answers.take();
    }
    ASSERT_TRUE(later) << "the caller waits for its answer";
    std::optional<std::string> answer;
    later->whenDone([&answer](const std::string& error) { answer = error; });
    EXPECT_EQ(answer.has_value(), c.answeredBeforeSteps);
    advance(0);
    ASSERT_TRUE(answer.has_value());
    if (c.refusal.empty()) {
      EXPECT_EQ(*answer, "");
    } else {
      EXPECT_EQ(answer->rfind(c.refusal, 0), 0u) << *answer;
      EXPECT_NE(answer->find("MB free"), std::string::npos) << *answer;
      EXPECT_EQ(rig.status(c.macro)["error"], *answer);
    }
    EXPECT_EQ(std::count(probeLog().begin(), probeLog().end(), "noted shot"), 0);
    rig.run("MacroStopAll");
  }

  // Played again and looping, the status tells of the refusal as it plays.
  rig.engine.functions().execute(makeCall("MacroPlay", "", "Looping"), CallOrigin::Tcp);
  advance(0);
  const nlohmann::json status = rig.status("Looping");
  EXPECT_TRUE(status["running"].get<bool>());
  EXPECT_NE(status["error"].get<std::string>().find("MB free"), std::string::npos);
  rig.run("MacroStopAll");
}

// A remote caller's MacroPlay whose answer waits for the first step: that
// step takes the caller's turn of its own, so the door lets the call's turn
// go when the call returns instead of holding it for the answer, which
// would leave the step waiting for its own caller until the bound.
TEST(MacroPlayer, AWaitedForPlayLeavesItsCallersTurnToItsSteps) {
  MacroRig rig;
  markHeavyCall("MpHeavy");
  setCallPreparer("MpHeavy", [](const FunctionCall& call, CallOrigin) {
    return std::make_shared<PreparedCall>("MpHeavy", call.value(),
                                          [call] { return std::any(call.value() + " read"); });
  });
  const auto removePreparer = qScopeGuard([] { removeCallPreparer("MpHeavy"); });
  rig.macro("Opens", {mstep("MpHeavy", 0, "1")});
  probeLog().clear();
  // The door holds the caller's turn while the call runs.
  std::shared_ptr<CallTurn> door = CallTurns::get().wait("controller A", nullptr, 1000);
  ASSERT_TRUE(door);
  std::shared_ptr<LaterAnswer> later;
  {
    const TurnsOf callers("controller A");
    LaterAnswers answers("MacroPlay");
    rig.engine.functions().execute(makeCall("MacroPlay", "", "Opens"), CallOrigin::Tcp);
    later = answers.take();
  }
  ASSERT_TRUE(later) << "the caller waits for its answer";
  EXPECT_FALSE(later->keepsTurn());
  if (!later->keepsTurn()) door.reset();
  std::optional<std::string> answer;
  later->whenDone([&answer](const std::string& error) { answer = error; });
  ASSERT_TRUE(waitFor([&] {
    advance(0);
    return answer.has_value();
  }));
  EXPECT_EQ(*answer, "");
  EXPECT_EQ(probeLog(), std::vector<std::string>{"1 read"});
}

// OSC cannot wait for its answer, yet hears a MacroPlay whose first step
// the floor refuses as any failed call: /brv/error with the refusal's
// words, to the sender; a macro that plays hears nothing.
TEST(MacroPlayer, AnOscCallerHearsTheRefusalOfTheFirstStep) {
  MacroRig rig;
  const BelowTheFloor full;
  rig.macro("Shot", {mstep("MpNote", 0, "shot")});
  rig.macro("Fine", {mstep("MpA", 0, "1")});
  waitForCheckpoints();
  setSettingsExt("osc", {{"enabled", true}, {"port", test::freeLoopbackPort(true)}});
  OscServer server(rig.engine, Store::get());
  OscServer::setInstance(&server);
  const auto unset = qScopeGuard([] { OscServer::setInstance(nullptr); });
  server.init();
  test::OscClient client;
  const auto play = [&](const char* macro) {
    client.got.clear();
    server.dispatch("/brv/function/MacroPlay", {osc::Arg::string(std::string("value=") + macro)},
                    QHostAddress::LocalHost, client.port());
    advance(0);
  };

  play("Shot");
  ASSERT_TRUE(waitFor([&] { return !client.errors().empty(); }));
  const std::string error = client.errors().front();
  EXPECT_EQ(
      error.rfind("/brv/function/MacroPlay Step 1 (MpNote): Unable to save test version: ", 0), 0u)
      << error;
  EXPECT_NE(error.find("MB free"), std::string::npos) << error;
  EXPECT_EQ(std::count(probeLog().begin(), probeLog().end(), "noted shot"), 0);
  rig.run("MacroStopAll");

  play("Fine");
  client.waitForAddress("/brv/error", 300);
  EXPECT_EQ(client.errors(), std::vector<std::string>{});
  rig.run("MacroStopAll");

  // A step refused after the caller was answered has no caller to answer:
  // it reaches the controllers that take OSC's feedback, once.
  test::OscClient listener;
  server.dispatch("/brv/subscribe", {}, QHostAddress::LocalHost, listener.port());
  rig.macro("Then", {mstep("MpA", 0, "1"), mstep("MpNote", 50, "shot")});
  play("Then");
  advance(50);
  ASSERT_TRUE(waitFor([&] { return !listener.errors().empty(); }));
  const std::string later = listener.errors().front();
  EXPECT_EQ(later.rfind("/brv/function/MpNote Macro Then: Step 2 (MpNote): Unable to save test "
                        "version: ",
                        0),
            0u)
      << later;
  listener.waitForAddress("/never", 300);
  EXPECT_EQ(listener.errors().size(), 1u);
  EXPECT_EQ(std::count(probeLog().begin(), probeLog().end(), "noted shot"), 0);
  rig.run("MacroStopAll");
}

}  // namespace
// A macro's id names that macro, for MacroRecordStart as for MacroPlay: a
// remote caller that gives an operator's macro's id records nothing into
// it, makes no macro of that name, and MacroPlay of the id still plays the
// operator's.
TEST(MacroPlayer, AnOperatorMacrosIdNamesThatMacro) {
  MacroRig rig;
  rig.run("MacroRecordStop");
  Macros::get().macros.clear();
  const std::string id = rig.macro("Show", {mstep("MpA", 0, "operator")}).id;
  const auto remote = [&](const std::string& fn, const std::string& value) {
    try {
      rig.engine.functions().execute(makeCall(fn, "", value), CallOrigin::Tcp);
      return std::string("ok");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  EXPECT_NE(remote("MacroRecordStart", id).find("is the operator's"), std::string::npos);
  EXPECT_FALSE(Macros::get().recording);
  EXPECT_EQ(Macros::get().macros.size(), 1u);
  // A macro a remote caller brings in under that id's name stands in for
  // nothing either.
  automation::macrosImport(
      {{"macros", {{{"name", id}, {"steps", {{{"fn", "MpA"}, {"value", "remote"}}}}}}}}, false,
      CallOrigin::Http);
  probeLog().clear();
  EXPECT_EQ(remote("MacroPlay", id), "ok");
  advance(10);
  EXPECT_EQ(probeLog(), std::vector<std::string>{"MpA:operator"});
}

// What a recorded macro keeps of an address with a key or a login: the
// settings hold it masked, the credential store whole, the macro plays it
// whole, and the route serves it masked.
// A remote recording that would pass the bound of the macros stops with the
// steps that fit and says so to the call that ends it; the settings hold the
// steps as the whole list would be saved.
TEST(MacroPlayer, ARemoteRecordingStopsAtTheBoundOfTheMacros) {
  MacroRig rig;
  rig.run("MacroRecordStop");
  Macros::get().macros.clear();
  Macros::get().save();
  const auto remote = [&](const std::string& fn, const std::string& value) {
    try {
      rig.engine.functions().execute(makeCall(fn, "", value), CallOrigin::Tcp);
      return std::string("ok");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  ASSERT_EQ(remote("MacroRecordStart", "Long"), "ok");
  const std::string value(4000, 'v');
  int calls = 0;
  while (Macros::get().recording && calls < 3000) {
    ASSERT_EQ(remote("MpA", value + std::to_string(calls)), "ok");
    ++calls;
  }
  EXPECT_FALSE(Macros::get().recording);
  const Macro* recorded = Macros::get().findByName("Long");
  ASSERT_NE(recorded, nullptr);
  EXPECT_GT(recorded->steps.size(), 1000u);
  EXPECT_EQ(recorded->steps.size(), static_cast<std::size_t>(calls - 1));
  EXPECT_EQ(recorded->steps.back().value, value + std::to_string(calls - 2));
  const std::string stored = settingsExt("macros").dump();
  EXPECT_LE(stored.size(), kMaxMacrosBytes);
  EXPECT_EQ(settingsExt("macros"), Macros::get().toJson());
  const std::string why = macrosStatus()["recordingStopped"];
  EXPECT_NE(why.find("8 MiB"), std::string::npos) << why;
  EXPECT_EQ(remote("MacroRecordStop", ""), why);
  EXPECT_EQ(remote("MacroRecordStop", ""), "ok");
  // No new macro is made where none fits: a recording into a new name is
  // refused, and nothing is added.
  Macro& full = *Macros::get().findByName("Long");
  full.steps.back().value += std::string(kMaxMacrosBytes - stored.size() - 40, 'f');
  Macros::get().save();
  const std::size_t held = Macros::get().macros.size();
  EXPECT_EQ(remote("MacroRecordStart", "Another"),
            "The macros would take more than the 8 MiB they may hold");
  EXPECT_EQ(Macros::get().macros.size(), held);
  EXPECT_FALSE(Macros::get().recording);
  // What the settings hold reads back as the list.
  const std::size_t steps = recorded->steps.size();
  Macros::get().macros.clear();
  Macros::get().savedJson = nullptr;
  Macros::get().load();
  ASSERT_NE(Macros::get().findByName("Long"), nullptr);
  EXPECT_EQ(Macros::get().findByName("Long")->steps.size(), steps);
  EXPECT_TRUE(Macros::get().findByName("Long")->steps.front().origin.remote());
}

TEST(MacroPlayer, RecordedAddressesKeepTheirSecretsOutOfTheSettings) {
  MacroRig rig;
  rig.run("MacroRecordStop");
  Macros::get().macros.clear();
  const std::string secrets[] = {"rtmp://h/live/key-macro-secret", "rtsp://u:macro-secret@h/cam",
                                 "https://h/x.m3u8?access_token=macro-secret"};
  ASSERT_EQ(rig.run("MacroRecordStart", "Addresses"), "ok");
  for (const std::string& address : secrets) rig.run("MpA", "Stream|" + address);
  rig.run("MpSecret", "typed-macro-secret");
  ASSERT_EQ(rig.run("MacroRecordStop"), "ok");
  Macro* recorded = Macros::get().findByName("Addresses");
  ASSERT_NE(recorded, nullptr);
  // A secret Value the operator typed into a step is kept apart the same way.
  recorded->steps.push_back(mstep("MpSecret", 0, "typed-macro-secret"));
  Macros::get().save();
  const std::string stored = settingsExt("macros").dump();
  EXPECT_EQ(stored.find("macro-secret"), std::string::npos) << stored;
  EXPECT_NE(stored.find("rtmp://h/live/***"), std::string::npos) << stored;

  // Read back from the settings (a restart), it plays the whole addresses.
  Macros::get().macros.clear();
  Macros::get().savedJson = nullptr;
  Macros::get().load();
  probeLog().clear();
  EXPECT_EQ(rig.run("MacroPlay", "Addresses"), "ok");
  advance(100);
  std::vector<std::string> played;
  for (const std::string& address : secrets) played.push_back("MpA:Stream|" + address);
  played.push_back("MpSecret:typed-macro-secret");
  EXPECT_EQ(probeLog(), played);

  HttpRequest macrosRequest;
  macrosRequest.method = "GET";
  macrosRequest.path = "/automation/macros";
  const std::string served = automation::automationRoute(macrosRequest).body;
  EXPECT_EQ(served.find("macro-secret"), std::string::npos) << served;
  EXPECT_NE(served.find("rtsp://***@h/cam"), std::string::npos) << served;
  EXPECT_EQ(served.find("valueRef"), std::string::npos);
}

// A remote caller's recording that fills the macros' 8 MiB makes the
// settings 8 MiB long: the way back keeps them as shared parts, so each
// state after it costs what changed. Every operator's rename and every
// other controller's rename after it is accepted and kept, each manifest
// a few kilobytes; the macros count as the remote caller's bytes.
TEST(MacroPlayer, ARemoteRecordingOfTheWholeBoundLeavesEveryStateSmall) {
  const WaybackInAFolder wayback;
  MacroRig rig;
  rig.run("MacroRecordStop");
  Macros::get().macros.clear();
  Macros::get().save();
  addInput("cam", "Camera");
  ASSERT_EQ(rig.run("SetInputName", "OP-start", "1"), "ok");
  // A remote caller's call is one the program may still refuse, as the
  // doors' calls are.
  bool calling = false;
  setRemoteEditing([&calling] { return calling; });
  const auto remote = [&](const std::string& fn, const std::string& value) {
    calling = true;
    const auto done = qScopeGuard([&calling] { calling = false; });
    try {
      rig.engine.functions().execute(makeCall(fn, "1", value), CallOrigin::Tcp);
      return std::string("ok");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  ASSERT_EQ(remote("MacroRecordStart", "Long"), "ok");
  const std::string value(4000, 'n');
  for (int calls = 0; Macros::get().recording && calls < 3000; ++calls)
    ASSERT_EQ(remote("SetInputName", value + std::to_string(calls)), "ok");
  ASSERT_FALSE(Macros::get().recording);
  ASSERT_GT(settingsExt("macros").dump().size(), std::size_t(7) << 20);

  for (int round = 0; round < 40; ++round) {
    const std::string mine = "OP-" + std::to_string(round);
    ASSERT_EQ(rig.run("SetInputName", mine, "1"), "ok") << round;
    ASSERT_EQ(remote("SetInputName", "remote " + std::to_string(round)), "ok") << round;
    ASSERT_EQ(Store::get().production.inputs.list().at(0).title, "remote " + std::to_string(round));
  }
  waitForCheckpoints();
  std::set<std::string> kept;
  for (const Checkpoint& c : listCheckpoints()) {
    const std::optional<nlohmann::json> doc = checkpointDocument(c.path);
    ASSERT_TRUE(doc) << c.path.toStdString();
    kept.insert((*doc)["state"]["inputs"][0].value("title", std::string()));
  }
  for (int round = 0; round < 40; ++round)
    EXPECT_TRUE(kept.contains("OP-" + std::to_string(round))) << round;
  const QFileInfoList manifests =
      QDir(checkpointFolder() + "/states").entryInfoList({"*.json"}, QDir::Files);
  ASSERT_GE(manifests.size(), 40);
  for (const QFileInfo& manifest : manifests)
    EXPECT_LT(manifest.size(), 64 << 10) << manifest.fileName().toStdString();
  EXPECT_LT(checkpointStoreBytes(), std::int64_t(32) << 20);
  // The settings come back whole with the state.
  const std::optional<AppSettings> settings =
      checkpointSettings(*checkpointDocument(listCheckpoints().front().path));
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->ext["macros"], settingsExt("macros"));

  // Once the operator's recent states leave no room for what a remote
  // change brings, a rename, which brings a few kilobytes, still fits, and
  // gives up none of them.
  ASSERT_EQ(rig.run("SetInputName", "OP-last", "1"), "ok");
  ASSERT_EQ(remote("SetInputName", "remote last"), "ok");
  waitForCheckpoints();
  setCheckpointBytes(checkpointStoreBytes() + 1024);
  EXPECT_EQ(remote("SetInputName", std::string(4000, 'r')), "ok");
  waitForCheckpoints();
  EXPECT_EQ(Store::get().production.inputs.list().at(0).title, std::string(4000, 'r'));
  std::set<std::string> after;
  for (const Checkpoint& c : listCheckpoints())
    if (const std::optional<nlohmann::json> doc = checkpointDocument(c.path))
      after.insert((*doc)["state"]["inputs"][0].value("title", std::string()));
  for (int round = 31; round < 40; ++round)
    EXPECT_TRUE(after.contains("OP-" + std::to_string(round))) << round;
  EXPECT_TRUE(after.contains("OP-last"));
}

// A remote caller records into its own macro again while the operator
// acts; once its share of the way back's bound refuses a step, the
// recording ends, its stop says so, and the macro keeps the steps it had.
TEST(MacroPlayer, ARecordingRefusedMidWaySaysSoAtItsStopAndKeepsTheMacroThatWasThere) {
  const WaybackInAFolder wayback;
  MacroRig rig;
  rig.run("MacroRecordStop");
  Macros::get().macros.clear();
  Macros::get().save();
  addInput("cam", "Camera");
  bool calling = false;
  setRemoteEditing([&calling] { return calling; });
  const auto remote = [&](const std::string& fn, const std::string& value) {
    calling = true;
    const auto done = qScopeGuard([&calling] { calling = false; });
    try {
      rig.engine.functions().execute(makeCall(fn, "1", value), CallOrigin::Tcp);
      return std::string("ok");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  const std::string value(4000, 'n');
  ASSERT_EQ(remote("MacroRecordStart", "Long"), "ok");
  for (int i = 0; i < 300; ++i) ASSERT_EQ(remote("SetInputName", value + std::to_string(i)), "ok");
  ASSERT_EQ(remote("MacroRecordStop", ""), "ok");
  const auto steps = [] {
    const Macro* macro = Macros::get().findByName("Long");
    return macro ? macro->steps.size() : std::size_t(0);
  };
  ASSERT_EQ(steps(), 300u);
  ASSERT_EQ(rig.run("SetInputName", "OP-0", "1"), "ok");
  ASSERT_EQ(remote("SetInputName", "kept"), "ok");
  waitForCheckpoints();
  // Its share: a little more than the macro it holds.
  setCheckpointBytes(std::int64_t{24} << 20);

  ASSERT_EQ(remote("MacroRecordStart", "Long"), "ok");
  int round = 0;
  for (; Macros::get().recording && round < 200; ++round) {
    ASSERT_EQ(rig.run("SetInputName", "OP-" + std::to_string(round + 1), "1"), "ok");
    remote("SetInputName", value + "again " + std::to_string(round));
    waitForCheckpoints();
  }
  ASSERT_FALSE(Macros::get().recording) << "no step was refused in " << round << " rounds";
  const std::string stopped = remote("MacroRecordStop", "");
  EXPECT_NE(stopped.find("The recording of \"Long\" stopped: unable to keep the operator's work"),
            std::string::npos)
      << stopped;
  EXPECT_NE(stopped.find("the macro keeps the steps it had before the recording"),
            std::string::npos)
      << stopped;
  EXPECT_EQ(steps(), 300u);
  const nlohmann::json kept = settingsExt("macros");
  ASSERT_EQ(kept["macros"].size(), 1u);
  EXPECT_EQ(kept["macros"][0]["steps"].size(), 300u);
  EXPECT_EQ(kept["macros"][0]["steps"][299].value("value", std::string()), value + "299");
  // Said once: the next stop finds nothing recording.
  EXPECT_EQ(remote("MacroRecordStop", ""), "ok");
}

}  // namespace brv::test
