#include <gtest/gtest.h>

#include <thread>

#include "sdi/decklink/device_list.h"
#include "sdi/decklink/modes.h"
#include "decklink_fixture.h"
#include "test_support.h"

using namespace brv;
using nlohmann::json;

namespace {

// The defaults -1 and 0 describe a device that is not one of several channels on a card, and its
// card text then has no channel part.
dl::Device named(const char* name, const char* model, int subIndex = -1, int subCount = 0) {
  dl::Device d;
  d.name = name;
  d.model = model;
  d.subDeviceIndex = subIndex;
  d.subDeviceCount = subCount;
  return d;
}

}  // namespace

TEST(DeckLinkDevices, IdsFollowPersistentIdsOrNameOccurrence) {
  test::useCards(test::cards({test::card("X"), test::card("X"), test::card("Y", {{"persistentId", -42}})}));
  const auto list = dl::devices();
  ASSERT_EQ(list.size(), 3u);
  // Without a persistent id the id is the name plus its occurrence, counted from 1 in list order.
  // A persistent id is used as it stands, also when negative.
  EXPECT_EQ(list[0].id, "name:X#1");
  EXPECT_EQ(list[1].id, "name:X#2");
  EXPECT_EQ(list[2].id, "pid:-42");
  EXPECT_EQ(list[0].label, "X (card 1)");
  EXPECT_EQ(list[1].label, "X (card 2)");

  // A name key finds the first namesake; "X 3" the device named X.
  EXPECT_EQ(dl::findDevice("name:X#7")->id, "name:X#1");
  // An occurrence that exists is matched exactly. The fallback to the first namesake applies only
  // to one that does not, such as #7 above.
  EXPECT_EQ(dl::findDevice("name:X#2")->id, "name:X#2");
  EXPECT_EQ(dl::findDevice("X 3")->id, "name:X#1");
  EXPECT_EQ(dl::findDevice("pid:-42")->name, "Y");
  EXPECT_FALSE(dl::findDevice("Z"));
  EXPECT_EQ(dl::driverProblem(), "");
  EXPECT_EQ(dlsi_live_objects(), 0);
}

TEST(DeckLinkDevices, CardAndLabelTexts) {
  struct Case {
    std::vector<dl::Device> list;
    std::vector<std::pair<QString, QString>> cardLabel;
  };
  // Names that already differ, "M (1)" and "M (2)", stay as labels, while equal ones get the card
  // number added. In the list with channel indexes 0, 1, 0, 2 the second 0 starts card 2. D, with
  // index 2, then belongs to card 2 as channel 3, although card 1 has no such channel either.
  const Case cases[] = {
      {{named("M", "M")}, {{"", "M"}}},
      {{named("M (1)", "M"), named("M (2)", "M")}, {{"card 1", "M (1)"}, {"card 2", "M (2)"}}},
      {{named("M", "M"), named("M", "M")}, {{"card 1", "M (card 1)"}, {"card 2", "M (card 2)"}}},
      {{named("Duo A", "M", 0, 4), named("Duo B", "M", 1, 4), named("Duo C", "M", 2, 4)},
       {{"M card, channel 1 of 4", "Duo A"}, {"M card, channel 2 of 4", "Duo B"}, {"M card, channel 3 of 4", "Duo C"}}},
      {{named("A", "M", 0, 4), named("B", "M", 1, 4), named("C", "M", 0, 4), named("D", "M", 2, 4)},
       {{"M card 1, channel 1 of 4", "A"},
        {"M card 1, channel 2 of 4", "B"},
        {"M card 2, channel 1 of 4", "C"},
        {"M card 2, channel 3 of 4", "D"}}},
      {{named("Studio", "M")}, {{"M", "Studio"}}},
  };
  for (const Case& c : cases) {
    // nameCards writes the texts into the list it is given, so it works on a copy of the constant
    // case.
    std::vector<dl::Device> list = c.list;
    dl::nameCards(list);
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].card, c.cardLabel[i].first) << list[i].name.toStdString();
      EXPECT_EQ(list[i].label, c.cardLabel[i].second) << list[i].name.toStdString();
    }
  }
}

