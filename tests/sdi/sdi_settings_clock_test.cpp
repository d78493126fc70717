// SDI data settings (merge, clamps, type errors) and the house timecode of
// every mode, in injected time.
#include "sdi_data_fixture.h"

#include "app/module_ext.h"
#include "sdi/data/controls.h"
#include "sdi/data/production_links.h"

using namespace brv;
using namespace brv::sdidata;
using nlohmann::json;

namespace {

std::string house(double fps) { return houseTimecode(fps); }

}  // namespace

TEST(SdiSettings, MergeClampsRefusesWrongTypesAndIgnoresOthers) {
  SdiSettings s;
  EXPECT_EQ(toJson(s).size(), 25u);
  EXPECT_TRUE(toJson(s)["afd"].is_string());
  // Page numbers outside 100 to 899 are pulled to the nearer end: 50 is stored as 100 and 950 as
  // 899.
  for (auto [page, stored] : {std::pair{50, 100}, {950, 899}, {150, 150}}) {
    SdiSettings t;
    mergeSettings(t, {{"teletextPage", page}});
    EXPECT_EQ(t.teletextPage, stored) << page;
  }
  SdiSettings u;
  // A strict merge is all or nothing: cea608 has a valid value here, yet it keeps its default
  // because dropFrame in the same object has the wrong type.
  EXPECT_THROW(mergeSettings(u, {{"cea608", false}, {"dropFrame", "yes"}}), json::type_error);
  EXPECT_TRUE(u.cea608);
  EXPECT_THROW(mergeSettings(u, {{"tally", 1}}), json::type_error);
  mergeSettings(u, json::array({1, 2}));
  mergeSettings(u, {{"unknown", 1}, {"tcMode", "Free Run"}});
  EXPECT_EQ(u.tcMode, "Free Run");

  test::WarningCapture warnings;
  SdiSettings v;
  // The lenient merge drops bad values singly: dropFrame and teletextPage keep their defaults and
  // share one warning, while hdr is still taken.
  mergeSettingsLeniently(v, {{"dropFrame", "yes"}, {"teletextPage", "x"}, {"hdr", "PQ"}});
  EXPECT_TRUE(v.dropFrame);
  EXPECT_EQ(v.teletextPage, 888);
  EXPECT_EQ(v.hdr, "PQ");
  EXPECT_EQ(warnings.warnings().size(), 1);
}

TEST(SdiSettings, StoredSettingsLoadAndChangesStoreAndRejam) {
  test::resetSdi();
  test::SdiClock clock;
  setSettingsExt("decklink", {{"other", 1}, {"sdi", {{"teletext", true}, {"dropFrame", "x"}}}});
  loadStoredSettings(false);
  EXPECT_TRUE(currentSettings().teletext);
  EXPECT_TRUE(currentSettings().dropFrame);

  // The jam count shows whether the house clock was restarted. A caption switch must leave the
  // running timecode alone; a new tcStart must restart it.
  const uint64_t jams = runClocks().jamCount;
  setOutSettings({{"cea608", false}});
  EXPECT_EQ(runClocks().jamCount, jams);
  setOutSettings({{"tcStart", "10:00:00:00"}});
  EXPECT_EQ(runClocks().jamCount, jams + 1);
  const json stored = settingsExt("decklink");
  // Storing the SDI settings must keep neighbouring keys of the module, such as "other".
  EXPECT_EQ(stored["other"], 1);
  EXPECT_EQ(stored["sdi"]["tcStart"], "10:00:00:00");
  EXPECT_EQ(stored["sdi"]["cea608"], false);
  // A refused change must leave the running settings as they were.
  EXPECT_THROW(setOutSettings({{"dropFrame", "no"}}), json::type_error);
  EXPECT_EQ(currentSettings().tcStart, "10:00:00:00");

  // A reload starts from the defaults.
  setSettingsExt("decklink", {{"sdi", {{"afd", "8"}}}});
  loadStoredSettings(true);
  EXPECT_EQ(currentSettings().afd, "8");
  EXPECT_EQ(currentSettings().tcStart, "00:00:00:00");
  EXPECT_TRUE(currentSettings().cea608);
}

