// The rundown's state document against golden files, one per situation a
// page has to show. BRV_WRITE_GOLDEN=1 rewrites the files from the code.
#include "show_fixture.h"

namespace brv::show {
namespace {

using nlohmann::json;

// Brings the rundown into a situation with the fixture's clock and compares its state document, as
// indented text, with a stored file. Setting the environment variable writes the file and skips
// the comparison, so such a run proves nothing about the state.
class RundownStateTest : public test::ShowTest {
 protected:
  void expectGolden(const char* name) {
    const std::string text = rundown().stateJson().dump(2) + "\n";
    const QString path = test::dataPath(name);
    if (qEnvironmentVariableIsSet("BRV_WRITE_GOLDEN")) {
      test::writeFile(path, QByteArray::fromStdString(text));
      return;
    }
    EXPECT_EQ(text, test::readFile(path).toStdString()) << name;
  }
  void threeSegments() {
    Segment a = seg("Opening", 60, "1");
    a.colour = "#148F77";
    a.notes = "Welcome";
    // This key names no input, so the document also covers a missing one.
    Segment b = seg("Interview", 60, "gone");
    b.autoAdvance = true;
    segments({a, b, seg("Open end", 0)});
  }
};

TEST_F(RundownStateTest, EmptyRundown) { expectGolden("state_empty.json"); }

TEST_F(RundownStateTest, BeforeTheStart) {
  threeSegments();
  expectGolden("state_before.json");
}

TEST_F(RundownStateTest, OnAirWithItsStateWords) {
  threeSegments();
  rundown().next();
  advance(50000);
  const json warning = rundown().stateJson()["current"];
  EXPECT_EQ(warning["remaining"], 10000.0);
  EXPECT_EQ(warning["remainingText"], "00:10");
  EXPECT_EQ(warning["state"], "warning");
  rundown().addTime(10);
  EXPECT_EQ(rundown().stateJson()["current"]["state"], "warning");  // 20 s left
  // The planned time is now 90 s, of which 50 s have run: 40 s left.
  rundown().addTime(20);
  EXPECT_EQ(rundown().stateJson()["current"]["state"], "ok");
  advance(45500);  // 5.5 s over
  // 95.5 s of 90 s have run; the countdown rounds -5.5 s up to -5.
  EXPECT_EQ(rundown().stateJson()["current"]["remainingText"], "-00:05");
  expectGolden("state_over.json");
}

TEST_F(RundownStateTest, AnOpenSegmentCountsUp) {
  threeSegments();
  // Positions count from zero, so this is the open segment.
  rundown().select(2);
  advance(75000);
  const json current = rundown().stateJson()["current"];
  EXPECT_EQ(current["remainingText"], current["elapsedText"]);
  expectGolden("state_open.json");
}

TEST_F(RundownStateTest, AfterTheFinish) {
  threeSegments();
  rundown().next();
  advance(61000);
  rundown().next();
  advance(30000);
  rundown().finish();
  // Ten minutes pass after the finish, so a value that still ran on would differ from the file.
  advance(600000);
  expectGolden("state_finished.json");
}

}  // namespace
}  // namespace brv::show
