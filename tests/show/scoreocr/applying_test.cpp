// Applying readings: the stable-read filter, running clocks taken at once,
// the board check, the reader's data source and the scoreboard it drives
// through the scoreboard's functions.
#include <cmath>

#include "ocr_module_fixture.h"
#include "show/scoreboard/score_rules.h"
#include "show/scoreocr/reading_rules.h"
#include "show/scoreocr/state_document.h"

using namespace brv;
using namespace brv::ocr;
using namespace brv::ocr::test;

namespace {

class OcrApplyTest : public OcrModuleTest {
 protected:
  void SetUp() override {
    OcrModuleTest::SetUp();
    setRecogniserTable({{"-", ""}});
    addStill("cam", flat(320, 180, 30));
  }
  // One delivery in which the region reads `text`, 300 ms after the last
  // (text regions are read again after 250 ms, digit regions always).
  void read(const std::string& regionId, const std::string& text, double afterMs = 300) {
    answer(regionId, text);
    advance(afterMs);
    runtime().slotFor(reader.id).lastStart = -1e9;
    ASSERT_TRUE(tickAndDeliver(reader.id));
  }
  std::string value(const std::string& regionId) { return live(reader.id)->readings[regionId].value; }
  void make(std::vector<OcrRegion> regions, int stableReads) {
    reader = addReaderFor("cam", std::move(regions));
    editReader(reader.id, [&](OcrReader& r) {
      r.stableReads = stableReads;
      r.textEveryMs = 100;
    }, true);
    setRunning(reader.id, true);
  }
  const DataSource* source() {
    for (const DataSource& s : Store::get().production.dataSources)
      if (s.id == "ocr-" + reader.id) return &s;
    return nullptr;
  }
  scoreboard::ScoreParams board() { return scoreboard::scoreParams("sb"); }

  OcrReader reader;
};

}  // namespace

TEST(OcrRules, ClocksDirectionsColumnsAndPlausibility) {
  const struct {
    const char* text;
    double ms;
  } clocks[] = {{"12:34", 754000}, {"1234", 754000}, {"12.5", 12500}, {"1:02:03", 3723000},
                {"45", 45000},     {"12:", -1},      {"", -1},        {" 0:07 ", 7000},
                {"a:10", -1}};
  for (const auto& c : clocks) EXPECT_DOUBLE_EQ(parseClock(c.text), c.ms) << c.text;

  EXPECT_EQ(clockDirection("12:34", "12:33", 1000), -1);
  EXPECT_EQ(clockDirection("12:33", "12:34", 1000), 1);
  EXPECT_EQ(clockDirection("12:34", "5:00", 1000), 0);   // too far for the time
  EXPECT_EQ(clockDirection("12:34", "12:33", 2000), 0);  // too long ago
  EXPECT_EQ(clockDirection("24", "23", 1000), 0);        // no separator
  EXPECT_EQ(clockDirection("1:00:00", "59:59", 1000), 0);

  std::vector<OcrRegion> regions(3);
  regions[0].name = "Score";
  regions[1].name = " score\t";
  EXPECT_EQ(columnNames(regions), (std::vector<std::string>{"Score", "score_", "Region 3"}));

  OcrRegion number;
  number.kind = "Number";
  OcrRegion text;
  text.kind = "Text";
  EXPECT_TRUE(plausibleReading(number, " 12 "));
  EXPECT_TRUE(plausibleReading(number, "1:05.3"));
  EXPECT_TRUE(plausibleReading(number, "--"));
  EXPECT_FALSE(plausibleReading(number, "1O"));
  EXPECT_FALSE(plausibleReading(number, "  "));
  EXPECT_TRUE(plausibleReading(text, "HOME"));
  EXPECT_FALSE(plausibleReading(text, "H#M$"));
  EXPECT_TRUE(plausibleReading(text, "A-B"));

  EXPECT_EQ(shortNameOf("Tigers"), "TIG");
  EXPECT_EQ(shortNameOf("FC 1"), "FC1");
  EXPECT_EQ(shortNameOf("Динамо"), "ДИН");
  EXPECT_EQ(digitsNumber("07"), 7);
  EXPECT_EQ(digitsNumber("12345"), -1);
  EXPECT_EQ(digitsNumber("--"), -1);
}

TEST_F(OcrApplyTest, AModuleStartedAgainAfterItsShutdownReadsAsBefore) {
  modules.stop();
  modules.start({{"scoreboard", &scoreboard::init, &scoreboard::shutdown},
                 {"prompter", &prompter::init, &prompter::shutdown},
                 {"scoreocr", &ocr::init, &ocr::shutdown}},
                *context);
  make({region("s", "Digits", 0, 0, 0.5, 0.5)}, 1);
  read("s", "7");
  ASSERT_NE(live(reader.id), nullptr) << "the reader was never read";
  EXPECT_EQ(value("s"), "7");
}

