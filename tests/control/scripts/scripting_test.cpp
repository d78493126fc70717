// The script runner: languages and line mode, runs on their own engines
// calling named functions, stopping, errors, the log, the Script...
// functions and quitting while a run waits for the GUI thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <any>
#include <thread>

#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/door_wait.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/prepared_calls.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/write_ahead.h"
#include "control/scripts/script_check.h"
#include "control/scripts/script_source.h"
#include "control/scripts/scripting.h"
#include "control/scripts/scripts_module.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "held_checkpoints.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv {
namespace {

using scripts::Language;

std::vector<FunctionCall>& recorded() {
  static std::vector<FunctionCall> calls;
  return calls;
}

// The origin each recorded call ran with.
std::vector<std::string>& recordedOrigins() {
  static std::vector<std::string> origins;
  return origins;
}

std::vector<std::string>& heavyRuns() {
  static std::vector<std::string> runs;
  return runs;
}

bool registerOnce() {
  static const bool done = [] {
    FunctionDef record;
    record.name = "TestScriptRecord";
    record.owner = "test";
    record.handler = [](Engine& engine, const CallArgs& a) {
      recorded().push_back(a.call);
      recordedOrigins().emplace_back(engine.functions().origin().name());
    };
    FunctionDef fail;
    fail.name = "TestScriptFail";
    fail.owner = "test";
    fail.handler = [](Engine&, const CallArgs&) { throw ApiError("it failed"); };
    FunctionDef block;
    block.name = "TestScriptBlockGui";
    block.owner = "test";
    block.handler = [](Engine&, const CallArgs& a) { QThread::msleep(std::stoul(a.value)); };
    // Takes what was readied for it, as an open does.
    FunctionDef heavy;
    heavy.name = "TestScriptHeavy";
    heavy.owner = "test";
    heavy.parameters = {"Value"};
    heavy.handler = [](Engine&, const CallArgs& a) {
      const std::shared_ptr<PreparedCall> readied = takePreparedCall("TestScriptHeavy", a.value);
      heavyRuns().push_back(readied ? std::any_cast<std::string>(readied->take())
                                    : a.value + " unread");
    };
    // Changes the show: takes away the input its Value names.
    FunctionDef takeAway;
    takeAway.name = "TestScriptTakeAway";
    takeAway.owner = "test";
    takeAway.parameters = {"Value"};
    takeAway.handler = [](Engine&, const CallArgs& a) { test::HeldCheckpoints::takeAway(a.value); };
    registerFunctions("General", {record, fail, block, heavy, takeAway});
    registerFunctions("Scripting", scripts::functionDefs());
    return true;
  }();
  return done;
}

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(registerOnce());
    Scripting::get().init(Engine::get().functions());
    recorded().clear();
    recordedOrigins().clear();
    Scripting::get().clearOutput();
  }
  void TearDown() override {
    Scripting::get().stopAll();
    EXPECT_TRUE(Scripting::get().waitUntilIdle(20000));
    Store::get().settings = AppSettings();
  }
  // Runs a script to its end.
  void run(const std::string& code) {
    Scripting::get().start("t", code);
    ASSERT_TRUE(Scripting::get().waitUntilIdle(20000));
    QCoreApplication::processEvents();
  }
  std::string output() { return Scripting::get().output().join("\n").toStdString(); }
};

TEST(ScriptSource, ChoosesTheLanguage) {
  const std::pair<const char*, Language> cases[] = {
      {"  // JS\nDim x", Language::JavaScript},
      {"var x = 1\nDim y", Language::VbStyle},
      {"x = Function(1)", Language::VbStyle},
      {"let x = 1", Language::JavaScript},
      {"Function=Cut", Language::LineMode},
      {"' note\nFunction=Cut\nSleep 500\n\nFunction=Fade&Duration=1000", Language::LineMode},
      {"Sleep 500\nSleep 10", Language::VbStyle},
      {"Function=Cut\nCut()", Language::VbStyle},
      {"x\n// js", Language::VbStyle},
  };
  for (const auto& [text, language] : cases)
    EXPECT_EQ(int(scripts::detectLanguage(text)), int(language)) << text;
}

