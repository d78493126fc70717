/*
 * Checks what the DeckLink cards offer in the choice of a new input, and what input a set of
 * choices turns into. Offers are built from the scanned cards together with the project's frame
 * rate and output size, which decide what is listed first. newInputOf then takes one offer and the
 * chosen texts and translates them back to a mode name and parameters. The last test covers which
 * camera names are claimed for DeckLink.
 */
#include <gtest/gtest.h>

#include "app/registries/camera_device_registry.h"
#include "app/store.h"
#include "sdi/decklink/hooks.h"
#include "sdi/decklink/input/device_offers.h"
#include "sdi/decklink/input/input_module.h"
#include "decklink_fixture.h"
#include "engine/engine_test_support.h"

using namespace brv;
using nlohmann::json;

namespace {

// Two modes share the size 1920x1080 and 25 frames, so their rate may be offered only once. The
// order here differs from the one expected in the offers, so the sorting is tested too.
const json kModes = json::parse(R"([
  {"code":"Hi50","name":"1080i50","width":1920,"height":1080,"duration":1000,"scale":25000,"dominance":"uppr"},
  {"code":"Hp29","name":"1080p29.97","width":1920,"height":1080,"duration":1001,"scale":30000},
  {"code":"Hp25","name":"1080p25","width":1920,"height":1080,"duration":1000,"scale":25000},
  {"code":"Hp2b","name":"1080p25 B","width":1920,"height":1080,"duration":1000,"scale":25000},
  {"code":"ntsc","name":"NTSC","width":720,"height":486,"duration":1001,"scale":30000,"dominance":"lowr"},
  {"code":"4k25","name":"2160p25","width":3840,"height":2160,"duration":1000,"scale":25000},
  {"code":"pal ","name":"PAL","width":720,"height":576,"duration":1000,"scale":25000,"dominance":"uppr"}])");

// Gives an empty list when the size is not offered, which then fails the comparison in the caller.
QStringList ratesOf(const CameraDeviceRegistry::Device& d, const QString& size) {
  for (const auto& [s, names] : d.frameRates)
    if (s == size) return names;
  return {};
}

}  // namespace

TEST(DeckLinkOffers, ListsSizesRatesAudioAndKeySources) {
  test::resetProduction();
  // Input connections 3 is the bits 1 and 2, SDI and HDMI. Six audio channels make three embedded
  // pairs. Player cannot capture, so it appears neither as an offer nor as a key source, and A is
  // not offered as its own key.
  test::useCards(test::cards({test::card("A", {{"modes", kModes}, {"maxAudio", 6}, {"inputConnections", 3}}),
                              test::card("Player", {{"capture", false}, {"play", true}}),
                              test::card("B", {{"maxAudio", 64}})}));
  // The project's rate goes to the front of the rate list. Changing it to 29.97 further down swaps
  // the first two entries and leaves PAL 50i last.
  Store::get().settings.display.frameRate = "PAL 25p";
  dl::renderFps() = [] { return 25.0; };
  auto offers = dl::deviceOffers();
  ASSERT_EQ(offers.size(), 2u);
  const auto& a = offers[0];
  EXPECT_EQ(a.id, "name:A#1");
  EXPECT_EQ(a.detail, "free");
  EXPECT_EQ(a.inputs, QStringList({"Default", "SDI", "HDMI"}));
  EXPECT_EQ(a.resolutions, QStringList({"1920x1080", "3840x2160", "720x576", "720x486"}));
  EXPECT_EQ(ratesOf(a, "1920x1080"), QStringList({"PAL 25p", "NTSC 29.97p", "PAL 50i"}));
  EXPECT_EQ(a.audioInputs, QStringList({"Default", "Embedded 1/2", "Embedded 3/4", "Embedded 5/6", "All Channels"}));
  ASSERT_EQ(a.keySources.size(), 1u);
  EXPECT_EQ(a.keySources[0].id, "name:B#1");
  // The card reports 64 channels, but the pairs stop at 16: "Default", eight pairs and "All
  // Channels" make 10.
  EXPECT_EQ(offers[1].audioInputs.size(), 10u);  // up to 15/16
  EXPECT_EQ(offers[1].audioInputs[8], "Embedded 15/16");

  Store::get().settings.display.frameRate = "NTSC 29.97p";
  dl::renderFps() = [] { return 29.97; };
  // The output size moves to the front even though larger sizes are on offer.
  Store::get().settings.display.outputSize = "720x576";
  offers = dl::deviceOffers();
  EXPECT_EQ(ratesOf(offers[0], "1920x1080"), QStringList({"NTSC 29.97p", "PAL 25p", "PAL 50i"}));
  EXPECT_EQ(offers[0].resolutions.front(), "720x576");
  // The hook is global, so it is cleared for the tests that follow.
  dl::renderFps() = nullptr;
}

TEST(DeckLinkOffers, NewInputCarriesTheModeNameAndKey) {
  test::resetProduction();
  test::useCards(test::cards({test::card("A", {{"modes", kModes}}), test::card("B")}));
  const auto offers = dl::deviceOffers();
  CameraDeviceRegistry::Choices choices;
  choices.input = "SDI";
  choices.resolution = "1920x1080";
  choices.frameRate = "PAL 25p";
  choices.videoFormat = "UYVY";
  choices.audioInput = "Embedded 3/4";
  choices.keyFrom = "name:B#1";
  NewInput in = dl::newInputOf(offers[0], choices);
  EXPECT_EQ(in.type, "DeckLink");
  EXPECT_EQ(in.title, "A + Key");
  EXPECT_EQ(in.source.deviceLabel, "A");
  EXPECT_EQ(in.source.resolution, "1080p25");  // the first of two namesake modes
  EXPECT_EQ(in.source.videoFormat, "UYVY");
  EXPECT_EQ(*in.source.params, (json{{"connection", "SDI"},
                                     {"audio", true},
                                     {"audioInput", "Embedded 3/4"},
                                     {"keyDevice", "name:B#1"},
                                     {"keyLabel", "B"}}));
  // The mode name already fixes the rate, so no separate frame rate is stored.
  EXPECT_FALSE(in.source.frameRate);

  // No mode of this card has 1920x1080 at 60 frames, so the input falls back to "Auto". An unknown
  // key device is dropped, together with the "+ Key" in the title.
  choices.frameRate = "NTSC 60p";
  choices.keyFrom = "nobody";
  in = dl::newInputOf(offers[0], choices);
  EXPECT_EQ(in.source.resolution, "Auto");
  EXPECT_EQ(in.title, "A");
  EXPECT_FALSE(in.source.params->contains("keyDevice"));
}

// The names are compared without regard to case. Once the driver is gone the same camera name is
// no longer claimed, and there are no offers.
TEST(DeckLinkOffers, CamerasAreClaimedOnlyWhileTheDriverIsThere) {
  test::useCards(test::cards({test::card("A")}));
  EXPECT_TRUE(dl::claimsCamera("Blackmagic UltraStudio"));
  EXPECT_TRUE(dl::claimsCamera("my decklink"));
  EXPECT_TRUE(dl::claimsCamera("DECKLINK Duo"));
  EXPECT_FALSE(dl::claimsCamera("USB Camera"));
  test::useCards(json{{"missing", true}});
  EXPECT_FALSE(dl::claimsCamera("Blackmagic UltraStudio"));
  EXPECT_TRUE(dl::deviceOffers().empty());
}
