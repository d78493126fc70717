// The rundown's stored form, its texts and its timing queries.
#include <QSignalSpy>
#include <any>

#include "app/blobs_read_ahead.h"
#include "app/module_ext.h"
#include "app/presets.h"
#include "show/rundown/rundown_texts.h"
#include "show_fixture.h"

namespace brv::show {
namespace {

using nlohmann::json;
using test::ShowTest;

// Feeds the shared rundown blobs through the preset's "rundown" entry and checks what the model
// makes of them, then changes the model and checks what it writes back. A foreign write reaches
// the model once the pending store notices are processed, while load() and the presets' loaded
// signal act at once. The timing tests build segments, move the fixture's clock with advance() and
// work out each expected value from the time passed on it. The text tests call free formatting and
// parsing functions, most of them without any show.
TEST_F(ShowTest, StoredFormLoadsLenientlyAndEditsWriteEveryKey) {
  EXPECT_TRUE(rundown().data.segments.empty());
  // Each wrong value falls back alone and its neighbours are still read. The entry "x" is no
  // object, yet it keeps its place as a default segment, and the step 1 likewise keeps its place
  // before the step with a delay. Fractions are cut, not rounded: 2.7 gives overlay 2 and 3.9
  // gives delay 3.
  setPresetExt("rundown",
               json{{"title", 5},
                    {"segments", json::array({"x", {{"name", "A"}, {"duration", "90"},
                                                    {"overlay", 2.7}, {"steps", {1, {{"delay", 3.9}}}}}})}},
               false);
  rundown().load();
  ASSERT_EQ(rundown().data.segments.size(), 2u);
  const Segment& a = rundown().data.segments[0];
  const Segment& b = rundown().data.segments[1];
  EXPECT_EQ(a.name, "New Segment");
  EXPECT_EQ(b.name, "A");
  EXPECT_EQ(b.duration, 60);  // a string is no number
  EXPECT_EQ(b.overlay, 2);
  ASSERT_EQ(b.steps.size(), 2u);
  EXPECT_EQ(b.steps[1].delay, 3);
  EXPECT_EQ(rundown().data.title, "");
  // Neither stored entry has an id, so both ids here were made by the load.
  for (const Segment& s : rundown().data.segments) {
    EXPECT_GE(s.id.size(), 1u);
    EXPECT_LE(s.id.size(), 10u);
    EXPECT_EQ(s.id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  }

  QSignalSpy data(&rundown(), &Rundown::dataChanged);
  // The edit's result is normalised before it is kept: -5 becomes 0.
  rundown().edit([](RundownData& d) { d.segments[0].duration = -5; });
  test::processPending();  // the store's notice of our own write
  // One signal for the edit and none for the notice that follows, so the model does not take its
  // own write for a foreign one.
  EXPECT_EQ(data.count(), 1);
  EXPECT_EQ(rundown().data.segments[0].duration, 0);
  const json stored = presetExt("rundown");
  // Every key is written even at its default, as the empty notes show. The Http segment spelled
  // out in the stored-form test below has 14 keys, "origin" among them; this one, whose origin was
  // never set, has 13.
  EXPECT_EQ(stored["segments"][0].size(), 13u);
  EXPECT_EQ(stored["segments"][0]["notes"], "");
  EXPECT_TRUE(Store::get().production.unsaved);
  // A change that throws leaves the data as it was.
  EXPECT_THROW(rundown().edit([](RundownData& d) {
    // The list is emptied before the throw, so finding two segments afterwards shows that a
    // half-done change is not kept.
    d.segments.clear();
    throw std::runtime_error("no");
  }),
               std::runtime_error);
  EXPECT_EQ(rundown().data.segments.size(), 2u);
}

TEST_F(ShowTest, APresetLoadStopsTheShowAndAForeignWriteIsFollowed) {
  segments({seg("One", 60), seg("Two", 60)});
  rundown().next();
  ASSERT_TRUE(rundown().running);
  // Another writer replaces the stored rundown: the show goes on.
  json other = toJson(rundown().data);
  // The copy keeps the segments' ids, and the current segment is known by its id, so it stays on
  // air through the replacement.
  other["segments"][1]["name"] = "Second";
  setPresetExt("rundown", other, false);
  test::processPending();
  EXPECT_EQ(rundown().data.segments[1].name, "Second");
  EXPECT_EQ(rundown().currentIndex(), 0);

  // Both spies start after the foreign write has been followed, so they count the signals of the
  // preset load alone.
  QSignalSpy data(&rundown(), &Rundown::dataChanged);
  QSignalSpy live(&rundown(), &Rundown::liveChanged);
  Q_EMIT Presets::get().loaded();
  EXPECT_FALSE(rundown().running);
  EXPECT_FALSE(rundown().started);
  EXPECT_TRUE(rundown().currentId.empty());
  EXPECT_TRUE(rundown().startedAt.empty());
  EXPECT_EQ(data.count(), 1);
  EXPECT_EQ(live.count(), 1);
}

// A preset read ahead of its open has its rundown read with it: the load
// takes that reading (the ids it gave segments stored without one
// included) for the blob it was read from, and reads a blob put in its
// place anew.
TEST_F(ShowTest, ARundownReadAheadOfItsInstallIsTheOneLoaded) {
  // B is stored without an id on purpose. Reading the blob a second time would give B a different
  // id, so comparing ids tells a reused reading from a new one.
  setPresetExt("rundown",
               json{{"title", "Ahead"},
                    {"segments", json::array({{{"id", "a1"}, {"name", "A"}}, {{"name", "B"}}})}},
               false);
  const auto readAhead = [] {
    BlobsRead read = blobReadersNow()(Store::get().production);
    EXPECT_EQ(read.size(), 1u);
    return read;
  };
  BlobsRead read = readAhead();
  ASSERT_EQ(read.size(), 1u);
  // The id is copied out here because the reading is moved away in the next block. The cast throws
  // if the reader stored another type.
  const std::string givenId =
      std::any_cast<const RundownRead&>(read[0].value).data.segments.at(1).id;
  {
    // The block keeps this object alive across load() and ends it before the next reading is made.
    const InstallingBlobsRead installing(std::move(read));
    rundown().load();
  }
  EXPECT_EQ(rundown().data.title, "Ahead");
  ASSERT_EQ(rundown().data.segments.size(), 2u);
  EXPECT_EQ(rundown().data.segments[0].id, "a1");
  EXPECT_EQ(rundown().data.segments[1].id, givenId);

  read = readAhead();
  // The blob is replaced after it was read, so the reading in hand describes "Ahead" and its two
  // segments. Loading must give C, not that older content.
  setPresetExt("rundown", json{{"segments", json::array({{{"id", "c1"}, {"name", "C"}}})}}, false);
  {
    const InstallingBlobsRead installing(std::move(read));
    rundown().load();
  }
  ASSERT_EQ(rundown().data.segments.size(), 1u);
  EXPECT_EQ(rundown().data.segments[0].name, "C");
}

TEST_F(ShowTest, AnotherWritersBlobIsFollowedHoweverPutAndAnEqualOneChangesNothing) {
  // Stored without ids: the rundown gives its segments ids of its own.
  const json blob{{"segments", json::array({{{"name", "A"}}, {{"name", "B"}}})}};
  setPresetExt("rundown", blob, false);
  rundown().load();
  rundown().next();
  const std::string onAir = rundown().currentId;
  ASSERT_FALSE(onAir.empty());
  QSignalSpy data(&rundown(), &Rundown::dataChanged);
  // Writes the blob straight into the store's state without setPresetExt, to show that following a
  // write does not depend on which way it came.
  const auto put = [](const json& value) {
    Store::get().update([&](ProductionState& p) { p.ext.write("rundown") = value; }, false);
  };
  // The same blob again, through the setter or a change function; another
  // module's blob.
  setPresetExt("rundown", blob, false);
  test::processPending();
  put(blob);
  test::processPending();
  setPresetExt("scheduler", json{{"events", json::array()}}, false);
  test::processPending();
  // Reading an equal blob again would give both segments new ids and take the current one off air.
  // No signal and an unchanged current id show that it was not read again.
  EXPECT_EQ(data.count(), 0);
  EXPECT_EQ(rundown().currentId, onAir);

  json renamed = blob;
  renamed["segments"][1]["name"] = "Second";
  put(renamed);
  test::processPending();
  EXPECT_EQ(data.count(), 1);
  ASSERT_EQ(rundown().data.segments.size(), 2u);
  EXPECT_EQ(rundown().data.segments[1].name, "Second");
  // A blob without ids gives new ones: what was on air is no longer there.
  EXPECT_NE(rundown().data.segments[0].id, onAir);
  EXPECT_TRUE(rundown().currentId.empty());
}

// The stored form written over whatever the blob held is the text of the
// stored form built afresh, with its members' types (numbers a file gave
// back as unsigned are written as the stored form has them).
TEST(RundownStoredForm, WritingOverAnyBlobGivesTheStoredFormBuiltAfresh) {
  Segment remote;
  remote.id = "r1";
  remote.name = "Remote";
  remote.origin = CallOrigin::Http;
  remote.steps = {{"Cut", "1", "", 0}, {"SetText", "2", "x", 1500}};
  Segment plain;
  plain.id = "p1";
  plain.notes = "a note longer than the buffer of a short string";
  Segment other = plain;
  other.id = "p2";
  const RundownData data{"Show", {plain, remote, other}};
  const std::string expected = toJson(data).dump();
  // The starting blobs cover a non-object, members of wrong types beside a foreign key, more rows
  // than the data (four against three), fewer (one), the same text parsed back, and a list mixing
  // a partial row, a number and a row with malformed steps.
  const json blobs[] = {
      nullptr,
      5,
      json::array({1, 2}),
      json{{"title", 1}, {"segments", "x"}, {"extra", {1, 2}}},
      toJson(RundownData{"Old", {remote, plain, remote, plain}}),
      toJson(RundownData{"", {remote}}),
      json::parse(expected),
      json::parse(R"({"title":"Show","segments":[{"id":"p1"},7,{"steps":[1,{"delay":"9"}]}]})")};
  // The loop copies each blob because storeInto changes its argument. The text from before the
  // write is kept to name the failing case.
  for (json stored : blobs) {
    const std::string before = stored.dump();
    storeInto(stored, data);
    // The texts are compared because nlohmann's == holds 60 and 60.0 equal, though they are
    // written differently.
    EXPECT_EQ(stored.dump(), expected) << before;
  }
  // Pins the format itself, which comparing two results of the same code cannot do. The keys come
  // out in alphabetical order, durations as fractions (60.0) and delays as whole numbers (1500).
  EXPECT_EQ(toJson(RundownData{"T", {remote}}).dump(),
            R"({"segments":[{"autoAdvance":false,"colour":"","duration":60.0,"id":"r1",)"
            R"("input":"","name":"Remote","notes":"","origin":"http","overlay":0,)"
            R"("overlayInput":"","overlayOut":true,"steps":[{"delay":0,"function":"Cut",)"
            R"("input":"1","value":""},{"delay":1500,"function":"SetText","input":"2",)"
            R"("value":"x"}],"transition":"Cut","transitionDuration":500.0}],"title":"T"})");
}

TEST(RundownTexts, ClockTextsFollowTheZone) {
  // The zone has to be set and applied with tzset() before the clock object is made and asked for
  // a text.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  ClockTexts clock;
  // This is 2026-06-01 12:00 UTC, two hours behind Berlin's summer time.
  EXPECT_EQ(clock.text(1780315200000), "14:00:00");  // summer time
  // Milliseconds are cut: 59.999 s past the minute still reads :59 and does not round up to
  // 14:01:00.
  EXPECT_EQ(clock.text(1780315200000 + 59999), "14:00:59");
  EXPECT_EQ(clock.text(1767268800000), "13:00:00");  // 2026-01-01 12:00 UTC, winter
}

TEST(RundownTexts, DurationsAndTheirParsing) {
  // Times are cut toward zero, so 59999 ms is 00:59 and -500 ms is 00:00 without a sign. Hours
  // appear from 3600000 ms on. The plus flag marks 5000 as +00:05 but leaves zero bare.
  const struct {
    double ms;
    bool plus;
    const char* text;
  } formats[] = {{59999, false, "00:59"},  {3600000, false, "1:00:00"}, {-500, false, "00:00"},
                 {-61000, false, "-01:01"}, {0, true, "00:00"},        {5000, true, "+00:05"},
                 {3723000, false, "1:02:03"}, {330000, false, "05:30"}};
  for (const auto& f : formats) EXPECT_EQ(fmtDuration(f.ms, f.plus), f.text) << f.ms;
  // A countdown rounds up instead: 0.1 s left still shows 00:01, -0.1 s shows 00:00 and -5.5 s
  // shows -00:05. It therefore reaches 00:00 only when no time is left.
  EXPECT_EQ(fmtCountdown(100), "00:01");
  EXPECT_EQ(fmtCountdown(-100), "00:00");
  EXPECT_EQ(fmtCountdown(-5500), "-00:05");

  // The answer -1 means the text was refused, which keeps it apart from a valid zero such as
  // "00:00:00". Halves round up (1.5 to 2, 12.5 to 13). A number after a unit needs its own unit,
  // so "1h30" fails. A last field above 59 is accepted, as "0:99" is 99, but three digits there
  // are not.
  const struct {
    const char* text;
    double seconds;
  } parses[] = {{" 1H 30M ", 5400}, {"1.5", 2},        {"5 m", 300},
                {"abc", -1},        {"", -1},          {"h", -1},
                {"1h30", -1},       {"1:02:03", 3723}, {"90:00", 5400},
                {"5:7", 307},       {"0:99", 99},      {"12.5 s", 13},
                {"2min", 120},      {"10sec", 10},     {"99999999999:00", -1},
                {"1:2:3", 3723},    {"00:00:00", 0},   {"1:02:03:04", -1},
                {":30", -1},        {"1::3", -1},      {"5:123", -1},
                {"1:", -1},         {"1:02:3s", -1}};
  for (const auto& p : parses) EXPECT_EQ(parseDuration(p.text), p.seconds) << p.text;
}

TEST_F(ShowTest, LabelsTransitionChoicesAndColours) {
  EXPECT_EQ(inputLabel("3"), "3 Blue");
  // An input that is not found keeps its stored key behind a warning sign, so the user still sees
  // what was meant; an empty key gives an empty label.
  EXPECT_EQ(inputLabel("gone"), QStringLiteral("\u26A0 gone"));
  EXPECT_EQ(inputLabel(""), "");
  const auto& choices = transitionChoices();
  // The sum follows the order of the list: indexes 2 to 5 are the numbered transitions, 6 is
  // Preview, 18 more follow, and the eight stingers end it at index 32.
  ASSERT_EQ(choices.size(), 2u + 4 + 1 + 18 + 8);
  EXPECT_EQ(choices[2].label, "Transition 1");
  EXPECT_EQ(choices[2].value, "Transition1");
  EXPECT_EQ(choices[6].value, "Preview");
  EXPECT_EQ(choices.back().value, "Stinger8");
  EXPECT_EQ(transitionLabel("Preview"), "Preview only");
  // A name that is not among the choices is shown as it stands.
  EXPECT_EQ(transitionLabel("Odd"), "Odd");
  EXPECT_EQ(remainingColour(-1, false), QColor("#FF3B30"));
  // The 30 s limit belongs to the warning colour, one millisecond more is already green. With the
  // second argument true the sign of the time no longer matters.
  EXPECT_EQ(remainingColour(30000, false), QColor("#FF9500"));
  EXPECT_EQ(remainingColour(30001, false), QColor("#3CDC5A"));
  EXPECT_EQ(remainingColour(-1, true), QColor("#D8DADD"));
}

// The one-pass start times and statuses agree with the per-segment queries.
void expectOnePassAgrees(const Rundown& rd) {
  // Both lists must have an entry for each segment, as they are indexed by its position. A segment
  // without a start time is -1 here and an invalid QDateTime in the single query.
  const auto starts = rd.startTimesMs();
  const auto codes = rd.statuses();
  for (int i = 0; i < static_cast<int>(rd.data.segments.size()); ++i) {
    const QDateTime t = rd.startTime(i);
    EXPECT_EQ(starts[i], t.isValid() ? t.toMSecsSinceEpoch() : -1) << i;
    EXPECT_EQ(codes[i], rd.status(i)) << i;
  }
}

TEST_F(ShowTest, TimingBeforeDuringAndAfterTheShow) {
  segments({seg("A", 60), seg("B", 60), seg("C", 60)});
  expectOnePassAgrees(rundown());
  EXPECT_EQ(rundown().timeToEnd(), 180000);
  // Before the start the times are counted from now: C follows A and B, 2 x 60 s = 120 s.
  EXPECT_EQ(rundown().startTime(2), rundown().wallNow().addSecs(120));
  EXPECT_EQ(rundown().status(0), kNext);

  rundown().next();
  advance(30000);
  rundown().next();  // B on air
  advance(70000);
  // B has run 70 s of its 60 s; the added 20 s make 80 s planned and so leave 10 s.
  rundown().addTime(20);
  EXPECT_EQ(rundown().plannedMs(1), 80000);
  EXPECT_EQ(rundown().remaining(), 10000);
  EXPECT_EQ(rundown().segmentElapsed(), 70000);
  // What is left of B, plus C, plus the 100 s already run, less the planned 180 s: -10 s, so the
  // show ends early. A gave back 30 s and B took 20 s.
  EXPECT_EQ(rundown().overUnder(), 10000 + 60000 + 100000 - 180000);
  EXPECT_EQ(rundown().status(0), kDone);
  EXPECT_EQ(rundown().actual(0), 30000);
  expectOnePassAgrees(rundown());
  rundown().stop();
  advance(50000);  // held: everything freezes
  EXPECT_EQ(rundown().remaining(), 10000);
  EXPECT_EQ(rundown().showElapsed(), 100000);
  rundown().start();  // resumes
  advance(1000);
  // The 50 s on hold are not counted: 70 s before the hold and 1 s after it.
  EXPECT_EQ(rundown().segmentElapsed(), 71000);

  // The extra time was 20 s, and taking off 600 s would make it -580 s. It stops at -60 s, where
  // B's planned time is exactly zero.
  rundown().addTime(-600);  // never below an empty planned time
  EXPECT_EQ(rundown().extraMs, -60000);
  rundown().next();
  rundown().next();  // past the last: finished
  EXPECT_TRUE(rundown().finished);
  EXPECT_EQ(rundown().timeToEnd(), 0);
  EXPECT_EQ(rundown().nextIndex(), -1);
  EXPECT_EQ(rundown().projectedEnd(), rundown().finishedAt);
  for (int i = 0; i < 3; ++i) EXPECT_NE(rundown().status(i), kOnAir);
  expectOnePassAgrees(rundown());
  rundown().select(2);  // back on air after the finish; A and B keep their times
  expectOnePassAgrees(rundown());
  // Removes C, the segment on air, a state in which the show has started but has no current
  // segment.
  rundown().edit([](RundownData& d) { d.segments.erase(d.segments.begin() + 2); });
  expectOnePassAgrees(rundown());  // on air removed: started, nothing on air
  EXPECT_EQ(failure("RundownAddTime", "5"), "No segment on air");
}

TEST_F(ShowTest, AnOpenSegmentCountsOnlyAddedTime) {
  segments({seg("Open", 0)});
  rundown().next();
  advance(40000);
  // A duration of 0 makes the segment open: after 40 s it is not 40 s over, it has nothing to
  // count against.
  EXPECT_EQ(rundown().remaining(), 0);
  EXPECT_EQ(rundown().timeToEnd(), 0);
  // Added time gives it a planned time of 30 s, and the 40 s already run count against that: 10 s
  // over.
  rundown().addTime(30);
  EXPECT_EQ(rundown().remaining(), -10000);
}

}  // namespace
}  // namespace brv::show