TEST(ScriptSource, TranslatesQueryLines) {
  EXPECT_EQ(scripts::lineModeToJs("Function=Cut\n Sleep 500 \nFunction=Fade&Duration=1000"),
            "API.Function(\"Cut\", {});\nSleep(500);\nAPI.Function(\"Fade\", {\"Duration\": \"1000\"});");
  EXPECT_EQ(scripts::lineModeToJs("Function=A&Value=a+b%26c&Fn%20X=1&Mix&function=B&=x"),
            "API.Function(\"B\", {\"Value\": \"a b&c\", \"Fn X\": \"1\", \"Mix\": \"\"});");
  EXPECT_EQ(scripts::lineModeToJs("Function=SetText&Value=%C3%A9\"q"),
            "API.Function(\"SetText\", {\"Value\": \"\u00e9\\\"q\"});");
  EXPECT_EQ(scripts::prepareScript("await API.Function('Cut')"), "(function () {\nAPI.Function('Cut')\n})();");
}

TEST_F(Runner, ScriptsCallNamedFunctionsWithTheirParameters) {
  run("// js\nAPI.Function('TestScriptRecord');\n"
      "API.Function('TestScriptRecord', '2', '', 1000);\n"
      "API.Function('TestScriptRecord', {Input: 1, Value: 50.5, Mix: null});");
  ASSERT_EQ(recorded().size(), 3u) << output();
  EXPECT_EQ(recorded()[0].size(), 1u);
  EXPECT_EQ(recorded()[1].input(), "2");
  EXPECT_EQ(recorded()[1].get("Duration"), "1000");
  EXPECT_FALSE(recorded()[1].has("Value"));
  EXPECT_EQ(recorded()[2].input(), "1");
  EXPECT_EQ(recorded()[2].value(), "50.5");
  EXPECT_FALSE(recorded()[2].has("Mix"));
}

// A script a remote caller started calls as that caller: its heavy call
// waits on the script's thread for the caller's turn, and is readied off the
// GUI thread before it runs; the operator's script calls at once.
TEST_F(Runner, AScriptARemoteCallerStartedTakesItsTurnsReadiedFirst) {
  markHeavyCall("TestScriptHeavy");
  const std::thread::id gui = std::this_thread::get_id();
  setCallPreparer("TestScriptHeavy", [gui](const FunctionCall& call, CallOrigin) {
    return std::make_shared<PreparedCall>("TestScriptHeavy", call.value(), [gui, call] {
      return std::any(call.value() + (std::this_thread::get_id() != gui ? " read" : " read here"));
    });
  });
  const auto removePreparer = qScopeGuard([] { removeCallPreparer("TestScriptHeavy"); });
  heavyRuns().clear();
  std::shared_ptr<CallTurn> other = CallTurns::get().wait("controller B", nullptr, 1000);
  ASSERT_TRUE(other);
  {
    const TurnsOf callers("controller A");
    Scripting::get().start("t", "// js\nAPI.Function('TestScriptHeavy', '', 'a');");
  }
  EXPECT_TRUE(test::waitFor([] { return CallTurns::get().waiting() == 1; }));
  EXPECT_TRUE(heavyRuns().empty()) << "it waits while another caller's heavy call holds the turn";
  other.reset();
  ASSERT_TRUE(Scripting::get().waitUntilIdle(20000));
  QCoreApplication::processEvents();
  EXPECT_EQ(heavyRuns(), std::vector<std::string>{"a read"}) << output();
  EXPECT_FALSE(CallTurns::get().held());

  heavyRuns().clear();
  other = CallTurns::get().wait("controller B", nullptr, 1000);
  run("// js\nAPI.Function('TestScriptHeavy', '', 'b');");
  EXPECT_EQ(heavyRuns(), std::vector<std::string>{"b unread"}) << output();

  // Past the bound of its wait for the turn the call fails busy, and it
  // never runs once the turn comes.
  setTurnWaitMs(200);
  const auto bound = qScopeGuard([] { setTurnWaitMs(kTurnWaitMs); });
  heavyRuns().clear();
  {
    const TurnsOf callers("controller A");
    Scripting::get().start("t", "// js\nAPI.Function('TestScriptHeavy', '', 'c');");
  }
  ASSERT_TRUE(Scripting::get().waitUntilIdle(20000));
  QCoreApplication::processEvents();
  EXPECT_NE(output().find(std::string("API.Function TestScriptHeavy: ") + kTurnWaitBusy),
            std::string::npos)
      << output();
  other.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(heavyRuns().empty());
}

