// The twenty-nine Scoreboard functions through the engine: their values,
// their exact errors (which change nothing), the state document, parameter
// seeding and the quick-edit panel's view of a scoreboard.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "app/registries/input_menu_registry.h"
#include "scoreboard_prompter_fixture.h"
#include "show/scoreboard/score_state.h"
#include "ui/transitions/quick_edit.h"

namespace brv {
namespace {

using scoreboard::defaultScoreParams;

class ScoreFunctionTest : public test::ScoreTest {
 protected:
  // The raw JSON of the record, where params() gives the typed one. Comparing it also catches keys
  // that are added, lost or foreign to the scoreboard.
  json stored(const std::string& key) { return Store::get().input(key)->source.params.value(); }
};

TEST_F(ScoreFunctionTest, CatalogRows) {
  const auto defs = scoreboard::scoreboardFunctionDefs();
  ASSERT_EQ(defs.size(), 29u);
  EXPECT_EQ(defs.front().name, "ScoreboardHomeAdd");
  EXPECT_EQ(defs.back().name, "ScoreboardSetTitle");
  for (const FunctionDef& def : defs) {
    // Looks each name up in the general catalogue too, so a definition that is listed but not
    // registered fails here.
    const FunctionDef* found = findFunction(def.name);
    ASSERT_NE(found, nullptr) << def.name;
    EXPECT_EQ(found->category, "Scoreboard");
    EXPECT_TRUE(found->handler);
  }
  // Other names that start alike are not the handler's.
  FunctionCall call = makeCall("ScoreboardFoo");
  // False means that the handler does not take the name. It matches exact spelling only: a
  // lower-case name works through the engine because it is turned into the canonical one before it
  // gets here.
  EXPECT_FALSE(scoreboard::scoreboardFunction("ScoreboardFoo", call));
  EXPECT_FALSE(scoreboard::scoreboardFunction("scoreboardhomeadd", call));
}

TEST_F(ScoreFunctionTest, ErrorsChangeNothing) {
  addBoard("sb", defaultScoreParams("Basketball"));
  // The second input, which is why the error for it below says "Input 2".
  addTyped("col", "Colour", nullptr);
  // One call and its exact reply. An empty input leaves the choice of scoreboard to the function,
  // while "9" names an input that does not exist and "col" one of another type.
  struct Case {
    const char* function;
    const char* value;
    const char* input;
    const char* error;
  };
  // Refused values are quoted in the reply as they were given, spaces included, as the row for "
  // curling " shows. The rows with 1e30 are finite numbers that are still refused for being too
  // large for a count.
  const Case cases[] = {
      {"ScoreboardHomeAdd", "abc", "", "Invalid value: abc"},
      {"ScoreboardHomeAdd", "nan", "", "Invalid value: nan"},
      {"ScoreboardHomeAdd", "1e30", "", "Invalid value: 1e30"},
      {"ScoreboardAwayFoul", "-inf", "", "Invalid value: -inf"},
      {"ScoreboardSetScore", "3", "", "Value must be home,away"},
      {"ScoreboardSetScore", "3,", "", "Value must be home,away"},
      {"ScoreboardSetScore", "-1,2", "", "Scores cannot be negative"},
      {"ScoreboardClockSet", "", "", "Value must be mm:ss"},
      {"ScoreboardClockSet", " ", "", "Value must be mm:ss"},
      {"ScoreboardClockSet", "-1:30", "", "Invalid time: -1:30"},
      {"ScoreboardClockSet", "99999999999:00", "", "Invalid time: 99999999999:00"},
      {"ScoreboardClockSet", "nan", "", "Invalid time: nan"},
      {"ScoreboardClockSet", "x:10", "", "Invalid time: x:10"},
      // A time reads whole, as every function reads one.
      {"ScoreboardClockSet", "5abc", "", "Invalid time: 5abc"},
      {"ScoreboardClockSet", "1:30x", "", "Invalid time: 1:30x"},
      {"ScoreboardClockSet", "1:xx", "", "Invalid time: 1:xx"},
      {"ScoreboardClockSet", "0x10", "", "Invalid time: 0x10"},
      {"ScoreboardClockSet", "=0.05", "", "Invalid time: =0.05"},
      {"ScoreboardClockSet", "1e999", "", "Invalid time: 1e999"},
      {"ScoreboardClockSet", "1,5,7", "", "Invalid time: 1,5,7"},
      {"ScoreboardClockSet", "-1", "", "Invalid time: -1"},
      {"ScoreboardClockAdjust", "5abc", "", "Value must be \u00b1 seconds"},
      {"ScoreboardClockAdjust", "0x10", "", "Value must be \u00b1 seconds"},
      {"ScoreboardClockAdjust", "=0.05", "", "Value must be \u00b1 seconds"},
      {"ScoreboardClockAdjust", "1e999", "", "Value must be \u00b1 seconds"},
      {"ScoreboardShotClockReset", "24s", "", "Value must be seconds"},
      {"ScoreboardClockAdjust", "", "", "Value must be \u00b1 seconds"},
      {"ScoreboardClockAdjust", "inf", "", "Value must be \u00b1 seconds"},
      {"ScoreboardShotClockReset", "-1", "", "Value must be seconds"},
      {"ScoreboardShotClockReset", "soon", "", "Value must be seconds"},
      {"ScoreboardPossession", "left", "", "Value must be Home, Away or None"},
      {"ScoreboardSetSport", "Curling", "", "Unknown sport: Curling"},
      {"ScoreboardSetSport", " curling ", "", "Unknown sport:  curling "},
      {"ScoreboardSetLayout", "side", "", "Layout must be Bug, Bar or Full"},
      {"ScoreboardSetHomeName", ",ABC", "", "Missing team name"},
      {"ScoreboardSetAwayName", "", "", "Missing team name"},
      {"ScoreboardAddedTime", "2 min", "", "Invalid value: 2 min"},
      {"ScoreboardAddedTime", "1e30", "", "Invalid value: 1e30"},
      {"ScoreboardHomeAdd", "1", "9", "Input not found"},
      {"ScoreboardHomeAdd", "1", "col", "Input 2 is not a Scoreboard input"},
      {"ScoreboardFoo", "1", "", "Function not found: ScoreboardFoo"},
  };
  // Taken once, before the first row. Each row is compared with this same record, so small changes
  // cannot add up unnoticed from row to row.
  const json before = stored("sb");
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.function, c.value, c.input), c.error) << c.function << " " << c.value;
    EXPECT_EQ(stored("sb"), before) << c.function << " " << c.value;
  }
  // Removes "sb", the first input, and leaves only the Colour one. A call that names no input then
  // finds no scoreboard to fall back on.
  Store::get().production.inputs.erase(Store::get().production.inputs.begin());
  EXPECT_EQ(run("ScoreboardSwap"), "No Scoreboard input");
}