TEST(DeckLinkDevices, DriverProblemTexts) {
  struct Case {
    json doc;
    const char* starts;
  };
  // A version that does not start with a number counts as too old. With no version information the
  // message keeps two spaces where the version would stand. The missing driver has to stay last,
  // as the checks after the loop rely on it.
  const Case cases[] = {
      {test::cards({test::card("A")}, "11.5"), "Blackmagic Desktop Video 11.5 is too old"},
      {test::cards({test::card("A")}, "12.0"), ""},
      {test::cards({test::card("A")}, "x.1"), "Blackmagic Desktop Video x.1 is too old"},
      {test::cards({}, "12.1"), "Blackmagic Desktop Video 12.1 is installed, but it reports no devices."},
      {json{{"devices", json::array()}, {"noInformation", true}},
       "Blackmagic Desktop Video  is installed, but it reports no devices."},
      {json{{"missing", true}}, "Blackmagic Desktop Video is not installed. Install it from "},
  };
  for (const Case& c : cases) {
    test::useCards(c.doc);
    const QString problem = dl::driverProblem();
    // Every text starts with an empty string, so the case without a problem needs a comparison for
    // equality.
    if (*c.starts == 0)
      EXPECT_EQ(problem, "") << c.doc.dump();
    else
      EXPECT_TRUE(problem.startsWith(c.starts)) << problem.toStdString();
  }
  // Still the state left by the last case, the missing driver: no list from an earlier scan may
  // remain.
  EXPECT_FALSE(dl::driverAvailable());
  EXPECT_TRUE(dl::devices().empty());
}

TEST(DeckLinkDevices, AHungScanIsReportedAfterFiveSecondsAndWaitedForNoMore) {
  // This scan finishes before the hang is set, so there is a cached list to fall back on.
  test::useCards(test::cards({test::card("A")}));
  dlsi_set_hang(1);
  // Detached because the call returns only once the hang is lifted; joining here would block the
  // test. The lambda captures nothing, so it needs none of the test's locals.
  std::thread([] { dl::devices(true); }).detach();  // the scan blocks in the driver
  EXPECT_TRUE(test::waitFor([] { return !dl::driverResponding(); }));
  EXPECT_TRUE(dl::driverProblem().startsWith("The Blackmagic Desktop Video driver is not responding."));
  // The cached list still answers, without waiting.
  EXPECT_EQ(dl::devices().size(), 1u);
  // Lets the blocked scan go on. Waiting for the driver to respond again keeps the hang from
  // reaching the next test.
  dlsi_set_hang(0);
  EXPECT_TRUE(test::waitFor([] { return dl::driverResponding(); }));
}

TEST(DeckLinkDevices, FourccAndConnections) {
  // The two low bytes are the letters h and i, and the two zero bytes above them each become a
  // question mark.
  EXPECT_EQ(dl::fourcc(0x6869), "??hi");
  EXPECT_EQ(dl::fourcc(dlapi::fourcc("2vuy")), "2vuy");
  // Connections are a bit mask: 5 is 1 + 4, which gives SDI and Optical SDI. The way back from a
  // name is case-sensitive and gives 0 for an unknown one.
  EXPECT_EQ(dl::connectionNames(5), QStringList({"SDI", "Optical SDI"}));
  EXPECT_EQ(dl::connectionOf("HDMI"), 2);
  EXPECT_EQ(dl::connectionOf("hdmi"), 0);
}

// Each of the first three modes breaks one rule: a zero size, a negative duration, a code that is
// not four characters long. They are dropped one by one and the card keeps its good mode, whose
// rate is scale over duration, 25000 / 1000 = 25.
TEST(DeckLinkDevices, BadModesInCardsAreRefusedOthersStay) {
  const json modes = json::parse(R"([
    {"code":"zero","name":"0x0","width":0,"height":0,"duration":1000,"scale":25000},
    {"code":"negr","name":"negative","width":1920,"height":1080,"duration":-1000,"scale":25000},
    {"code":"toolong","name":"bad code","width":1920,"height":1080,"duration":1000,"scale":25000},
    {"code":"Hp25","name":"1080p25","width":1920,"height":1080,"duration":1000,"scale":25000}])");
  test::useCards(test::cards({test::card("A", {{"modes", modes}})}));
  const auto list = dl::devices();
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0].inputModes.size(), 1u);
  EXPECT_EQ(list[0].inputModes[0].name, "1080p25");
  EXPECT_EQ(list[0].inputModes[0].fps, 25.0);
}