// A script a remote caller started waits on its own thread, as that
// caller's calls do, while the writer is behind with the operator's
// checkpoints: its change runs once the operator's state is kept, and past
// the wait bound it fails busy, changing nothing.
TEST_F(Runner, AScriptARemoteCallerStartedWaitsForTheOperatorsCheckpoint) {
  test::HeldCheckpoints checkpoints;
  const auto startAsCaller = [] {
    const TurnsOf callers("controller A");
    const RemoteEdits byTheCaller(CallOrigin::Tcp);
    Scripting::get().start("t", "// js\nAPI.Function('TestScriptTakeAway', '', 'OPIN-1');",
                           CallOrigin::Tcp);
  };
  checkpoints.leaveBehind("OPIN-0", "OPIN-1");
  startAsCaller();
  EXPECT_FALSE(test::waitFor([] { return !test::HeldCheckpoints::showHas("OPIN-1"); }, 200))
      << "the call waits until the operator's state is kept";
  checkpoints.letGo();
  ASSERT_TRUE(Scripting::get().waitUntilIdle(20000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(test::HeldCheckpoints::showHas("OPIN-1")) << output();
  EXPECT_TRUE(test::HeldCheckpoints::keptTitles().count("OPIN-1"));

  setDoorsWholeWait(std::chrono::milliseconds(200));
  checkpoints.leaveBehind("OPIN-2", "OPIN-1");
  startAsCaller();
  ASSERT_TRUE(Scripting::get().waitUntilIdle(20000));
  QCoreApplication::processEvents();
  EXPECT_NE(output().find(std::string("API.Function TestScriptTakeAway: ") + kCheckpointBusy),
            std::string::npos)
      << output();
  EXPECT_TRUE(test::HeldCheckpoints::showHas("OPIN-1"));
}

// An operator's script that a remote caller starts, once after each of the
// operator's acts: each of its calls is weighed as the caller's own, so
// once the caller's share of the way back's bound is full its heavy change
// (a file added to a 4,000-item list, about a MiB a version of the input)
// is refused in the script's log with the way back's words, and the list
// keeps only what the accepted calls added.
TEST_F(Runner, AnOperatorsScriptARemoteCallerStartsIsWeighedAsTheCallersCalls) {
  QTemporaryDir data;
  Paths::setDataDirOverride(data.path());
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  resetCheckpoints();
  keepOperatorsLatestStates(true);
  // A share of 4 MiB: about three of the changes.
  setCheckpointBytes(std::int64_t{32} << 20);
  setRemoteEditing([] { return Engine::get().functions().origin() == CallOrigin::Remote; });
  const ProductionState before = Store::get().production;
  const auto restore = qScopeGuard([&] {
    setRemoteEditing({});
    keepOperatorsLatestStates(false);
    waitForCheckpoints();
    setCheckpointBytes(kCheckpointBytes);
    resetCheckpoints();
    Paths::setDataDirOverride({});
    Store::get().production = before;
  });
  const std::string name(240, 'f');
  {
    ProductionState show;
    InputState cam;
    cam.key = "cam";
    cam.title = "Camera";
    show.inputs.push_back(cam);
    InputState list;
    list.key = "list";
    list.title = "Clips";
    list.type = "List";
    list.list = ListState();
    for (int i = 0; i < 4000; ++i)
      list.list->items.push_back(ListItem{"/media/" + name + std::to_string(i) + ".mp4", true, {}});
    show.inputs.push_back(std::move(list));
    Store::get().production = std::move(show);
    Store::get().renumber();
  }
  const auto items = [] { return Store::get().production.inputs.at(1).list->items.size(); };
  const std::string code =
      "// js\nAPI.Function('ListAdd', 'Clips', '/media/" + name + "more.mp4');";
  const std::string refused = "API.Function ListAdd: Unable to keep the operator's work";
  int accepted = 0;
  for (int round = 0; round < 24 && output().find(refused) == std::string::npos; ++round) {
    {
      const OperatorEdits byTheOperator;
      Engine::get().functions().execute(
          makeCall("SetInputName", "1", "OP-" + std::to_string(round)));
    }
    // The door writes the operator's work ahead of the caller's call.
    ASSERT_TRUE(test::waitFor([] { return !remoteChangeWaits(CallOrigin::Tcp); })) << round;
    const std::size_t itemsBefore = items();
    {
      const TurnsOf callers("10.0.0.9");
      const RemoteEdits byTheCaller(CallOrigin::Tcp);
      Scripting::get().start("more", code, CallOrigin::Local);
    }
    ASSERT_TRUE(Scripting::get().waitUntilIdle(20000));
    QCoreApplication::processEvents();
    if (items() > itemsBefore) ++accepted;
    waitForCheckpoints();
  }
  const std::string log = output();
  ASSERT_NE(log.find(refused), std::string::npos)
      << "the caller passed its share by " << accepted << " calls: " << log;
  EXPECT_NE(log.find("the remote caller 10.0.0.9"), std::string::npos) << log;
  EXPECT_GE(accepted, 2);
  EXPECT_EQ(items(), 4000u + static_cast<std::size_t>(accepted));
}

TEST_F(Runner, VbAndLineModeScriptsRun) {
  run("For i = 1 To 3\nAPI.Function(\"TestScriptRecord\", CStr(i \\ 2))\nNext\nConsole.WriteLine(\"{0} of {1}\", 1, 3)");
  ASSERT_EQ(recorded().size(), 3u) << output();
  EXPECT_EQ(recorded()[2].input(), "1");
  EXPECT_NE(output().find("] 1 of 3"), std::string::npos) << output();
  recorded().clear();
  run("Function=TestScriptRecord&Input=Title%201\nSleep 1\nFunction=TestScriptRecord");
  ASSERT_EQ(recorded().size(), 2u) << output();
  EXPECT_EQ(recorded()[0].input(), "Title 1");
}

TEST_F(Runner, ErrorsAreLoggedWithTheScriptsLineNumber) {
  run("// js\nthrow new Error('boom');");
  EXPECT_NE(output().find("Script \"t\" error: boom (line 2)"), std::string::npos) << output();
  Scripting::get().clearOutput();
  run("x = 1\nAPI.Function(\"TestScriptFail\")");
  EXPECT_NE(output().find("API.Function TestScriptFail: it failed (line 2)"), std::string::npos) << output();
  Scripting::get().clearOutput();
  run("If a Then\nx = (");
  EXPECT_NE(output().find("error:"), std::string::npos) << output();
  Scripting::get().clearOutput();
  run("// js\ntry { API.Function('TestScriptFail'); } catch (e) { console.log('caught', null); }");
  EXPECT_NE(output().find("] caught null"), std::string::npos) << output();
  EXPECT_EQ(output().find("error"), std::string::npos) << output();
}

TEST_F(Runner, AScriptThatCannotBeReadFailsWithOneLineNamingIt) {
  // Neither JavaScript nor VB: the quote starts a VB comment inside the call.
  run("x = 1\nAPI.Function('TestScriptRecord', {Input: 1})\nSleep(1)");
  EXPECT_TRUE(recorded().empty());
  ASSERT_EQ(Scripting::get().output().size(), 1) << output();
  EXPECT_TRUE(Scripting::get().output()[0].endsWith(
      "] Script \"t\" error: the line is neither JavaScript nor VB that can be read: "
      "API.Function('TestScriptRecord', {Input: 1}) (line 2)"))
      << output();
  EXPECT_EQ(scripts::scriptCheckLine("t", "x = 1\nAPI.Function('TestScriptRecord', {Input: 1})"),
            "Script \"t\" (VB.NET) error: the line is neither JavaScript nor VB that can be "
            "read: API.Function('TestScriptRecord', {Input: 1}) (line 2)");
  // An engine message over several lines is logged as one.
  Scripting::get().clearOutput();
  run("// js\nAPI.Function();");
  EXPECT_EQ(Scripting::get().output().size(), 1) << output();
  EXPECT_EQ(output().find('\n'), std::string::npos) << output();
  EXPECT_NE(output().find("(line 2)"), std::string::npos) << output();
}

TEST_F(Runner, StoppingASleepingScriptEndsItQuietly) {
  Scripting::get().start("sleeper", "Sleep(10000)");
  QThread::msleep(50);
  QElapsedTimer timer;
  timer.start();
  Scripting::get().stop("Sleeper");  // another name: nothing happens
  EXPECT_TRUE(Scripting::get().isRunning("sleeper"));
  Scripting::get().stop("sleeper");
  EXPECT_FALSE(Scripting::get().isRunning("sleeper"));
  ASSERT_TRUE(Scripting::get().waitUntilIdle(20000));
  EXPECT_LT(timer.elapsed(), 9000);  // well before the 10 s sleep ends
  QCoreApplication::processEvents();
  EXPECT_EQ(output(), "");
  // A busy loop without calls ends by the engine's interruption.
  Scripting::get().start("loop", "// js\nwhile (true) {}");
  QThread::msleep(50);
  Scripting::get().stop("loop");
  ASSERT_TRUE(Scripting::get().waitUntilIdle(20000));
  QCoreApplication::processEvents();
  EXPECT_EQ(output(), "");
}

TEST_F(Runner, RestartingANameKeepsTheNewRun) {
  Scripting::get().start("same", "Sleep(10000)");
  Scripting::get().start("same", "Sleep(10000)");
  // The first run's end must not take the second off the table.
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  EXPECT_EQ(Scripting::get().running(), std::vector<std::string>{"same"});
}

TEST_F(Runner, StopRacesTheRunsOwnEnd) {
  for (int i = 0; i < 1000; ++i) {
    Scripting::get().start("race", "// js\n1");
    if (i % 2) QThread::yieldCurrentThread();
    Scripting::get().stop("race");
    if (i % 50 == 0) QCoreApplication::processEvents();
  }
  ASSERT_TRUE(Scripting::get().waitUntilIdle(60000));
  EXPECT_TRUE(Scripting::get().running().empty());
}

TEST_F(Runner, TheLogKeepsAtMostFiveHundredLines) {
  for (int i = 1; i <= 501; ++i) Scripting::get().print(QString::number(i));
  const QStringList lines = Scripting::get().output();
  ASSERT_EQ(lines.size(), 401);
  EXPECT_TRUE(lines.front().endsWith("] 101"));
}

TEST_F(Runner, ScriptFunctions) {
  auto& fns = Engine::get().functions();
  Store::get().settings.scripts = {{"1", "Demo", "// js\nAPI.Function('TestScriptRecord', 'demo')", false, false},
                                   {"2", "Off", "API.Function(\"TestScriptRecord\")", false, true}};
  fns.execute(makeCall("scriptstart", "", "DEMO"));
  ASSERT_TRUE(Scripting::get().waitUntilIdle(20000));
  ASSERT_EQ(recorded().size(), 1u);
  const std::pair<std::string, std::string> failures[] = {
      {"nothing", "Script not found: nothing"},
      {"Demo\n", "Script not found: Demo\n"},
      {"off", "Script \"Off\" is disabled"}};
  for (const auto& [value, message] : failures) {
    std::string error;
    EXPECT_FALSE(fns.tryExecute(makeCall("ScriptStart", "", value), &error));
    EXPECT_EQ(error, message);
  }
  EXPECT_TRUE(Scripting::get().running().empty());
  // Stopping what does not run changes nothing and says so; a name no
  // script has is refused, as a missing macro's is.
  std::string missing;
  EXPECT_FALSE(fns.tryExecute(makeCall("ScriptStop", "", "NoSuchScript"), &missing));
  EXPECT_EQ(missing, "Script not found: NoSuchScript");
  EXPECT_FALSE(fns.tryExecute(makeCall("ScriptStop"), &missing));
  EXPECT_EQ(missing, "Value must be the script name");
  EXPECT_EQ(fns.execute(makeCall("ScriptStop", "", "Demo")),
            "Nothing changed: the script Demo is not running");
  EXPECT_TRUE(fns.nothingMatched());
  EXPECT_EQ(fns.execute(makeCall("ScriptStopAll")), "Nothing changed: no script is running");
  EXPECT_EQ(fns.execute(makeCall("ScriptStopDynamic")),
            "Nothing changed: the script Dynamic is not running");

  Store::get().settings.web.enhancedSecurity = true;
  std::string error;
  EXPECT_FALSE(fns.tryExecute(makeCall("ScriptStartDynamic", "", "API.Function(\"TestScriptRecord\")"),
                              &error, CallOrigin::Remote));
  EXPECT_EQ(error, "Function not available with enhanced security enabled");
  fns.execute(makeCall("ScriptStartDynamic", "", "Sleep(10000)"));
  EXPECT_EQ(Scripting::get().running(), std::vector<std::string>{"Dynamic"});
  fns.execute(makeCall("ScriptStopDynamic"));
  EXPECT_TRUE(Scripting::get().running().empty());
}

// A script's calls run as its author's, whoever starts it: a stored script a
// remote caller brought in stays remote when the operator starts it, the
// operator's stays local when a remote caller does, and the text of a
// dynamic script is its caller's.
TEST_F(Runner, AScriptsCallsRunAsItsAuthor) {
  auto& fns = Engine::get().functions();
  const std::string code = "// js\nAPI.Function('TestScriptRecord', 'x')";
  Script theirs{"1", "Theirs", code, false, false};
  theirs.origin = CallOrigin::Http;
  Store::get().settings.scripts = {theirs, {"2", "Mine", code, false, false}};
  // A remote caller starts a dynamic script only with enhanced security off.
  Store::get().settings.web.enhancedSecurity = false;
  struct Case {
    const char* function;
    const char* value;
    CallOrigin starter;
    const char* ran;
  };
  const Case cases[] = {
      {"ScriptStart", "Theirs", CallOrigin::Local, "http"},
      {"ScriptStart", "Theirs", CallOrigin::Tcp, "http"},
      {"ScriptStart", "Mine", CallOrigin::Local, "local"},
      {"ScriptStart", "Mine", CallOrigin::Tcp, "local"},
      {"ScriptStartDynamic", "API.Function(\"TestScriptRecord\")", CallOrigin::Tcp, "tcp"},
      {"ScriptStartDynamic", "API.Function(\"TestScriptRecord\")", CallOrigin::Local, "local"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.value + " by " + std::string(c.starter.name()));
    recordedOrigins().clear();
    fns.execute(makeCall(c.function, "", c.value), c.starter);
    ASSERT_TRUE(Scripting::get().waitUntilIdle(20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(recordedOrigins(), std::vector<std::string>{c.ran});
  }
}

// Last: it ends the runner's service for the process.
TEST_F(Runner, ZQuittingEndsARunWaitingForTheGuiThread) {
  Scripting::get().start("blocked", "API.Function(\"TestScriptRecord\")\nSleep(10000)");
  // The GUI thread is busy, so the run's call waits in its hand-over.
  QThread::msleep(300);
  QElapsedTimer timer;
  timer.start();
  Scripting::get().quit();
  EXPECT_LT(timer.elapsed(), 9000);  // well before the 10 s sleep ends
  EXPECT_TRUE(Scripting::get().running().empty());
  QCoreApplication::processEvents();
  EXPECT_TRUE(recorded().empty());
}

}  // namespace
}  // namespace brv