// A count its Value leaves as it was is answered "Nothing changed", never
// done: the added time at 0 taken down, rounded to 0 or set empty, a score
// held at 0.
TEST_F(ScoreFunctionTest, ACountLeftAsItWasSaysNothingChanged) {
  addBoard("sb", defaultScoreParams("Football"));
  // Gives the reply only when the engine flags the call as having changed nothing; whatever else
  // it replies comes out as "done".
  const auto answer = [this](const std::string& name, const std::string& value) {
    FunctionCall call = makeCall(name, "", value);
    // An empty value is tested as a call with no Value entry at all, rather than one holding an
    // empty text.
    if (value.empty()) call.erase("Value");
    const std::string reply = engine->functions().execute(call);
    // The flag belongs to the call just executed, so it is read after execute and before any other
    // call.
    return engine->functions().nothingMatched() ? reply : std::string("done");
  };
  // From 0 all three end at 0: "=0.05" rounds down to it, "-1" is held at it, and no value sets
  // it.
  for (const char* value : {"=0.05", "-1", ""})
    EXPECT_EQ(answer("ScoreboardAddedTime", value),
              "Nothing changed: the added time stays 0 minutes")
        << value;
  // The steps build on each other: 0 + 2 = 2, then 150 is held at 99, and then 99 + 1 is held at
  // 99 again, which counts as no change.
  EXPECT_EQ(answer("ScoreboardAddedTime", "+2"), "done");
  EXPECT_EQ(answer("ScoreboardAddedTime", "150"), "done");
  EXPECT_EQ(answer("ScoreboardAddedTime", "+1"),
            "Nothing changed: the added time stays 99 minutes");
  EXPECT_EQ(answer("ScoreboardHomeAdd", "-1"),
            "Nothing changed: ScoreboardHomeAdd leaves the scoreboard as it was");
  EXPECT_EQ(answer("ScoreboardHomeAdd", "1"), "done");

  // The game clock: stopped already, or running already, changes nothing;
  // one that cannot run says why.
  EXPECT_EQ(answer("ScoreboardClockStop", ""), "Nothing changed: the game clock is not running");
  EXPECT_EQ(answer("ScoreboardClockStart", ""), "done");
  EXPECT_EQ(answer("ScoreboardClockStart", ""),
            "Nothing changed: the game clock is already running");
  EXPECT_EQ(answer("ScoreboardClockStop", ""), "done");
  // A second board for a sport without a game clock. Both start functions give the reason as an
  // error, not as "Nothing changed".
  addBoard("tennis", defaultScoreParams("Tennis"));
  EXPECT_EQ(run("ScoreboardClockStart", "", "tennis"), "Tennis has no game clock");
  EXPECT_EQ(run("ScoreboardClockStartStop", "", "tennis"), "Tennis has no game clock");
}

