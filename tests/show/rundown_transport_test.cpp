// The rundown's transport and segment actions, through the show-control
// functions where a caller would use them.
#include <algorithm>
#include <functional>

#include "app/registries/running_parts.h"
#include "app/registries/show_replace_notes.h"
#include "show_fixture.h"

namespace brv::show {
namespace {

using test::ShowTest;

TEST_F(ShowTest, ASegmentTakesItsInputWithItsTransition) {
  Segment fade = seg("Fade", 60, "3");
  fade.transition = "Fade";
  fade.transitionDuration = 750.6;
  Segment t2 = seg("T2", 60, "Green");
  t2.transition = "Transition2";
  Segment cut = seg("Cut", 60, keyOf(1));
  cut.transition = "";
  segments({fade, t2, cut});

  rundown().next();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function(), "Fade");
  EXPECT_EQ(calls[0].input(), keyOf(3));
  EXPECT_EQ(calls[0].get("Duration"), "750");
  calls.clear();
  rundown().next();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function(), "Transition2");
  EXPECT_FALSE(calls[0].has("Duration"));
  calls.clear();
  engine->switcher().dropTransitions();
  Store::get().production.active = keyOf(1);  // already on program
  rundown().next();
  EXPECT_EQ(callNames(), "");
  EXPECT_TRUE(rundown().error.isEmpty());
}

TEST_F(ShowTest, OverlaysStepsAndDelayedSteps) {
  Segment a = seg("A", 60);
  a.overlay = 2;
  a.overlayInput = "Red";
  a.steps = {{"PreviewInput", "Blue", "", 0}, {"PreviewInput", "Green", "", 5000}};
  Segment b = seg("B", 60);
  b.overlay = 2;
  b.overlayInput = "Green";
  Segment c = seg("C", 60, "nothing");
  segments({a, b, c});

  rundown().next();
  EXPECT_EQ(callNames(), "OverlayInput2In PreviewInput");
  advance(2000);
  calls.clear();
  rundown().next();  // same channel: no out call; the delayed step is dropped
  EXPECT_EQ(callNames(), "OverlayInput2In");
  advance(5000);
  rundown().tick();
  EXPECT_EQ(callNames(), "OverlayInput2In");
  EXPECT_EQ(*Store::get().production.preview, keyOf(3));
  calls.clear();
  rundown().next();  // leaving B takes channel 2 out; C's input is missing
  EXPECT_EQ(callNames(), "OverlayInput2Out");
  EXPECT_EQ(rundown().error, "Input not found: nothing");

  // A delayed step runs once due, on the engine's clock.
  rundown().select(0);
  calls.clear();
  advance(4999);
  rundown().tick();
  EXPECT_EQ(callNames(), "");
  advance(1);
  rundown().tick();
  EXPECT_EQ(callNames(), "PreviewInput");
  EXPECT_EQ(*Store::get().production.preview, keyOf(2));
}

TEST_F(ShowTest, AutoAdvanceHoldAndTheStatesOfTheShow) {
  Segment a = seg("Intro", 10);
  a.autoAdvance = true;
  segments({a, seg("Interview", 60), seg("2", 60)});
  EXPECT_EQ(failure("RundownPrevious"), "");
  EXPECT_FALSE(rundown().started);
  run("rundownstart");
  EXPECT_EQ(rundown().currentIndex(), 0);
  rundown().stop();
  advance(20000);
  rundown().tick();  // held: stays
  EXPECT_EQ(rundown().currentIndex(), 0);
  rundown().start();
  advance(9999);
  rundown().tick();
  EXPECT_EQ(rundown().currentIndex(), 0);
  advance(1);
  rundown().tick();
  EXPECT_EQ(rundown().currentIndex(), 1);

  run("RundownSelect", " intro ");
  EXPECT_EQ(rundown().currentIndex(), 0);
  run("RundownSelect", "inter");
  EXPECT_EQ(rundown().currentIndex(), 1);
  run("RundownSelect", "2");  // a number before a name
  EXPECT_EQ(rundown().currentIndex(), 1);
  EXPECT_EQ(failure("RundownSelect", "0"), "Segment not found: 0");
  EXPECT_EQ(failure("RundownSelect", "nope "), "Segment not found: nope ");
  EXPECT_EQ(failure("RundownSelect", " "), "Value = segment number or name");
  run("RundownNext");
  run("RundownNext");
  EXPECT_TRUE(rundown().finished);
  run("RundownNext");  // nothing after the finish
  EXPECT_TRUE(rundown().finished);
  run("RundownPrevious");
  EXPECT_EQ(rundown().currentIndex(), 2);
  run("RundownReset");
  EXPECT_FALSE(rundown().started);
  segments({});
  EXPECT_EQ(failure("RundownStart"), "The rundown is empty");
  EXPECT_EQ(failure("RundownFoo"), "Function not found: RundownFoo");
}

