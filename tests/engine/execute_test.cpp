// Running named functions: canonical names, the order in which built-ins and
// handler hooks are asked, observers, failures and nesting.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "engine/catalog/catalog_restore_point.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine_test_support.h"
#include "state/api_error.h"

namespace brv {
namespace {

using test::addInput;

// Cheap functions of the test.
std::vector<std::string>& builtinLog() {
  // One log for the whole process, reached through a function so that the registered handlers need
  // no captured reference to a fixture. It outlives each test, so SetUp empties it.
  static std::vector<std::string> log;
  return log;
}

// Builds a definition that carries both a handler and an owner, since the catalog's rule is that a
// name has an owner exactly when it has a handler.
FunctionDef testFunction(const std::string& name, FunctionHandler handler) {
  FunctionDef def;
  def.name = name;
  def.owner = "test";
  def.handler = std::move(handler);
  return def;
}

// Registers the test's functions; each test's fixture puts the catalog
// back afterwards.
bool registerTestFunctions() {
  // The lambda runs on every call, not once per process: the fixture takes these names out of the
  // catalog after each test, so the next SetUp has to register them again.
  const bool done = [] {
    std::vector<FunctionDef> defs{
        testFunction("TestEngineLate",
                     [](Engine&, const CallArgs& a) { builtinLog().push_back("late:" + a.name); }),
        // A module's name with a handler runs it; a name of the same module's
        // family without one goes to the call hooks and then answers "not
        // available".
        testFunction("ScriptTestEarly",
                     [](Engine&, const CallArgs&) { builtinLog().push_back("early"); }),
        testFunction("TestEngineRequireInput", [](Engine& e, const CallArgs& a) {
          builtinLog().push_back(e.functions().requireInput(a).key);
        })};
    // Makes twelve names, TestEngineSlot1, TestEngineSlot1On, TestEngineSlot1Off and so on up to
    // slot 4. Each handler holds its own slot and suffix.
    for (const char* slot : {"1", "2", "3", "4"})
      for (const char* suffix : {"", "On", "Off"})
        defs.push_back(testFunction(std::string("TestEngineSlot") + slot + suffix,
                                    [slot = std::string(slot), suffix = std::string(suffix)](
                                        Engine&, const CallArgs&) {
                                      // A name without a suffix still logs the last colon:
                                      // TestEngineSlot3Off gives "slot:3:Off", TestEngineSlot2
                                      // gives "slot:2:".
                                      builtinLog().push_back("slot:" + slot + ":" + suffix);
                                    }));
    FunctionDef localOnly = testFunction(
        "TestEngineLocalOnly", [](Engine&, const CallArgs&) { builtinLog().push_back("local"); });
    localOnly.localOnly = true;
    defs.push_back(localOnly);
    // An item the operator authored: it runs the local-only name as its own call.
    defs.push_back(testFunction("TestEngineItem", [](Engine& e, const CallArgs&) {
      // The nested call passes no origin, so it does not inherit that of the caller who triggered
      // the item. This is what lets a remote trigger reach a local-only name.
      e.functions().execute(makeCall("TestEngineLocalOnly"));
    }));
    // Has neither handler nor owner, so a call to it falls through to the call hooks.
    FunctionDef late;
    late.name = "ScriptTestLate";
    defs.push_back(late);
    registerFunctions("General", defs);
    return true;
  }();
  return done;
}

// Gives each test its own engine, an empty production and the test functions. The store, the
// catalog and the log are shared by the process, so each of them is reset or restored here, while
// hooks and observers belong to the engine and end with it.
class EngineExecute : public ::testing::Test {
 protected:
  // Must stay declared before the engine: members are built in order and destroyed in reverse, so
  // the catalog is recorded before the engine attaches its handlers and put back after the engine
  // is gone.
  FunctionCatalogRestorePoint restoreCatalog;  // the catalog as it was before this test

  void SetUp() override {
    // The engine member already exists at this point, so these names also show that an engine runs
    // functions registered after it was made.
    ASSERT_TRUE(registerTestFunctions());
    test::resetProduction();
    builtinLog().clear();
  }

  // Runs the call and returns the failure's text, or a fixed phrase when nothing was thrown, so a
  // test can compare the outcome as one string. It catches ApiError alone; an exception of another
  // type leaves the helper and fails the test.
  std::string failure(const FunctionCall& call) {
    try {
      engine.functions().execute(call);
    } catch (const ApiError& e) {
      return e.what();
    }
    return "(no failure)";
  }