TEST_F(ScoreFunctionTest, ValuesReachTheRecord) {
  addBoard("sb", defaultScoreParams("Basketball"));
  // Each row starts from the score the row before left: 0+1=1, +3=4, -1=3, 2.5 counts as 3 and
  // gives 6, "-2,5" counts as -3 and gives 3, "1,5" counts as 2 and gives 5, and "3 points" is
  // refused, so 5 stays. Halves round away from zero. In the check the comma operator runs the
  // function first and then reads the record.
  struct AddCase {
    const char* value;
    int score;
  };
  // A number is read whole, with a point or a comma, and rounded to the count.
  for (const AddCase& c :
       {AddCase{"", 1}, {"3", 4}, {"-1", 3}, {"2.5", 6}, {"-2,5", 3}, {"1,5", 5}, {"3 points", 5}})
    EXPECT_EQ((run("ScoreboardHomeAdd", c.value), params("sb").home.score), c.score) << c.value;
  EXPECT_EQ(run("ScoreboardHomeAdd", "3 points"), "Invalid value: 3 points");
  // Spaces around either number are dropped.
  run("ScoreboardSetScore", " 3, 2 ");
  EXPECT_EQ(params("sb").home.score, 3);
  EXPECT_EQ(params("sb").away.score, 2);

  struct PossessionCase {
    const char* value;
    const char* result;
  };
  // The order matters, since an empty value or "toggle" acts on the side that has possession: Home
  // goes to Away and Away to Home. After "off" there is no side, and the last row shows that an
  // empty value then gives Home.
  for (const PossessionCase& c : {PossessionCase{"", "Home"}, {"", "Away"}, {"toggle", "Home"},
                                  {" HOME ", "Home"}, {"2", "Away"}, {"off", "None"},
                                  {"", "Home"}})
    EXPECT_EQ((run("ScoreboardPossession", c.value), params("sb").possession), c.result);

  // Without a value one timeout is used up, 5 to 4, whereas HomeAdd without a value counts
  // upwards. Signed values are added to what is left, and the result is not allowed below 0.
  run("ScoreboardHomeTimeout");
  EXPECT_EQ(params("sb").home.timeouts, 4);
  run("ScoreboardHomeTimeout", "+2");
  EXPECT_EQ(params("sb").home.timeouts, 6);  // above the allowance stays
  run("ScoreboardHomeTimeout", "-99");
  EXPECT_EQ(params("sb").home.timeouts, 0);
  run("ScoreboardAwayPenalty");
  EXPECT_EQ(params("sb").away.penalties, 1);

  struct AddedCase {
    const char* value;
    int minutes;
  };
  // A plain number sets the minutes, a sign adds to them, "=" sets them outright, and an empty
  // value sets 0. The result is held between 0 and 99: 4 - 5 gives 0, not -1. Halves round up
  // here, so 2.5 gives 3, and "+0,5" on top of 2 gives 3.
  for (const AddedCase& c : {AddedCase{"3", 3},
                             {"+2", 5},
                             {"150", 99},
                             {"=4", 4},
                             {"-5", 0},
                             {"", 0},
                             {"2.5", 3},
                             {"1,5", 2},
                             {"+0,5", 3},
                             {"-200", 0}})
    EXPECT_EQ((run("ScoreboardAddedTime", c.value), params("sb").addedTime), c.minutes) << c.value;

  struct LayoutCase {
    const char* value;
    const char* layout;
  };
  // Case does not matter, and several wordings lead to one layout: "bottom" and "bottom bar" both
  // give Bar.
  for (const LayoutCase& c : {LayoutCase{"bottom bar", "Bar"}, {"compact", "Bug"}, {"FULL", "Full"},
                              {"full screen", "Full"}, {"bottom", "Bar"}})
    EXPECT_EQ((run("ScoreboardSetLayout", c.value), params("sb").layout), c.layout);

  // The name is trimmed, and without a short name after a comma one is made from its first three
  // letters or digits in capitals. "A-1" gives "A1" because the hyphen is skipped.
  run("ScoreboardSetHomeName", "  Real Madrid CF ");
  EXPECT_EQ(params("sb").home.name, "Real Madrid CF");
  EXPECT_EQ(params("sb").home.shortName, "REA");
  run("ScoreboardSetAwayName", "Bayern, FCB");
  EXPECT_EQ(params("sb").away.shortName, "FCB");
  // The first letter takes two bytes in UTF-8. The short name must count letters and not bytes, so
  // its three letters are four bytes long, and the letter is not cut in half.
  run("ScoreboardSetAwayName", "\xC3\x85land 1.FC");
  EXPECT_EQ(params("sb").away.shortName, "\xC3\x85LA");
  run("ScoreboardSetHomeName", "A-1");
  EXPECT_EQ(params("sb").home.shortName, "A1");
  // The title is stored with its spaces, unlike a team name.
  run("ScoreboardSetTitle", "  Cup Final ");
  EXPECT_EQ(params("sb").title, "  Cup Final ");
  // The value is in seconds, 14 giving 14000 ms. Without one the shot clock goes back to its full
  // 24.
  run("ScoreboardShotClockReset", "14");
  EXPECT_EQ(scoreboard::clockNow("sb").shotMs, 14000);
  run("ScoreboardShotClockReset");
  EXPECT_EQ(scoreboard::clockNow("sb").shotMs, 24000);
  // 12 × 60 + 30 = 750 seconds. That is more than the 10 minutes of a basketball period, so a set
  // time is not limited to the period's length.
  run("ScoreboardClockSet", "12:30");
  EXPECT_EQ(scoreboard::clockNow("sb").clockMs, 750000);
  // Without a colon the value is seconds, and fractions are kept: 1500 ms.
  run("ScoreboardClockSet", "1.5");
  EXPECT_EQ(scoreboard::clockNow("sb").clockMs, 1500);

  // The lower-case name runs under its canonical name.
  EXPECT_EQ(run("scoreboardhomeadd", "1"), "");
  for (const char* sport : {"soccer", "FOOTBALL", "football / soccer"})
    EXPECT_EQ((run("ScoreboardSetSport", sport), params("sb").sport), "Football");

  // Tennis: SetScore writes games; sets are won or taken away.
  run("ScoreboardSetSport", "tennis");
  run("ScoreboardSetScore", "3,2");
  EXPECT_EQ(params("sb").home.games, 3);
  EXPECT_EQ(params("sb").home.score, 0);
  // Winning two sets adds two entries to the history. Taking one away lowers the count again, and
  // an explicit 0 changes nothing, unlike a missing value, which elsewhere counts as 1.
  run("ScoreboardHomeSet", "2");
  EXPECT_EQ(params("sb").home.sets, 2);
  EXPECT_EQ(params("sb").history.size(), 2u);
  run("ScoreboardHomeSet", "-1");
  EXPECT_EQ(params("sb").home.sets, 1);
  run("ScoreboardHomeSet", "0");
  EXPECT_EQ(params("sb").home.sets, 1);
}

