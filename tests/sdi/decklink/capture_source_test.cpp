/*
 * Runs DeckLinkSource against a simulated driver. A test describes the cards with useCards, builds
 * an input, starts the source and pushes frames in with deliver. It then checks what the source
 * asked of the driver through standinState, and what it produced: the picture in the feed, sound
 * in the ring, reports through onInfo, and timecodes, HDR data and packets in the SDI log. Cards
 * must be set before the source starts. After each test the fixture checks that no driver object
 * is still alive.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "app/store.h"
#include "sdi/decklink/capture/audio_choice.h"
#include "sdi/decklink/capture/decklink_source.h"
#include "sdi/decklink/genlock/arrivals.h"
#include "sdi/decklink/hooks.h"
#include "decklink_fixture.h"
#include "engine/engine_test_support.h"
#include "engine/mix/audio_types.h"
#include "sdi/data/capture_log.h"
#include "state/input_state.h"
#include "test_support.h"

using namespace brv;
using nlohmann::json;

namespace {

// The key is fixed because later checks look up arrivals and the SDI log under "dl1". Without
// params the input has none at all, which is not the same as an empty object.
InputState deckLinkInput(const std::string& device, std::optional<json> params = std::nullopt) {
  InputState in;
  in.key = "dl1";
  in.type = "DeckLink";
  in.title = "DeckLink";
  in.source.deviceId = device;
  in.source.deviceLabel = device;
  in.source.params = params;
  return in;
}

// Collects the source's reports. It must be attached before start(), since start failures are
// reported from there, and it must not move, as the callback holds its address.
struct Captured {
  std::mutex mutex;
  std::vector<SourceInfo> infos;
  explicit Captured(Source& s) {
    s.onInfo = [this](const SourceInfo& i) {
      std::lock_guard lock(mutex);
      infos.push_back(i);
    };
  }
  std::string lastError() {
    std::lock_guard lock(mutex);
    // Searches from the newest report back to the first that sets or clears an error, passing over
    // those that do neither. "No Signal" followed by a clear therefore reads as no error.
    for (auto it = infos.rbegin(); it != infos.rend(); ++it) {
      if (it->error) return *it->error;
      if (it->clearError) return "";
    }
    return "";
  }
  int errorsOf(const std::string& text) {
    std::lock_guard lock(mutex);
    int n = 0;
    // Adds 1 for each report whose error is the given text; the comparison binds before the
    // addition.
    for (const SourceInfo& i : infos) n += i.error && *i.error == text;
    return n;
  }
};

// ASSERT_EQ needs a function returning void and leaves only this helper, so after a refused frame
// the calling test still goes on.
void deliver(const json& frame) { ASSERT_EQ(dlsi_deliver(0, frame.dump().c_str()), 0); }

class DeckLinkCapture : public ::testing::Test {
 protected:
  void SetUp() override { test::resetProduction(); }
  // Runs after the test body's locals are destroyed, so a frame or source still holding a driver
  // object shows up here.
  void TearDown() override { EXPECT_EQ(dlsi_live_objects(), 0) << "driver objects left alive"; }
};

}  // namespace

TEST_F(DeckLinkCapture, DefaultsAndAZeroCopyUyvyPicture) {
  // The inner scope destroys the source before the last check, which expects its callback to be
  // gone from the driver.
  test::useCards(test::cards({test::card("A", {{"maxAudio", 16}})}));
  {
    dl::DeckLinkSource source(deckLinkInput("A"));
    Captured reports(source);
    source.start();
    const json state = test::standinState(0);
    EXPECT_TRUE(state["started"]);
    EXPECT_EQ(state["pixel"], "2vuy");
    EXPECT_EQ(state["mode"], "Hp25");  // 1920x1080 at the default 25 fps
    // The card offers 16 channels, but without a request only two are opened.
    EXPECT_EQ(state["audioChannels"], 2);
    EXPECT_EQ(state["connection"], 0);
    EXPECT_TRUE(source.ancCapture());
    EXPECT_FALSE(source.tenBit());
    EXPECT_EQ(reports.lastError(), "");

    deliver({{"colour", {191, 191, 191}}});
    auto frame = source.feed->current();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, PixFmt::Uyvy);
    EXPECT_EQ(frame->width, 1920);
    EXPECT_EQ(frame->matrix, 709);
    // In UYVY the second byte is the first pixel's luma: 16 + 219 * 191 / 255 is 180.
    EXPECT_EQ(frame->data[0][1], 180);  // Y of 75 % white
    EXPECT_GT(decklink::lastArrival("dl1"), 0);
    // The picture is the driver's own memory: its frame lives while we hold it.
    EXPECT_GT(dlsi_live_objects(), 0);
    frame.reset();
  }
  EXPECT_FALSE(test::standinState(0)["callback"]);
}

TEST_F(DeckLinkCapture, StartFailuresBecomeTheInputsError) {
  struct Case {
    json card;
    std::string device;
    std::string error;
  };
  const Case cases[] = {
      {test::card("A"), "B", "DeckLink device not found: B"},
      {test::card("A", {{"noInput", true}}), "A", "The device cannot capture"},
      {test::card("A", {{"modes", json::array()}}), "A", "No video modes"},
      {test::card("A", {{"failEnable", true}}), "A", "Unable to open 1080p25 (the device may be in use)"},
      {test::card("A", {{"failStart", true}}), "A", "Unable to start capture"},
  };
  // Each round installs its own card, so one case's failure switch does not reach the next.
  // start() reports a failure through onInfo, and the test reads it there.
  for (const Case& c : cases) {
    test::useCards(test::cards({c.card}));
    dl::DeckLinkSource source(deckLinkInput(c.device));
    Captured reports(source);
    source.start();
    EXPECT_EQ(reports.lastError(), c.error);
  }
  test::useCards(json{{"missing", true}});
  dl::DeckLinkSource source(deckLinkInput("A"));
  Captured reports(source);
  source.start();
  EXPECT_EQ(reports.lastError(), "Blackmagic Desktop Video is not installed");
}

// The pair counts from 0, so pair p is channels 2p + 1 and 2p + 2, and -1 means all channels.
TEST_F(DeckLinkCapture, AudioChannelChoice) {
  struct Case {
    json params;
    int deviceMax;
    int channels;
    int pair;
  };
  // An embedded pair or "All Channels" opens 2, 8 or 16 channels: 3/4 needs four and gets 8, and a
  // card with 12 gives 8. A pair beyond the opened channels moves to the last one, so 15/16 on
  // eight channels becomes pair 3. Unreadable text falls back to the first pair. An explicit
  // channel count is used as given, within 2 and the card's maximum.
  const Case cases[] = {
      {json::object(), 16, 2, 0},
      {{{"audioInput", "Embedded 3/4"}}, 16, 8, 1},
      {{{"audioInput", "All Channels"}}, 16, 16, -1},
      {{{"audioInput", "Embedded 15/16"}}, 8, 8, 3},
      {{{"audioInput", "Embedded x/y"}}, 8, 2, 0},
      {{{"audioInput", "All Channels"}}, 12, 8, -1},
      {{{"audioInput", "All Channels"}}, 1, 2, -1},
      {{{"audioChannels", 6}, {"audioPair", 2}}, 16, 6, 2},
      {{{"audioChannels", 6}, {"audioPair", 9}}, 2, 2, 0},
      {{{"audioChannels", 1}}, 16, 2, 0},
  };
  for (const Case& c : cases) {
    const dl::AudioChoice choice = dl::chooseAudio(c.params, c.deviceMax);
    EXPECT_EQ(choice.channels, c.channels) << c.params.dump() << " on " << c.deviceMax;
    EXPECT_EQ(choice.pair, c.pair) << c.params.dump() << " on " << c.deviceMax;
  }
}

TEST_F(DeckLinkCapture, EmbeddedPairReachesTheRing) {
  test::useCards(test::cards({test::card("A", {{"maxAudio", 16}})}));
  dl::DeckLinkSource source(deckLinkInput("A", json{{"audioInput", "Embedded 3/4"}}));
  source.start();
  EXPECT_EQ(test::standinState(0)["audioChannels"], 8);
  deliver({{"audioFrames", 100}});
  auto ring = source.audioRing.load();
  // Eight channels are opened, but only the chosen pair is copied to the ring.
  ASSERT_EQ(ring->channels(), 2);
  // 100 frames of two interleaved channels; read() counts frames, not samples.
  std::vector<float> out(200);
  ASSERT_EQ(ring->read(out.data(), 100), 100u);
  // The stand-in's channel c carries (c + 1) / 64: channels 3 and 4.
  EXPECT_FLOAT_EQ(out[0], 3.0f / 64);
  EXPECT_FLOAT_EQ(out[1], 4.0f / 64);

  dl::DeckLinkSource all(deckLinkInput("A", json{{"audioInput", "All Channels"}}));
  all.start();
  EXPECT_EQ(all.audioRing.load()->channels(), 16);
}

TEST_F(DeckLinkCapture, TenBitAndRgbPicturesAreConverted) {
  test::useCards(test::cards({test::card("A", {{"items", {{"vioY", true}}}})}));
  {
    // Asking for everything on this card selects 10-bit capture, yet the feed still gets 8-bit
    // UYVY.
    dl::DeckLinkSource source(deckLinkInput("A", json{{"sdiData", "Everything"}}));
    source.start();
    EXPECT_EQ(test::standinState(0)["pixel"], "v210");
    deliver({{"colour", {191, 191, 191}}});
    auto frame = source.feed->current();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, PixFmt::Uyvy);
    // Row 5 shows that the conversion honours the stride, and the last pixel's luma, at byte 2 *
    // 1919 + 1, that it reaches the end of the line. Grey has neutral chroma, 128.
    const std::uint8_t* row = frame->data[0] + 5 * frame->stride[0];
    EXPECT_EQ(row[0], 128);
    EXPECT_EQ(row[1], 180);
    EXPECT_EQ(row[2 * 1919 + 1], 180);
  }
  {
    // "Auto" on a card that has ancillary data only in 10-bit frames stays 8-bit, without packets.
    dl::DeckLinkSource source(deckLinkInput("A", json{{"sdiData", "Auto"}}));
    source.start();
    EXPECT_EQ(test::standinState(0)["pixel"], "2vuy");
    EXPECT_FALSE(source.ancCapture());
    // The frame's own format counts, not the one requested at start. Bytes are in the order blue,
    // green, red, alpha, so the 30 comes first.
    deliver({{"pixel", "BGRA"}, {"colour", {10, 20, 30}}});
    auto frame = source.feed->current();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, PixFmt::Bgra);
    EXPECT_EQ(frame->data[0][0], 30);
    EXPECT_EQ(frame->data[0][3], 255);
  }
}

TEST_F(DeckLinkCapture, NoSignalIsReportedOnceAndClearedBySignal) {
  test::useCards(test::cards({test::card("A")}));
  dl::DeckLinkSource source(deckLinkInput("A"));
  Captured reports(source);
  source.start();
  deliver({{"noSignal", true}});
  // The second frame without signal changes nothing and must not be reported again. The plain
  // frame afterwards clears the error.
  deliver({{"noSignal", true}});
  EXPECT_EQ(reports.errorsOf("No Signal"), 1);
  EXPECT_EQ(reports.lastError(), "No Signal");
  deliver(json::object());
  EXPECT_EQ(reports.lastError(), "");
}

TEST_F(DeckLinkCapture, TimecodesHdrAndPacketsReachTheSdiLayer) {
  // 60000 / 1001 is 59.94 frames a second, a rate at which timecodes number frame pairs and need
  // the field mark to tell the two apart.
  const json modes = json::parse(R"([
    {"code":"Hp59","name":"1080p59.94","width":1920,"height":1080,"duration":1001,"scale":60000}])");
  test::useCards(test::cards({test::card("A", {{"modes", modes}})}));
  dl::DeckLinkSource source(deckLinkInput("A", json{{"sdiData", "Everything"}}));
  source.start();
  deliver({{"timecodes",
            {{{"format", "rpv1"}, {"h", 1}, {"m", 2}, {"s", 3}, {"f", 12}, {"flags", 2}},
             {{"format", "rphr"}, {"h", 1}, {"m", 2}, {"s", 3}, {"f", 12}, {"flags", 2}}}},
           {"metadata", {{"eotf", 2}, {"hdrx", 0.68}, {"cspc", "2020"}}},
           {"packets", {{{"did", 0x61}, {"sdid", 0x01}, {"line", 9}, {"bytes", {1, 2, 3}}}}}});
  std::vector<sdidata::CapturedTimecode> timecodes;
  json hdr;
  std::string colourSpace;
  std::size_t kinds = 0;
  // The values are copied out inside the callback and compared afterwards, outside it.
  ASSERT_TRUE(sdidata::withInput("dl1", [&](const sdidata::InputLog& log) {
    timecodes = log.timecodes;
    hdr = log.hdr;
    colourSpace = log.colorspace;
    kinds = log.packets.size();
  }));
  ASSERT_EQ(timecodes.size(), 2u);
  // The high frame rate timecode is listed first although it was delivered second. It already
  // counts single frames, so 12 and its mark stay as they are.
  EXPECT_EQ(timecodes[0].kind, "RP188 HFR");
  EXPECT_EQ(timecodes[0].timecode.frames, 12);
  EXPECT_TRUE(timecodes[0].timecode.fieldMark);
  EXPECT_EQ(timecodes[1].kind, "RP188 VITC1");
  // A frame pair number and its mark become one frame number, 12 * 2 + 1 = 25. The mark is used up
  // by this and cleared, or it would be counted twice.
  EXPECT_EQ(timecodes[1].timecode.frames, 25);
  EXPECT_FALSE(timecodes[1].timecode.fieldMark);
  EXPECT_EQ(hdr["transfer"], "PQ (ST 2084)");
  EXPECT_DOUBLE_EQ(hdr["redX"].get<double>(), 0.68);
  EXPECT_EQ(colourSpace, "Rec.2020");
  EXPECT_EQ(kinds, 1u);

  // An unknown transfer code replaces the earlier PQ with "?", so an old value does not linger.
  deliver({{"metadata", {{"eotf", 7}}}});
  ASSERT_TRUE(sdidata::withInput("dl1", [&](const sdidata::InputLog& log) { hdr = log.hdr; }));
  EXPECT_EQ(hdr["transfer"], "?");
}

// The number of enables shows whether capture was restarted. Applying equal settings, or a change
// in a param that start() does not use, leaves it at 1, so the picture is not interrupted.
TEST_F(DeckLinkCapture, ApplyRestartsOnlyForWhatStartReads) {
  test::useCards(test::cards({test::card("A"), test::card("K")}));
  InputState input = deckLinkInput("A", json{{"audio", true}});
  dl::DeckLinkSource source(input);
  source.start();
  EXPECT_EQ(test::standinState(0)["enables"], 1);
  source.apply(input);
  (*input.source.params)["sdiTileCamRec"] = false;  // a badge toggle
  source.apply(input);
  EXPECT_EQ(test::standinState(0)["enables"], 1);
  (*input.source.params)["audioInput"] = "Embedded 1/2";
  // The audio choice decides how many channels are opened at start, so even a change of this param
  // takes a restart.
  source.apply(input);
  EXPECT_EQ(test::standinState(0)["enables"], 2);
  input.source.resolution = "1920x1080 PAL 50p";
  source.apply(input);
  EXPECT_EQ(test::standinState(0)["mode"], "Hp50");
}

// An array in place of an object must not stop the start; the input then behaves as if it had no
// params, with two channels and no error.
TEST_F(DeckLinkCapture, ParamsThatAreNotAnObjectReadAsNone) {
  test::useCards(test::cards({test::card("A")}));
  dl::DeckLinkSource source(deckLinkInput("A", json::array()));
  Captured reports(source);
  source.start();
  EXPECT_TRUE(test::standinState(0)["started"]);
  EXPECT_EQ(source.channels(), 2);
  EXPECT_EQ(reports.lastError(), "");
}

TEST_F(DeckLinkCapture, AutoModeFollowsTheOutputSizeAndFrameRate) {
  test::useCards(test::cards({test::card("A")}));
  Store::get().settings.display.outputSize = "1280x720";
  // With no resolution on the input, the mode comes from the output size and this rate: 1280x720
  // at 50 selects "hp50".
  dl::renderFps() = [] { return 50.0; };
  dl::DeckLinkSource source(deckLinkInput("A"));
  source.start();
  EXPECT_EQ(test::standinState(0)["mode"], "hp50");
  // The hook is shared by the whole process, so it is reset here, or later tests would see 50 as
  // well.
  dl::renderFps() = nullptr;
  // Nothing of that size and rate: the device's first mode.
  Store::get().settings.display.outputSize = "640x480";
  dl::DeckLinkSource first(deckLinkInput("A"));
  first.start();
  EXPECT_EQ(test::standinState(0)["mode"], "Hp50");
}