TEST_F(OcrApplyTest, StableReadsDecideWhenAValueIsTaken) {
  make({region("s", "Digits", 0, 0, 0.5, 0.5)}, 3);
  for (const char* text : {"12", "12", "13", "13"}) {
    read("s", text);
    EXPECT_EQ(value("s"), "") << text;
  }
  read("s", "13");
  EXPECT_EQ(value("s"), "13");
  ASSERT_NE(source(), nullptr);
  ASSERT_EQ(source()->tables.size(), 1u);
  EXPECT_EQ(source()->type, "ScoreboardOCR");
  EXPECT_EQ(source()->tables[0].name, "Values");
  EXPECT_EQ(source()->tables[0].columns, std::vector<std::string>{"s"});
  EXPECT_EQ(source()->tables[0].rows, (std::vector<std::vector<std::string>>{{"13"}}));

  // An implausible or unsure read neither advances nor resets the candidate.
  read("s", "14");
  read("s", "1O");
  EXPECT_FALSE(live(reader.id)->readings["s"].accepted);
  read("s", "14");
  EXPECT_EQ(value("s"), "13");
  read("s", "14");
  EXPECT_EQ(value("s"), "14");

  // An empty reading needs its reads and a second since the first of them.
  read("s", "");
  read("s", "");
  read("s", "");
  EXPECT_EQ(value("s"), "14");  // 600 ms after the first
  read("s", "", 600);
  EXPECT_EQ(value("s"), "");
  EXPECT_EQ(source()->tables[0].rows[0][0], "");

  // Stable reads of 0 count as 1: the first accepted read is taken.
  editReader(reader.id, [](OcrReader& r) { r.stableReads = 0; }, true);
  read("s", "7");
  EXPECT_EQ(value("s"), "7");
}

TEST_F(OcrApplyTest, ARunningClockIsFollowedAtOnce) {
  addBoard("sb");
  make({region("c", "Digits", 0, 0, 0.5, 0.5, "Clock")}, 5);
  for (int i = 0; i < 5; ++i) read("c", "12:34");
  EXPECT_EQ(value("c"), "12:34");
  EXPECT_DOUBLE_EQ(scoreboard::clockNow("sb").clockMs, 754000);  // standing: set, not started
  EXPECT_FALSE(scoreboard::clockNow("sb").running);

  read("c", "12:33", 1000);  // one second later: taken at once
  EXPECT_EQ(value("c"), "12:33");
  EXPECT_TRUE(scoreboard::clockNow("sb").running);
  // The read value less the lag of stable reads at this rate: (5 - 0.5) x 200 ms.
  EXPECT_NEAR(scoreboard::clockNow("sb").clockMs, 753000 - 900, 1);
  read("c", "12:32", 1000);
  EXPECT_EQ(value("c"), "12:32");
  read("c", "12:40", 1000);  // moves up: waits for stable reads
  EXPECT_EQ(value("c"), "12:32");
  read("c", "5:00", 200);  // a jump has no direction
  EXPECT_EQ(value("c"), "12:32");

  // The read clock stands for 1.6 s: the board's clock stops at the read value.
  for (int i = 0; i < 5; ++i) read("c", "12:32", 400);
  EXPECT_FALSE(scoreboard::clockNow("sb").running);
  EXPECT_DOUBLE_EQ(scoreboard::clockNow("sb").clockMs, 752000);
}

TEST_F(OcrApplyTest, TheBoardCheckHidesAndShows) {
  OcrRegion gate = region("g", "Text", 0, 0, 0.5, 0.2);
  gate.gate = true;
  gate.name = "Heading";
  make({gate, region("s", "Digits", 0, 0.5, 0.5, 0.5)}, 1);
  answer("s", "5");
  read("g", "HOME");
  EXPECT_FALSE(live(reader.id)->boardShown);  // once is not yet twice
  EXPECT_EQ(reads(), 2);
  read("g", "HOME");  // hidden: only the gate region is read
  EXPECT_EQ(reads(), 3);
  EXPECT_TRUE(live(reader.id)->boardShown);
  EXPECT_EQ(value("s"), "");
  read("g", "HOME");
  EXPECT_EQ(reads(), 5);
  EXPECT_EQ(value("s"), "5");
  EXPECT_EQ(value("g"), "HOME");

  answer("s", "6");
  read("g", "HOM");  // three letters are too few to trust
  EXPECT_FALSE(live(reader.id)->boardShown);
  EXPECT_EQ(live(reader.id)->hiddenBy, "Heading");
  EXPECT_EQ(value("s"), "5");  // kept while hidden
  EXPECT_EQ(compactJson(stateJson()["readers"][0]["boardShown"]), "false");
  for (int i = 0; i < 3; ++i) read("g", i == 0 ? "HOM" : "HOME");
  EXPECT_TRUE(live(reader.id)->boardShown);
  EXPECT_EQ(value("s"), "5");
  read("g", "HOME");
  EXPECT_EQ(value("s"), "6");
}