TEST_F(ScoreFunctionTest, EditsKeepForeignKeysAndSaveThrottled) {
  addTyped("sb", "Scoreboard", json{{"sport", "Football"}, {"extra", 1}});
  // The condition is never true, so this simply lets events run for the full 300 ms. The counter
  // is cleared only afterwards, or a late save would be counted as one of this test's.
  test::waitFor([] { return false; }, 300);  // a save an earlier test asked for is done
  clock->advance(1000);
  saves = 0;
  // Ten edits 10 ms apart span 100 ms, which is shorter than the 150 ms throttle, so they may
  // cause only one save at once and one afterwards.
  for (int i = 0; i < 10; ++i) {
    run("ScoreboardHomeAdd");
    clock->advance(10);
  }
  const json p = stored("sb");
  EXPECT_EQ(p["extra"], 1);
  // The record began with two keys. The first edit fills in the scoreboard's own ones, and the 40
  // include the foreign "extra", which has to survive that.
  EXPECT_EQ(p.size(), 40u);
  EXPECT_EQ(p["home"]["score"], 10);
  EXPECT_EQ(saves, 1);  // once at once...
  ASSERT_TRUE(test::waitFor([&] { return saves == 2; }));  // ...and once after 150 ms
  // Gives a further save the chance to show itself, so that the count of two is final and not
  // merely reached.
  test::processPending();
  EXPECT_EQ(saves, 2);
}