  // Hooks and observers added by the tests capture locals of the test body by reference, and the
  // engine outlives that body. Do not execute functions from a TearDown.
  Engine engine;
};

// Cut exchanges the two places: "a" moves from preview to active and "b" from active to preview,
// which proves that "cUT" ran the real function.
TEST_F(EngineExecute, NamesInAnyLetterCaseRunTheCanonicalFunction) {
  addInput("a", "Camera A");
  addInput("b", "Camera B");
  Store::get().production.preview = "a";
  Store::get().production.active = "b";

  engine.functions().execute(makeCall("cUT"));

  EXPECT_EQ(Store::get().production.active, "a");
  EXPECT_EQ(Store::get().production.preview, "b");
}

TEST_F(EngineExecute, UnknownNamesFailWithTheNameAsReceived) {
  EXPECT_EQ(failure(makeCall("NoSuchThing")), "Function not found: NoSuchThing");
  EXPECT_EQ(failure(makeCall("noSUCHthing")), "Function not found: noSUCHthing");
  // An empty call has an empty name, so the message ends right after the colon and space.
  EXPECT_EQ(failure(FunctionCall()), "Function not found: ");
  // The depth must return to zero after failures too, or failed calls would use up the nesting
  // limit.
  EXPECT_EQ(engine.functions().depth(), 0);
}

// The name is in no catalog entry, yet the hooks are still offered it. The first declines, the
// second accepts, and the third must not appear in the list although it would accept too.
TEST_F(EngineExecute, HandlersAreOfferedTheCallInOrderUntilOneAccepts) {
  addInput("key-2", "Camera");
  std::vector<std::string> asked;
  FunctionCall seen;
  engine.functions().addCallHook([&](const std::string& name, const FunctionCall&) {
    asked.push_back("first:" + name);
    return false;
  });
  engine.functions().addCallHook([&](const std::string& name, const FunctionCall& call) {
    asked.push_back("second:" + name);
    seen = call;
    return true;
  });
  engine.functions().addCallHook([&](const std::string& name, const FunctionCall&) {
    asked.push_back("third:" + name);
    return true;
  });

  // "Camera" is the input's title; the engine resolves it before asking the hooks, so they receive
  // "key-2".
  engine.functions().execute(makeCall("TestEngineHooked", "Camera", "v"));

  EXPECT_EQ(asked, (std::vector<std::string>{"first:TestEngineHooked", "second:TestEngineHooked"}));
  // Handlers see the input's key in place of the reference.
  EXPECT_EQ(seen.function(), "TestEngineHooked");
  EXPECT_EQ(seen.input(), "key-2");
  EXPECT_EQ(seen.value(), "v");
}

// The catalog's spelling has to arrive in both places a hook can read it, the name argument and
// the call itself.
TEST_F(EngineExecute, HandlersSeeTheCanonicalName) {
  std::string seenName, seenFunction;
  engine.functions().addCallHook([&](const std::string& name, const FunctionCall& call) {
    seenName = name;
    seenFunction = call.function();
    return true;
  });
  engine.functions().execute(makeCall("startrecording"));
  EXPECT_EQ(seenName, "StartRecording");
  EXPECT_EQ(seenFunction, "StartRecording");
}

// The hook would accept anything, so a count of zero shows that a name with a handler does not get
// as far as the hooks.
TEST_F(EngineExecute, BuiltinsAreTriedBeforeTheFallbackHandlers) {
  int handlerCalls = 0;
  engine.functions().addCallHook([&](const std::string&, const FunctionCall&) {
    ++handlerCalls;
    return true;
  });
  engine.functions().execute(makeCall("TestEngineLate"));
  engine.functions().execute(makeCall("TestEngineSlot3Off"));
  engine.functions().execute(makeCall("TestEngineSlot2"));
  EXPECT_EQ(builtinLog(),
            (std::vector<std::string>{"late:TestEngineLate", "slot:3:Off", "slot:2:"}));
  EXPECT_EQ(handlerCalls, 0);
}

// Three routes: StartRecording has no handler and the hook accepts it; ScriptTestEarly has one and
// runs without the hook being asked; ScriptTestLate has none, the hook declines, and the call
// fails.
TEST_F(EngineExecute, ModuleNamesReachTheHandlersBeforeAnyBuiltin) {
  std::vector<std::string> asked;
  engine.functions().addCallHook([&](const std::string& name, const FunctionCall&) {
    asked.push_back(name);
    return name == "StartRecording";
  });

  engine.functions().execute(makeCall("StartRecording"));
  engine.functions().execute(makeCall("ScriptTestEarly"));
  EXPECT_EQ(failure(makeCall("ScriptTestLate")), "Function not available: ScriptTestLate");

  EXPECT_EQ(asked, (std::vector<std::string>{"StartRecording", "ScriptTestLate"}));
  EXPECT_EQ(builtinLog(), (std::vector<std::string>{"early"}));
}

// Covers the engine's own answer once the hooks have declined. Some names fail with a message that
// says what is lacking, while those with a null message return quietly.
TEST_F(EngineExecute, ModuleNamesThatNoHandlerTakes) {
  struct Case {
    const char* name;
    const char* message;  // nullptr: succeeds
  };
  const Case cases[] = {
      {"StartRecording", "Function not available: StartRecording"},
      {"ZoomJoinMeeting", "Zoom Plugin for Brivane is not installed"},
      {"NDICommand", "NDICommand needs an NDI input (Input parameter or the Preview input)"},
      {"OMTCommand", "OMTCommand needs an OMT input (Input parameter or the Preview input)"},
      {"BrowserNavigate", "BrowserNavigate needs a Web Browser input"},
      {"SendKeys", nullptr},
      {"VideoDelayStart", nullptr},
      {"SaveVideoDelay", nullptr},
  };
  engine.functions().addCallHook([](const std::string&, const FunctionCall&) { return false; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.message)
      EXPECT_EQ(failure(makeCall(c.name)), c.message);
    else
      EXPECT_NO_THROW(engine.functions().execute(makeCall(c.name)));
  }
}

// Four calls are made here, one of them nested, and two are observed: the nested TestEngineLate
// and the failed NoSuchThing are left out.
TEST_F(EngineExecute, ObserversSeeTopLevelCallsOnlyWithTheCanonicalName) {
  std::vector<FunctionCall> observed;
  engine.functions().addObserver([&](const FunctionCall& call) { observed.push_back(call); });
  engine.functions().addCallHook([&](const std::string& name, const FunctionCall&) {
    if (name != "TestEngineOuter") return false;
    engine.functions().execute(makeCall("TestEngineLate"));
    return true;
  });

  engine.functions().execute(makeCall("TestEngineOuter", "", "7"));
  engine.functions().execute(makeCall("TestEngineLate"));
  EXPECT_THROW(engine.functions().execute(makeCall("NoSuchThing")), ApiError);

  // ASSERT rather than EXPECT, because the lines below index into the list and would read past its
  // end if it were shorter.
  ASSERT_EQ(observed.size(), 2u);
  EXPECT_EQ(observed[0].function(), "TestEngineOuter");
  EXPECT_EQ(observed[0].value(), "7");
  EXPECT_EQ(observed[1].function(), "TestEngineLate");
  EXPECT_EQ(engine.functions().depth(), 0);

  // Observers get the catalog's spelling of the name.
  observed.clear();
  engine.functions().execute(makeCall("sendkeys"));
  engine.functions().execute(makeCall("cUT"));
  ASSERT_EQ(observed.size(), 2u);
  EXPECT_EQ(observed[0].function(), "SendKeys");
  EXPECT_EQ(observed[1].function(), "Cut");
}

TEST_F(EngineExecute, AFailingObserverDoesNotFailTheCall) {
  test::WarningCapture log;
  int later = 0;
  engine.functions().addObserver(
      [](const FunctionCall&) { throw std::runtime_error("observer broke"); });
  // An observer holding no function must not break the call either, nor keep the observer added
  // after it from being told.
  engine.functions().addObserver(FunctionEngine::Observer());
  engine.functions().addObserver([&](const FunctionCall&) { ++later; });

  EXPECT_NO_THROW(engine.functions().execute(makeCall("SendKeys")));
  EXPECT_TRUE(engine.functions().tryExecute(makeCall("SendKeys")));

  EXPECT_EQ(later, 2);
  // Two calls give at least one warning each from the throwing observer. A lower bound leaves open
  // whether the empty observer logs as well.
  ASSERT_GE(log.warnings().size(), 2);
  EXPECT_TRUE(log.warnings()[0].contains("observer broke")) << log.warnings()[0].toStdString();
  EXPECT_TRUE(log.warnings()[0].contains("SendKeys"));
}

// The error pointer is optional: the second call leaves it out and its failure is still logged.
// The list is compared whole, so each failure logs exactly one warning, with the name as the
// caller wrote it.
TEST_F(EngineExecute, TryExecuteLogsAWarningNamingTheFunction) {
  test::WarningCapture log;
  std::string error;

  EXPECT_FALSE(engine.functions().tryExecute(makeCall("noSuchThing"), &error));
  EXPECT_FALSE(engine.functions().tryExecute(makeCall("TestEngineRequireInput")));

  EXPECT_EQ(error, "Function not found: noSuchThing");
  EXPECT_EQ(log.warnings(),
            QStringList({"function \"noSuchThing\" failed: Function not found: noSuchThing",
                         "function \"TestEngineRequireInput\" failed: Input not found"}));
  EXPECT_TRUE(engine.functions().tryExecute(makeCall("SendKeys")));
}

TEST_F(EngineExecute, TryExecuteCatchesEveryException) {
  test::WarningCapture log;
  // An int is not a std::exception, so a handler for that type alone would let it through. The
  // return type is spelled out because a body without a return statement would be deduced as void.
  engine.functions().addCallHook([](const std::string&, const FunctionCall&) -> bool { throw 42; });
  std::string error;
  EXPECT_FALSE(engine.functions().tryExecute(makeCall("Anything"), &error));
  EXPECT_EQ(engine.functions().depth(), 0);
  EXPECT_EQ(log.warnings().size(), 1);
}

// What a library says of its own fault inside a function goes to the log,
// never to the caller; a failure the program words itself is answered as
// it stands.
TEST_F(EngineExecute, ALibraryFaultInsideAFunctionIsAnsweredInWords) {
  test::WarningCapture log;
  engine.functions().addCallHook([](const std::string& name, const FunctionCall& call) -> bool {
    // "file" has four characters, so position 5 lies past the end and substr throws
    // std::out_of_range. Position 4 would just give an empty string.
    if (name == "TestPastTheEnd") (void)call.value().substr(5);
    if (name == "TestBadDocument") {
      // A lone "{" is an unfinished document, so parse throws; the variable exists only to take
      // the result.
      [[maybe_unused]] const auto document = nlohmann::json::parse(call.value());
    }
    if (name == "TestWordedFailure") throw std::runtime_error("Unable to open " + call.value());
    return false;
  });
  // Catches std::exception rather than ApiError, unlike failure(), so the text is compared
  // whatever type the failure arrives as.
  const auto answer = [&](const char* function, const char* value) {
    try {
      engine.functions().execute(makeCall(function, "", value));
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("(no failure)");
  };
  EXPECT_EQ(answer("TestPastTheEnd", "file"),
            "TestPastTheEnd failed: it could not do what was asked (the log says why)");
  EXPECT_EQ(answer("TestBadDocument", "{"),
            "TestBadDocument failed: it could not do what was asked (the log says why)");
  EXPECT_EQ(answer("TestWordedFailure", "show.brvp"), "Unable to open show.brvp");
  EXPECT_EQ(engine.functions().depth(), 0);
  const QString logged = log.warnings().join("\n");
  // This is how libstdc++ words the exception; another standard library may word it differently.
  EXPECT_TRUE(logged.contains("basic_string::substr")) << logged.toStdString();
  EXPECT_TRUE(logged.contains("json.exception.parse_error")) << logged.toStdString();

  // tryExecute, which the surfaces use, reports the same words.
  std::string error;
  EXPECT_FALSE(engine.functions().tryExecute(makeCall("TestPastTheEnd", "", "file"), &error));
  EXPECT_EQ(error, "TestPastTheEnd failed: it could not do what was asked (the log says why)");
}

// With "b" in preview, an empty Input gives "b" and a title gives its own input. A reference that
// matches nothing fails instead of falling back, so a mistyped name cannot act on the preview.
TEST_F(EngineExecute, RequireInputFallsBackToPreviewOnlyForAnEmptyInput) {
  addInput("a", "Camera A");
  addInput("b", "Camera B");
  Store::get().production.preview = "b";

  engine.functions().execute(makeCall("TestEngineRequireInput"));
  engine.functions().execute(makeCall("TestEngineRequireInput", "Camera A"));
  EXPECT_EQ(builtinLog(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(failure(makeCall("TestEngineRequireInput", "Nothing")), "Input not found");

  // With no preview set, an empty Input has nothing to fall back to and fails in the same words.
  Store::get().production.preview.reset();
  EXPECT_EQ(failure(makeCall("TestEngineRequireInput")), "Input not found");
}

// The hook calls itself through the engine without end. It is entered exactly kMaxCallDepth times,
// because the next call is refused before any hook is asked; the error then unwinds through all
// the levels and the depth returns to zero.
TEST_F(EngineExecute, NestingIsBounded) {
  int calls = 0;
  engine.functions().addCallHook([&](const std::string& name, const FunctionCall& call) {
    if (name != "TestEngineRecurse") return false;
    ++calls;
    engine.functions().execute(call);
    return true;
  });

  EXPECT_THROW(engine.functions().execute(makeCall("TestEngineRecurse")), ApiError);
  EXPECT_EQ(calls, FunctionEngine::kMaxCallDepth);
  EXPECT_EQ(engine.functions().depth(), 0);
}

// A remote caller gets the same answer as for a name that does not exist, and the hook is not
// reached. Without an origin the same call runs.
TEST_F(EngineExecute, RemoteCallersCannotRunHiddenFunctions) {
  int runs = 0;
  engine.functions().addCallHook([&](const std::string& name, const FunctionCall&) {
    if (name != "__TestDiagnostics") return false;
    ++runs;
    return true;
  });

  std::string error;
  EXPECT_FALSE(engine.functions().tryExecute(makeCall("__TestDiagnostics"), &error, CallOrigin::Remote));
  EXPECT_EQ(error, "Function not found: __TestDiagnostics");
  EXPECT_EQ(runs, 0);

  EXPECT_TRUE(engine.functions().tryExecute(makeCall("__TestDiagnostics")));
  EXPECT_EQ(runs, 1);
  // Two leading underscores mark a name as hidden; one is not enough.
  EXPECT_TRUE(FunctionEngine::isHiddenFunction("__PluginShow"));
  EXPECT_FALSE(FunctionEngine::isHiddenFunction("_Cut"));
}

// Refusal needs three things at once: a local-only name, a remote origin and enhanced security.
// The rows change these one at a time, and one repeats the refusal in another letter case, which
// must make no difference.
TEST_F(EngineExecute, LocalOnlyNamesRefuseRemoteCallersUnderEnhancedSecurity) {
  const std::string refused = "Function not available with enhanced security enabled";
  struct Case {
    const char* function;
    CallOrigin origin;
    bool enhanced;
    const char* error;  // empty: it runs
  } cases[] = {
      {"TestEngineLocalOnly", CallOrigin::Remote, true, refused.c_str()},
      {"testenginelocalONLY", CallOrigin::Remote, true, refused.c_str()},
      {"TestEngineLocalOnly", CallOrigin::Remote, false, ""},
      {"TestEngineLocalOnly", CallOrigin::Local, true, ""},
      {"TestEngineLocalOnly", CallOrigin::Local, false, ""},
      // A remote caller triggering an item the operator authored.
      {"TestEngineItem", CallOrigin::Remote, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + (c.origin == CallOrigin::Remote ? " remote" : " local") +
                 (c.enhanced ? " enhanced" : ""));
    // Set while the engine is running, so the setting has to be read at the time of the call. The
    // next SetUp restores the defaults.
    Store::get().settings.web.enhancedSecurity = c.enhanced;
    builtinLog().clear();
    std::string error;
    const bool ran = engine.functions().tryExecute(makeCall(c.function), &error, c.origin);
    // The expected result follows from the text: an empty error means the function ran, and the
    // string, new for each row, must then still be empty.
    EXPECT_EQ(ran, std::string(c.error).empty());
    EXPECT_EQ(error, c.error);
    // Checks the effect as well as the answer: a refused call must leave the log empty, and the
    // item's row logs "local" through its nested call.
    EXPECT_EQ(builtinLog(), ran ? std::vector<std::string>{"local"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace brv