TEST_F(OcrApplyTest, FieldsReachTheScoreboard) {
  addBoard("sb");
  OcrRegion home = region("h", "Digits", 0, 0, 0.2, 0.2, "Home Score");
  OcrRegion away = region("a", "Digits", 0.2, 0, 0.2, 0.2, "Away Score");
  OcrRegion shot = region("x", "Digits", 0.4, 0, 0.2, 0.2, "Shot Clock");
  OcrRegion period = region("p", "Digits", 0.6, 0, 0.2, 0.2, "Period");
  OcrRegion name = region("n", "Text", 0, 0.4, 0.4, 0.2, "Home Name");
  OcrRegion fouls = region("f", "Digits", 0.4, 0.4, 0.2, 0.2, "Away Fouls");
  OcrRegion sets = region("z", "Digits", 0.6, 0.4, 0.2, 0.2, "Home Sets");
  make({home, away, shot, period, name, fouls, sets}, 2);
  ASSERT_EQ(run("ScoreboardShotClockReset", "14", "sb"), "");
  setRecogniserTable({{"h", "87"}, {"a", "65"}, {"x", "24"}, {"p", "9"}, {"n", "Tigers"}, {"f", "3"}, {"z", "2"}});
  read("h", "87");
  read("h", "87");
  scoreboard::ScoreParams p = board();
  EXPECT_EQ(p.home.score, 87);
  EXPECT_EQ(p.away.score, 65);
  EXPECT_EQ(p.period, scoreboard::maxPeriod(p));  // 9 limited to the sport's periods
  EXPECT_EQ(p.home.name, "Tigers");
  EXPECT_EQ(p.home.shortName, "TIG");
  EXPECT_EQ(p.away.fouls, 3);
  EXPECT_EQ(p.home.sets, 2);
  EXPECT_EQ(p.home.score, 87);  // the sets did not clear the scores
  // 24 s less the lag of (2 - 0.5) reads at 5 a second.
  EXPECT_NEAR(scoreboard::clockNow("sb").shotMs, 23700, 1);

  read("h", "07");
  read("h", "07");
  EXPECT_EQ(board().home.score, 7);
  EXPECT_EQ(board().away.score, 65);
  read("h", "12345");
  read("h", "12345");
  EXPECT_EQ(board().home.score, 7);  // more than four digits change nothing
  read("p", "0");
  read("p", "0");
  EXPECT_EQ(board().period, 1);

  // A stopped reader publishes nothing; a removed board is left alone.
  setRunning(reader.id, false);
  read("h", "50");
  read("h", "50");
  EXPECT_EQ(board().home.score, 7);
  EXPECT_EQ(source()->tables[0].rows[0][0], "12345");
}

TEST_F(OcrApplyTest, TennisScoresAreGamesAndTheShapeFollowsTheRegions) {
  addBoard("sb", "Tennis");
  make({region("h", "Digits", 0, 0, 0.2, 0.2, "Home Score")}, 1);
  read("h", "4");
  EXPECT_EQ(board().home.games, 4);

  // Adding or renaming regions reshapes the source at the next sync, even
  // stopped, keeping the values of the columns that remain.
  setRunning(reader.id, false);
  editReader(reader.id, [](OcrReader& r) {
    r.regions.push_back(region("t", "Text", 0.5, 0.5, 0.2, 0.2));
    r.regions.back().name = "";
    r.name = "Court 1";
  }, true);
  advance(600);
  runtime().tick();
  ASSERT_NE(source(), nullptr);
  EXPECT_EQ(source()->name, "Court 1");
  EXPECT_EQ(source()->tables[0].columns, (std::vector<std::string>{"h", "Region 2"}));
  EXPECT_EQ(source()->tables[0].rows[0], (std::vector<std::string>{"4", ""}));
  editReader(reader.id, [](OcrReader& r) { r.regions[0].name = "Games"; }, true);
  advance(600);
  runtime().tick();
  EXPECT_EQ(source()->tables[0].rows[0], (std::vector<std::string>{"", ""}));
}