TEST_F(ScoreFunctionTest, StateDocument) {
  scoreboard::ScoreParams p = defaultScoreParams("Volleyball");
  p.history = {{25, 20}, {18, 25}};
  // Agrees with the history above: home took the first set 25-20 and away the second 25-18.
  p.home.sets = p.away.sets = 1;
  p.home.score = 7;
  // The logo is set on purpose although the expected document has no entry for it: the path must
  // not appear in the state.
  p.home.logo = "/tmp/logo.png";
  addBoard("sb", p);
  const json doc = scoreboard::scoreboardStateJson("sb");
  // The comparison is of the whole document, so a key added to the state fails this test until it
  // is added here too.
  const json golden = json::parse(R"({
    "addedTime": 0,
    "away": {"colour": "#1565C0", "display": "0", "fouls": 0, "games": 0, "name": "AWAY",
             "penalties": 0, "points": 0, "score": 0, "sets": 1, "short": "AWY",
             "textColour": "#FFFFFF", "timeouts": 2},
    "clock": {"down": false, "enabled": false, "ms": 0.0, "running": false, "tenths": false,
              "text": "00:00"},
    "features": {"added": false, "clock": false, "fouls": false, "penalties": false,
                 "sets": true, "shot": false, "tennis": false, "timeouts": true, "volley": true},
    "history": [[25, 20], [18, 25]],
    "home": {"colour": "#C62828", "display": "7", "fouls": 0, "games": 0, "name": "HOME",
             "penalties": 0, "points": 0, "score": 7, "sets": 1, "short": "HOM",
             "textColour": "#FFFFFF", "timeouts": 2},
    "key": "sb", "layout": "Bug", "number": 1, "period": 1, "periodLabel": "SET 1",
    "periodName": "SET 1", "periods": 5, "possession": "None",
    "shot": {"enabled": false, "length": 24000.0, "ms": 24000.0, "short": 14000.0, "text": "24"},
    "sport": "Volleyball", "sportLabel": "Volleyball", "tiebreak": false, "title": "sb"
  })");
  EXPECT_EQ(doc, golden) << doc.dump(2);
  // An unknown key gives an empty object, not null and not an error text.
  EXPECT_EQ(scoreboard::scoreboardStateJson("none"), json::object());

  // A running clock reads lower on each request; an unknown sport is Generic.
  addTyped("g", "Scoreboard", json{{"sport", "Curling"}, {"countDown", true}});
  run("ScoreboardClockStart", "", "g");
  // No tick runs between the two requests, so the 1500 ms difference shows that the state is
  // worked out from the time at each request.
  const double first = scoreboard::scoreboardStateJson("g")["clock"]["ms"];
  clock->advance(1500);
  const json later = scoreboard::scoreboardStateJson("g");
  EXPECT_DOUBLE_EQ(first - later["clock"]["ms"].get<double>(), 1500);
  EXPECT_TRUE(later["clock"]["running"]);
  EXPECT_EQ(later["sportLabel"], "Generic");
  EXPECT_TRUE(later["features"]["fouls"]);
}