// ---- modes ------------------------------------------------------------------

namespace {

dl::Mode mode(const char* name, int w, int h, double fps, bool interlaced) {
  dl::Mode m;
  m.name = name;
  m.width = w;
  m.height = h;
  m.fps = fps;
  m.interlaced = interlaced;
  return m;
}

}  // namespace

// Interlaced modes are named by their field rate, twice the frame rate: 25 becomes 50i. The match
// with a standard rate is tight. 23.98 still counts as 23.976, but 29.94 is too far from 29.97, so
// it gets the plain "59.88i" without a prefix. Other rates are rounded to one decimal, 119.88 to
// 119.9.
TEST(DeckLinkModes, RateNames) {
  const std::pair<dl::Mode, const char*> cases[] = {
      {mode("", 1920, 1080, 25, true), "PAL 50i"},          {mode("", 1920, 1080, 24, true), "48i"},
      {mode("", 1920, 1080, 29.94, true), "59.88i"},        {mode("", 1920, 1080, 23.976, false), "FILM 23.976p"},
      {mode("", 1920, 1080, 23.98, false), "FILM 23.976p"}, {mode("", 1920, 1080, 120, false), "120p"},
      {mode("", 1920, 1080, 119.88, false), "119.9p"},      {mode("", 1920, 1080, 0, false), "0p"},
      {mode("", 1920, 1080, 59.94, false), "NTSC 59.94p"},  {mode("", 1920, 1080, 30, true), "NTSC 60i"}};
  for (const auto& [m, name] : cases) EXPECT_EQ(dl::rateName(m), name) << m.fps;
}

TEST(DeckLinkModes, FindAndMatch) {
  const std::vector<dl::Mode> modes = {mode("1080i50", 1920, 1080, 25, true), mode("1080p50", 1920, 1080, 50, false),
                                       mode("1080p25", 1920, 1080, 25, false), mode("nofps", 1280, 720, 0, false)};
  EXPECT_EQ(dl::findMode(modes, "1080p25")->name, "1080p25");
  // A mode is found by its own name or by size and rate name, with blanks around the text ignored.
  EXPECT_EQ(dl::findMode(modes, "  1920x1080 PAL 50i ")->name, "1080i50");
  EXPECT_EQ(dl::findMode(modes, "1920x1080 PAL 25p")->name, "1080p25");
  EXPECT_EQ(dl::findMode(modes, "1920x1080 NTSC 30p"), nullptr);
  // The width does not fit an int. It must end as "not found" and not wrap round to some other
  // size.
  EXPECT_EQ(dl::findMode(modes, "99999999999x1080 PAL 25p"), nullptr);
  EXPECT_EQ(dl::findMode(modes, "Auto"), nullptr);

  EXPECT_EQ(dl::matchMode(modes, 1920, 1080, 50, false)->name, "1080p50");
  // 50 can mean fields as well as frames: 1080i50 runs at 25 frames and so 50 fields a second. An
  // interlaced match is also taken for a progressive request when the list has nothing better, as
  // the next check shows.
  EXPECT_EQ(dl::matchMode(modes, 1920, 1080, 50, true)->name, "1080i50");
  const std::vector<dl::Mode> interlacedOnly = {modes[0]};
  EXPECT_EQ(dl::matchMode(interlacedOnly, 1920, 1080, 50, false)->name, "1080i50");
  // The 1280x720 mode has a rate of 0, which marks it as unknown; it must not pass as close to
  // 0.01.
  EXPECT_EQ(dl::matchMode(modes, 1280, 720, 0.01, false), nullptr);
  EXPECT_EQ(dl::matchMode({}, 1920, 1080, 25, false), nullptr);
}
