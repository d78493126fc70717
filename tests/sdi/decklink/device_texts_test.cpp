#include <gtest/gtest.h>

#include "sdi/decklink/device_texts.h"
#include "sdi/decklink/device_users.h"
#include "decklink_fixture.h"
#include "engine/engine_test_support.h"

using namespace brv;
using nlohmann::json;

namespace {

dl::Device only(const json& extra) {
  test::useCards(test::cards({test::card("Card", extra)}));
  return dl::devices().at(0);
}

}  // namespace

TEST(DeckLinkTexts, StateTextFollowsBusyBitsSignalAndMode) {
  struct Case {
    json status;
    const char* state;
  };
  // Bit 1 of "busy" means input and bit 2 output; bit 4 alone still counts as free. For an input
  // the detected mode is named first, and the current one when the detected mode is "none". If the
  // signal state cannot be read, nothing is said about a signal.
  const Case cases[] = {
      {{{"busy", 1}, {"visl", false}}, "in use: input, no signal"},
      {{{"busy", 1}, {"visl", true}, {"dvim", "Hp25"}}, "in use: input, signal 1080p25"},
      {{{"busy", 1}, {"visl", true}, {"dvim", "none"}, {"cvim", "Hp50"}}, "in use: input, signal 1080p50"},
      {{{"busy", 1}, {"visl", "unreadable"}}, "in use: input"},
      {{{"busy", 2}, {"cvom", "Hp50"}}, "in use: output 1080p50"},
      {{{"busy", 4}}, "free"},
      {{{"busy", 0}}, "free"},
  };
  for (const Case& c : cases) {
    const dl::Device d = only({{"status", c.status}, {"play", true}});
    EXPECT_EQ(dl::stateText(d), c.state) << c.status.dump();
  }
  // A busy state that cannot be read gives an empty text, not "free", which would be a claim about
  // the card.
  const dl::Device unreadable = only({{"unsupported", {"busy"}}});
  EXPECT_EQ(dl::stateText(unreadable), "");
  EXPECT_EQ(dlsi_live_objects(), 0);
}

TEST(DeckLinkTexts, ListTextAndUsers) {
  test::resetProduction();
  dl::Device d = only({{"status", {{"busy", 0}}}});
  d.label = "L";
  EXPECT_EQ(dl::listText(d, ""), QString::fromUtf8("L  \u2014  free"));
  // A free device is shown without its users, even when some are passed in.
  EXPECT_EQ(dl::listText(d, "input 1"), QString::fromUtf8("L  \u2014  free"));
  d = only({{"status", {{"busy", 2}, {"cvom", "Hp50"}}}, {"play", true}});
  d.label = "L";
  d.card = "card 2";
  EXPECT_EQ(dl::listText(d, "U"), QString::fromUtf8("L  \u2014  card 2 \u00b7 in use: output 1080p50 (U)"));

  test::addInput("a", "A", "DeckLink");
  test::addInput("b", "B", "Colour");
  // Inputs are named by their position in the production: c is the third, and e, which uses the
  // device as its key, the fifth.
  test::addInput("c", "C", "DeckLink").source.deviceId = d.id.toStdString();
  test::addInput("d", "D", "DeckLink");
  test::addInput("e", "E", "DeckLink").source.params = json{{"keyDevice", d.id.toStdString()}};
  // The hook captures d by reference, so it must be cleared before d goes out of scope, as the end
  // of the test does. Output slots count from 0: slot 1 reads "External 2", while slot 0 is plain
  // "External".
  dl::runningOutputDevices() = [&] { return std::vector<std::pair<int, QString>>{{0, "x"}, {1, d.id}}; };
  EXPECT_EQ(dl::usersOf(d.id), "input 3, input 5 key, External 2");
  EXPECT_EQ(dl::usersOf("nobody"), "");
  dl::runningOutputDevices() = [&] { return std::vector<std::pair<int, QString>>{{0, d.id}}; };
  EXPECT_EQ(dl::usersOf(d.id), "input 3, input 5 key, External");
  dl::runningOutputDevices() = nullptr;
}

TEST(DeckLinkTexts, DetailsTablesEdidAndModes) {
  const json outputOnly = json::parse(R"([
    {"code":"Hp50","name":"1080p50","width":1920,"height":1080,"duration":1000,"scale":50000},
    {"code":"4k50","name":"2160p50","width":3840,"height":2160,"duration":1000,"scale":50000}])");
  const dl::Device d = only({{"play", true},
                             {"noConfiguration", true},
                             {"outputModes", outputOnly},
                             {"status", {{"edid", "bytes:300"}, {"dvim", 0}, {"dtmp", 41}}},
                             {"items", {{"vicn", 5}, {"dbus", "thun"}}}});
  const json details = dl::deviceDetails(d);
  // A card without a configuration still gets the entry, as an empty array.
  EXPECT_EQ(details["configuration"], json::array());
  ASSERT_EQ(details["attributes"].size(), 58u);
  ASSERT_EQ(details["status"].size(), 22u);
  auto entry = [&](const char* table, const char* id) {
    for (const json& e : details[table])
      if (e["id"] == id) return e;
    return json();
  };
  // The value 5 is a bit mask, 1 + 4, and is spelled out as names.
  EXPECT_EQ(entry("attributes", "vicn")["value"], "SDI, Optical SDI");
  EXPECT_EQ(entry("attributes", "dbus")["value"], "Thunderbolt");
  EXPECT_EQ(entry("attributes", "hrin")["value"], "\u2014");
  EXPECT_EQ(entry("attributes", "hrin")["supported"], false);
  // The text states the full length of 300 bytes but lists only the first 256.
  const std::string edid = entry("status", "edid")["value"];
  EXPECT_EQ(edid.rfind("300 bytes: 00 01 02", 0), 0u);
  EXPECT_EQ(std::count(edid.begin(), edid.end(), ' '), 2 + 255);  // "300 bytes:" and 256 bytes
  EXPECT_EQ(entry("status", "dtmp")["value"], 41);

  const json modes = details["modes"];
  json byName = json::object();
  // Indexed by name so that the checks do not depend on the order of the modes. A mode that can be
  // both captured and played is one entry with both flags; a missing flag means that the direction
  // is not supported.
  for (const json& m : modes) byName[m["name"].get<std::string>()] = m;
  EXPECT_EQ(byName["1080p50"], (json{{"name", "1080p50"}, {"input", true}, {"output", true}}));
  EXPECT_EQ(byName["2160p50"], (json{{"name", "2160p50"}, {"output", true}}));
  EXPECT_EQ(byName["1080p25"], (json{{"name", "1080p25"}, {"input", true}}));

  const json status = dl::deviceStatus(d);
  EXPECT_EQ(status["detected"]["mode"], "");
  EXPECT_EQ(status["temperature"], 41);
  // A value the card does not report is left out of the status rather than given a default.
  EXPECT_FALSE(status.contains("reference"));
  EXPECT_EQ(dlsi_live_objects(), 0);
}

// Without the driver object nothing can be read from the card, but both documents keep their set
// of entries. The state is empty, and the list line then shows just the label and card, without
// the user passed in.
TEST(DeckLinkTexts, DocumentsWithoutTheDriverKeepTheirIdentity) {
  dl::Device d = only(json::object());
  d.deckLink.reset();
  d.card = "card 1";
  EXPECT_EQ(dl::deviceDetails(d).size(), 5u);
  const json status = dl::deviceStatus(d);
  EXPECT_EQ(status.size(), 6u);
  EXPECT_EQ(status["state"], "");
  EXPECT_EQ(dl::listText(d, "x"), QString::fromUtf8("Card  \u2014  card 1"));
}