TEST(SdiHouseClock, FreeRunRecordRunAndTimeOfDay) {
  test::resetSdi();
  test::SdiClock clock;
  setOutSettings({{"tcMode", "Free Run"}, {"tcStart", "01:00:00:00"}});
  EXPECT_EQ(house(25), "01:00:00:00");
  clock.advance(2000);
  EXPECT_EQ(house(25), "01:00:02:00");

  // 29.97: frames at the true rate, with and without drop-frame labels.
  setOutSettings({{"tcStart", "00:00:00:00"}});
  clock.advance(60060);  // 1800 frames at 29.97
  // Drop-frame counting skips the labels ;00 and ;01 at the start of minute one, so frame 1800 is
  // labelled 00:01:00;02.
  EXPECT_EQ(house(30000.0 / 1001), "00:01:00;02");
  setOutSettings({{"dropFrame", false}});
  // Switching dropFrame relabels the same 1800 frames without restarting the count: 1800 / 30 is
  // 60 seconds.
  EXPECT_EQ(house(30000.0 / 1001), "00:01:00:00");
  // Ten hours on, non-drop counting still matches the frames sent.
  clock.advance(36036000);  // 1,080,000 frames at 29.97
  // 1,080,000 + 1,800 frames at 30 labels a second make 36,060 seconds, which is 10:01:00.
  EXPECT_EQ(house(30000.0 / 1001), "10:01:00:00");

  setOutSettings({{"tcMode", "Record Run"}, {"tcStart", "00:00:10:00"}, {"dropFrame", true}});
  EXPECT_EQ(house(25), "00:00:10:00");
  clock.advance(5000);
  EXPECT_EQ(house(25), "00:00:10:00");  // not recording: stands still
  noteRecording(true);
  clock.advance(2000);
  noteRecording(false);
  clock.advance(3000);
  // Only the 2 seconds between the two noteRecording calls count: 10 + 2 is 12, and the 3 seconds
  // after the stop add nothing.
  EXPECT_EQ(house(25), "00:00:12:00");
  noteRecording(true);
  clock.advance(1000);
  EXPECT_EQ(house(25), "00:00:13:00");

  setOutSettings({{"tcMode", "Time of Day"}});
  // 36,013,000 ms after midnight is 10 hours and 13 seconds.
  clock.wall = 36013000;
  EXPECT_EQ(house(25), "10:00:13:00");  // the injected wall clock
  setOutSettings({{"tcMode", "Off"}});
  EXPECT_EQ(house(25), "");
}

TEST(SdiHouseClock, InputModesFollowTheCapturedTimecode) {
  test::resetSdi();
  test::SdiClock clock;
  captured("cam", test::timecodeCapture("10:00:00:25"), 50);
  clock.advance(40);
  setOutSettings({{"tcMode", "Input"}, {"tcInput", "cam"}});
  // 40 ms is two frames at 50 fps, so captured frame 25 has become 27. At 25 fps that halves to
  // 13, rounded down.
  EXPECT_EQ(house(25), "10:00:00:13");
  setOutSettings({{"tcMode", "off"}});  // any other text follows the input on air
  // No input is on air yet, so there is no timecode to follow.
  EXPECT_EQ(house(25), "");
  OnAir air;
  air.program = "cam";
  setOnAir(air);
  EXPECT_EQ(house(50), "10:00:00:27");
  clock.advance(2000);
  EXPECT_EQ(house(50), "");  // stale
}

TEST(SdiRecordingTimecode, InputHouseAndTimeOfDay) {
  test::resetSdi();
  test::SdiClock clock;
  captured("cam", test::timecodeCapture("10:00:00:00"), 25);
  clock.advance(400);
  EXPECT_EQ(recordingTimecodeFor("cam", 25), "10:00:00:10");
  captured("late", test::timecodeCapture("23:59:59:24"), 25);
  clock.advance(80);
  // 80 ms is two frames at 25 fps: the first wraps past midnight to 00:00:00:00, the second gives
  // frame 01.
  EXPECT_EQ(recordingTimecodeFor("late", 25), "00:00:00:01");
  captured("norate", test::timecodeCapture("01:00:00:00"), 0);
  EXPECT_EQ(recordingTimecodeFor("norate", 50), "01:00:00:00");

  clock.advance(2000);
  // The clock has moved 400 + 80 + 2000 ms in all, which is 62 frames at 25 fps: 2 seconds and 12
  // frames.
  EXPECT_EQ(recordingTimecodeFor("cam", 25), "10:00:02:12");  // house: the wall clock
  setOutSettings({{"tcMode", "Off"}});
  // Index 8 is the separator after HH:MM:SS. With the house mode Off a recording still gets a
  // timecode, and dropFrame decides between ';' and ':'.
  EXPECT_EQ(recordingTimecodeFor("cam", 30000.0 / 1001).find(';'), 8u);
  setOutSettings({{"dropFrame", false}});
  EXPECT_EQ(recordingTimecodeFor("", 30000.0 / 1001).find(';'), std::string::npos);
  setOutSettings({{"tcMode", "Input"}, {"tcInput", "cam"}});
  // With the mode set to Input and that input stale, the result is empty; time of day does not
  // step in.
  EXPECT_EQ(recordingTimecodeFor("", 25), "");
  setOutSettings({{"recordingTimecode", false}});
  EXPECT_EQ(recordingTimecodeFor("late", 25), "");
}