TEST_F(ScoreFunctionTest, SeedingGivesBasketballWithoutMarkingUnsaved) {
  // Cleared before the inputs are added, so the check at the end fails if filling in the defaults
  // marks the production as changed.
  Store::get().production.unsaved = false;
  addTyped("a", "Scoreboard", nullptr);
  addTyped("b", "Scoreboard", json::array({1, 2}));
  addTyped("c", "Scoreboard", json::object());
  addTyped("d", "Scoreboard", json{{"sport", "Tennis"}});
  addTyped("e", "Colour", nullptr);
  // The change notice sets the seeding off, and it is finished only once the pending events have
  // run.
  Store::get().touch();
  test::processPending();
  for (const char* key : {"a", "b", "c"}) {
    EXPECT_EQ(stored(key), json(defaultScoreParams("Basketball"))) << key;
  }
  // One key is enough for a record to count as present. It is left exactly as it was, without the
  // missing keys being filled in.
  EXPECT_EQ(stored("d"), (json{{"sport", "Tennis"}}));
  EXPECT_FALSE(Store::get().input("e")->source.params);
  EXPECT_FALSE(Store::get().production.unsaved);
}

TEST_F(ScoreFunctionTest, QuickEditPanelShowsTheBoard) {
  ModuleContext ctx{Store::get(), *engine, engine->sourceTypes()};
  // Must come before the loop over the registry, which is where the panel's Scoreboard entry is
  // looked for.
  quickedit::init(ctx);
  scoreboard::ScoreParams p = defaultScoreParams("Basketball");
  p.period = 3;
  p.home.score = 12;
  addBoard("sb", p);
  run("ScoreboardClockStart");
  clock->advance(2000);
  QMenu menu;
  for (const InputMenuEntry& entry : InputMenuRegistry::list())
    if (entry.label == "Scoreboard" && entry.submenu) entry.submenu(menu, "sb");
  // The list outlives this test, so it is emptied to keep the entries made with this test's engine
  // from reaching later ones.
  InputMenuRegistry::list().clear();
  auto* home = menu.findChild<QLabel*>("homeScore");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->text(), "12");
  // The period label is searched for by its text, period 3 of 4, among all the labels of the menu.
  bool period = false;
  for (QLabel* label : menu.findChildren<QLabel*>()) period |= label->text() == "3 / 4";
  EXPECT_TRUE(period);
  // 10:00 less the 2 seconds run.
  EXPECT_EQ(menu.findChild<QLineEdit*>("clock")->text(), "09:58");
  EXPECT_EQ(menu.findChild<QLineEdit*>("homeName")->text(), "HOME");
}

}  // namespace
}  // namespace brv