// The tick follows the current segment through edits of the list around
// it, and walks the list only when the data changed under it; the planned
// total follows the edits too.
TEST_F(ShowTest, TheTickFollowsTheCurrentSegmentThroughEdits) {
  // Held, the tick looks for no segment however often it runs.
  std::vector<Segment> list;
  for (int i = 0; i < 200; ++i) list.push_back(seg("S" + std::to_string(i), 10));
  for (Segment& s : list) s.autoAdvance = true;
  segments(list);
  std::uint64_t searches = rundown().currentSearches();
  for (int i = 0; i < 20; ++i) rundown().tick();
  EXPECT_EQ(rundown().currentSearches(), searches);
  EXPECT_FALSE(rundown().started);

  run("RundownSelect", "100");  // on air and running at the 100th
  ASSERT_TRUE(rundown().running);
  const std::string onAir = rundown().currentId;
  ASSERT_EQ(rundown().currentIndex(), 99);
  searches = rundown().currentSearches();
  advance(5000);
  for (int i = 0; i < 20; ++i) rundown().tick();
  EXPECT_EQ(rundown().currentSearches(), searches);  // same data: no walk
  EXPECT_EQ(rundown().currentIndex(), 99);

  struct Case {
    const char* what;
    std::function<void()> change;
    int index;  // of the segment on air after the change, -1 for none
  };
  const std::vector<Case> cases = {
      {"two rows inserted before it",
       [&] {
         rundown().splice(0, 0, {seg("New 1", 10), seg("New 2", 10)});
       },
       101},
      {"one row before it removed",
       [&] { rundown().removeSegments(rundown().data.segments[0].id); }, 100},
      {"the list replaced, it moved to the front",
       [&] {
         rundown().edit([&](RundownData& d) {
           const auto at = std::find_if(d.segments.begin(), d.segments.end(),
                                        [&](const Segment& s) { return s.id == onAir; });
           std::rotate(d.segments.begin(), at, at + 1);
         });
       },
       0},
      {"its duration edited",
       [&] { rundown().editSegments(onAir, [](Segment& s) { s.duration = 20; }); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    rundown().tick();
    EXPECT_EQ(rundown().currentIndex(), c.index);
    EXPECT_EQ(rundown().currentId, onAir);
    double total = 0;
    for (const Segment& s : rundown().data.segments) total += s.duration * 1000.0;
    EXPECT_EQ(rundown().plannedTotal(), total);
  }

  // At its (edited) end it advances to the row after it where it now lies.
  const std::string after = rundown().data.segments[1].id;
  advance(14999);
  rundown().tick();
  EXPECT_EQ(rundown().currentId, onAir);
  advance(1);
  rundown().tick();
  EXPECT_EQ(rundown().currentId, after);
  EXPECT_EQ(rundown().currentIndex(), 1);

  // The segment on air removed: none is current and the tick moves nothing.
  rundown().removeSegments(after);
  EXPECT_EQ(rundown().currentIndex(), -1);
  advance(60000);
  rundown().tick();
  EXPECT_EQ(rundown().currentIndex(), -1);
  EXPECT_TRUE(rundown().currentId.empty());
}

TEST_F(ShowTest, AddTimeReadsSecondsAndRefusesTheRest) {
  segments({seg("A", 300)});
  run("RundownNext");
  const struct {
    const char* value;
    double extra;
  } good[] = {{"30", 30000}, {"-30", 0}, {"1,5", 1500}, {" 2.5 ", 4000}};
  for (const auto& g : good) {
    run("RundownAddTime", g.value);
    EXPECT_EQ(rundown().extraMs, g.extra) << g.value;
  }
  for (const char* bad : {"abc", "", "nan", "1e309", "inf"})
    EXPECT_EQ(failure("RundownAddTime", bad), "Value = seconds (e.g. 30 or -30)") << bad;
  EXPECT_EQ(rundown().extraMs, 4000);
}

// Holding a show that does not run, or resetting one that holds nothing,
// changes nothing and says so; on a live show both act.
TEST_F(ShowTest, StopAndResetSayWhenTheyFindNothingToDo) {
  segments({seg("A", 300), seg("B", 300)});
  const std::string stopped = "Nothing changed: the rundown is not running";
  const std::string clear = "Nothing changed: the rundown has nothing on air and no actual times";
  const struct {
    const char* before;  // what is run first
    const char* fn;
    const char* answer;
  } rows[] = {{"", "RundownStop", stopped.c_str()}, {"", "RundownReset", clear.c_str()},
              {"RundownStart", "RundownStop", ""},  {"RundownStop", "RundownStop", stopped.c_str()},
              {"RundownStart", "RundownReset", ""}, {"RundownReset", "RundownReset", clear.c_str()},
              {"RundownNext", "RundownReset", ""}};
  for (const auto& r : rows) {
    if (*r.before) run(r.before);
    EXPECT_EQ(run(r.fn), r.answer) << r.before << " " << r.fn;
  }
  EXPECT_FALSE(rundown().started);
}

TEST_F(ShowTest, TheShowControlFunctionsAreListed) {
  EXPECT_EQ(functionsInCategory("Show Control").size(), 15u);
}

// The question asked before another show is put in place says what it does
// to the rundown: a running one stops, one on hold is reset, and one not
// started or finished is named when its segments go or give way to the
// incoming show's; a show not read yet (an open before its file is chosen)
// brings a rundown of its own all the same.
TEST_F(ShowTest, ReplacingTheShowSaysWhatItDoesToTheRundown) {
  segments({seg("Intro", 10), seg("Interview", 60), seg("Close", 60)});
  const ProductionState none;
  ProductionState another;
  another.ext =
      nlohmann::json{{"rundown", {{"segments", nlohmann::json::array({{{"name", "Other"}}})}}}};
  const ProductionState same = Store::get().production;
  EXPECT_EQ(ShowReplaceNotes::now(nullptr, "the preset's"),
            QStringList{"The loaded rundown (3 segments, not started) gives way to the preset's."});
  EXPECT_TRUE(ShowReplaceNotes::now(&same).isEmpty());
  EXPECT_EQ(ShowReplaceNotes::now(&none),
            QStringList{"The loaded rundown (3 segments, not started) is replaced by none: its 3 "
                        "segments go."});
  EXPECT_EQ(ShowReplaceNotes::now(&another),
            QStringList{"The loaded rundown (3 segments, not started) is replaced by this "
                        "version's (1 segment)."});
  run("RundownStart");
  run("RundownNext");
  EXPECT_EQ(ShowReplaceNotes::now(&same),
            QStringList{"The running rundown stops (2/3 Interview)."});
  // What an abnormal end now would leave off names it.
  EXPECT_EQ(RunningParts::now(), QStringList{"the running rundown (2/3 Interview)"});
  EXPECT_EQ(
      ShowReplaceNotes::now(nullptr, "the preset's"),
      QStringList{"The running rundown (2/3 Interview) stops and gives way to the preset's."});
  // A show without a rundown in its place: the rundown goes too.
  EXPECT_EQ(ShowReplaceNotes::now(&none),
            QStringList{"The running rundown (2/3 Interview) stops and is replaced by none: its 3 "
                        "segments go."});
  EXPECT_EQ(ShowReplaceNotes::now(&another),
            QStringList{"The running rundown (2/3 Interview) stops and is replaced by this "
                        "version's (1 segment)."});
  rundown().stop();
  EXPECT_TRUE(RunningParts::now().isEmpty());
  EXPECT_EQ(ShowReplaceNotes::now(&same),
            QStringList{"The rundown held at 2/3 Interview is reset."});
  EXPECT_EQ(ShowReplaceNotes::now(),
            QStringList{"The rundown held at 2/3 Interview gives way to this version's."});
  EXPECT_EQ(
      ShowReplaceNotes::now(&none),
      QStringList{"The rundown held at 2/3 Interview is replaced by none: its 3 segments go."});
  run("RundownNext");
  run("RundownNext");
  ASSERT_TRUE(rundown().finished);
  EXPECT_EQ(ShowReplaceNotes::now(),
            QStringList{"The finished rundown (3 segments) gives way to this version's."});
  EXPECT_TRUE(ShowReplaceNotes::now(&same).isEmpty());
  EXPECT_EQ(
      ShowReplaceNotes::now(&none),
      QStringList{"The finished rundown (3 segments) is replaced by none: its 3 segments go."});
}

}  // namespace
}  // namespace brv::show
