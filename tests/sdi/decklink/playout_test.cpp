/*
 * Runs playout against a test card whose clock can be moved by hand, and checks the runner's slot
 * arithmetic, start errors, audio layout and frame buffers. startOutput() puts a Runner into the
 * shared runners() table; tests then hand it pictures or completions directly and compare its
 * counters with the state the driver reports as JSON. Runners, playout services and settings are
 * global, so the fixture resets the production before a test and stops all outputs after it. The
 * last two tests need no running output: they turn External records and the stored output list
 * into configurations.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/module_ext.h"
#include "app/store.h"
#include "sdi/decklink/output/output_settings.h"
#include "sdi/decklink/output/playout.h"
#include "decklink_fixture.h"
#include "engine/engine_test_support.h"
#include "engine/mix/audio_types.h"
#include "test_support.h"

using namespace brv;
using namespace brv::decklink;
using nlohmann::json;

namespace {

// Reads the queue and the sample count from the driver's side, so a check does not rest on the
// Runner's own counters.
json playoutOf(int index) { return json::parse(dlsi_playout(index)); }

// One playout card on a clock the test moves.
void usePlayoutCard(json extra = json::object()) {
  json c = {{"play", true}, {"capture", false}, {"manualClock", true}};
  // Keys in extra win over the defaults above, which is how a test gets a clock that runs by
  // itself.
  c.update(extra);
  test::useCards(test::cards({test::card("Out", c)}));
  // All services are cleared first, so a hook set by an earlier test cannot be called in this one.
  playoutServices() = {};
  playoutServices().fps = [] { return 25.0; };
}

// "Low" latency with a progressive mode gives scheduled playout; "Lowest" would give direct
// playout. With audio "None" a test can put in a tap of its own.
OutCfg scheduledCfg() {
  OutCfg cfg;
  cfg.device = "Out";
  cfg.latency = "Low";
  cfg.mode = "1080p25";
  cfg.audio = "None";
  return cfg;
}

// Needs a started output at the index: at() throws for a missing entry and the pointer is
// dereferenced unchecked.
Runner& runner(int index = 0) { return *runners().at(index); }

class DeckLinkPlayout : public ::testing::Test {
 protected:
  void SetUp() override { test::resetProduction(); }
  void TearDown() override {
    // Stopping comes first, because running outputs hold driver objects that would be counted as
    // leaks.
    stopAllOutputs();
    EXPECT_EQ(dlsi_live_objects(), 0) << "driver objects left alive";
  }
};

}  // namespace

TEST_F(DeckLinkPlayout, ScheduledStartPrerollsAndATooLatePictureMovesOn) {
  usePlayoutCard();
  QString error;
  ASSERT_TRUE(startOutput(0, scheduledCfg(), &error)) << error.toStdString();
  Runner& r = runner();
  EXPECT_FALSE(r.direct);
  // The depth of 2 is also the preroll: slots 0 and 1 are queued before any picture has come.
  EXPECT_EQ(r.depth, 2);
  EXPECT_DOUBLE_EQ(r.lead, 1.1);
  EXPECT_EQ(r.window, 75);
  EXPECT_EQ(playoutOf(0)["queued"], json::array({0, 1}));
  const Runner::Bytes picture(std::size_t(r.sourceRowBytes) * std::size_t(r.height), 0x80);

  // Warm-up: a picture right after the start is not played. The start is
  // taken as now: a loaded machine may have spent the warm-up since the
  // output started.
  r.startMs = steadyNowMs();
  r.playPicture(picture, 0);
  EXPECT_EQ(r.frames, 0u);

  // The card at 10.0 with slot 11 next: too late for 11, it goes to 12.
  r.tap = std::make_shared<AudioTap>("Master", 2);
  // With one picture already counted, the warm-up no longer holds the next one back.
  r.frames = 1;
  r.nextFrame = 11;
  r.nextAudio = 11;
  ASSERT_EQ(dlsi_advance(0, 10), 0);
  const std::uint64_t samplesBefore = playoutOf(0)["audioSamples"];
  // Slot 11 is 1.0 ahead of the card at 10.0, less than the lead of 1.1, so the picture takes slot
  // 12, which is 2.0 ahead. The next slot is then 13, and the move counts as one event.
  r.playPicture(picture, 0);
  EXPECT_EQ(r.nextFrame, 13);
  // Sound is not skipped with the picture: the block of the slot left out is sent too, or the
  // audio would have a gap. One block at 25 fps is 48000 / 25 = 1920 samples.
  EXPECT_EQ(r.nextAudio, 13);
  EXPECT_EQ(playoutOf(0)["queued"], json::array({12}));
  EXPECT_EQ(playoutOf(0)["audioSamples"].get<std::uint64_t>() - samplesBefore, 2u * 1920u);  // blocks 11 and 12
  EXPECT_EQ(r.events, 1);

  // Exactly `lead` ahead schedules without an event.
  r.lead = 2.0;
  ASSERT_EQ(dlsi_advance(0, 1), 0);  // card at 11.0, next slot 13
  r.playPicture(picture, 0);
  // 13 - 11.0 equals the lead of 2.0, so a slot is too late only when it is strictly nearer than
  // the lead.
  EXPECT_EQ(r.events, 1);
  EXPECT_EQ(r.nextFrame, 14);
  r.tap.reset();
}

TEST_F(DeckLinkPlayout, ThirdLateCompletionReanchorsThenGraceHolds) {
  usePlayoutCard();
  QString error;
  ASSERT_TRUE(startOutput(0, scheduledCfg(), &error));
  Runner& r = runner();
  // Counting restarts at zero so that the next two completions, as many as the depth, are taken as
  // the preroll frames, whose lateness is ignored.
  r.completions = 0;
  for (int i = 0; i < 2; ++i) r.ScheduledFrameCompleted(nullptr, dlapi::kFrameDisplayedLate);  // preroll
  EXPECT_EQ(r.late, 0u);
  r.ScheduledFrameCompleted(nullptr, dlapi::kFrameDisplayedLate);
  r.ScheduledFrameCompleted(nullptr, dlapi::kFrameDisplayedLate);
  EXPECT_FALSE(r.reanchor);
  r.ScheduledFrameCompleted(nullptr, dlapi::kFrameDisplayedLate);
  // The third late frame raises the request. exchange() reads and clears it in one step, so the
  // check after the grace period can only see a new request.
  EXPECT_TRUE(r.reanchor.exchange(false));
  EXPECT_EQ(r.grace, 6);
  // Late frames within the grace period still count, 3 + 6 = 9, but ask for no further re-anchor.
  for (int i = 0; i < 6; ++i) r.ScheduledFrameCompleted(nullptr, dlapi::kFrameDisplayedLate);
  EXPECT_FALSE(r.reanchor);
  EXPECT_EQ(r.late, 9u);
  // A dropped frame has its own counter and leaves the late one alone.
  r.ScheduledFrameCompleted(nullptr, dlapi::kFrameDropped);
  EXPECT_EQ(r.dropped, 1u);

  // The re-anchor leaves one slot out and lets `lead` grow, never beyond depth + 1.
  const Runner::Bytes picture(std::size_t(r.sourceRowBytes) * std::size_t(r.height), 0x80);
  r.frames = 1;
  ASSERT_EQ(dlsi_advance(0, 1), 0);
  // Starting from 1.1, four re-anchors are enough to reach the limit, depth 2 + 1 = 3.0, and the
  // lead must stop there.
  for (int i = 0; i < 4; ++i) {
    r.reanchor = true;
    r.playPicture(picture, 0);
  }
  EXPECT_DOUBLE_EQ(r.lead, 3.0);
}

TEST_F(DeckLinkPlayout, StoppingMidScheduleReleasesEveryObject) {
  usePlayoutCard({{"manualClock", false}});
  QString error;
  ASSERT_TRUE(startOutput(0, scheduledCfg(), &error));
  Runner& r = runner();
  const Runner::Bytes picture(std::size_t(r.sourceRowBytes) * std::size_t(r.height), 0x80);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the warm-up
  // More pictures than the depth are handed over in one go, so the stop comes while frames are
  // still with the card.
  for (int i = 0; i < 5; ++i) r.playPicture(picture, 0);
  // Shows that objects were alive before the stop, which gives the zero count in TearDown its
  // meaning.
  EXPECT_GT(dlsi_live_objects(), 0);
  stopOutput(0);
  EXPECT_FALSE(outputRunning(0));
}

TEST_F(DeckLinkPlayout, StartFailures) {
  struct Case {
    json card;
    OutCfg cfg;
    const char* error;
  };
  OutCfg base = scheduledCfg();
  // Each copy changes one field of a configuration that is otherwise good, so the error can be put
  // down to that field.
  OutCfg missing = base, named = base, autoSize = base, keyed = base, internal = base;
  missing.device = "Nope";
  named.mode = "720p60";
  autoSize.mode = "Auto";
  keyed.keying = "Straight";
  internal.keying = "Internal Key";
  // Used by the "Auto" case, which takes its size from the display settings and its rate from the
  // fps service; no output format matches the pair.
  Store::get().settings.display.outputSize = "640x480";
  const Case cases[] = {
      {test::card("Out", {{"play", true}}), missing, "Device not found"},
      {test::card("Out", {{"play", false}}), base, "The device cannot play out"},
      {test::card("Out", {{"play", true}}), named, "Out has no output format 720p60"},
      {test::card("Out", {{"play", true}}), autoSize, "Out has no output format for 640x480 at 25.00 fps"},
      {test::card("Out", {{"play", true}}), keyed, "The device does not support Key + Fill output"},
      {test::card("Out", {{"play", true}, {"externalKeying", true}}), internal, "The device does not support internal keying"},
      {test::card("Out", {{"play", true}, {"failOutput", true}}), base, "Unable to open Out 1080p25 (in use by another application?)"},
  };
  playoutServices().fps = [] { return 25.0; };
  for (const Case& c : cases) {
    test::useCards(test::cards({c.card}));
    QString error;
    // A failed start must leave no runner at the index, and TearDown checks that it leaves no
    // driver object either.
    EXPECT_FALSE(startOutput(1, c.cfg, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(outputRunning(1));
  }
}

TEST_F(DeckLinkPlayout, AudioChannelsAndDirectMode) {
  usePlayoutCard({{"maxAudio", 16}});
  struct Case {
    int requested;
    int channels;
  };
  // The request is rounded up to a channel count of 2, 8 or 16: 1 gives 2, 4 gives 8 and 12 gives
  // 16. The tap stays stereo in all three cases.
  for (const Case& c : {Case{4, 8}, Case{12, 16}, Case{1, 2}}) {
    OutCfg cfg = scheduledCfg();
    cfg.latency = "Lowest";
    cfg.audio = "Master";
    cfg.audioChannels = c.requested;
    QString error;
    // The output of the previous round is not stopped first; starting at an index in use replaces
    // what runs there.
    ASSERT_TRUE(startOutput(0, cfg, &error));
    EXPECT_TRUE(runner().direct);
    EXPECT_EQ(runner().audioChannels, c.channels) << c.requested;
    EXPECT_EQ(runner().tapChannels, 2);
  }
  // Direct playout is not used for interlaced modes: "Lowest" falls back to scheduled playout with
  // a depth of 2.
  OutCfg interlaced = scheduledCfg();
  interlaced.latency = "Lowest";
  interlaced.mode = "1080i50";
  QString error;
  ASSERT_TRUE(startOutput(0, interlaced, &error));
  EXPECT_FALSE(runner().direct);
  EXPECT_EQ(runner().depth, 2);
}

TEST_F(DeckLinkPlayout, FramePoolFillsAndPacking) {
  usePlayoutCard();
  QString error;
  OutCfg cfg = scheduledCfg();
  cfg.latency = "Lowest";
  ASSERT_TRUE(startOutput(0, cfg, &error));
  Runner& r = runner();
  // takeFrame() hands out a reference that the caller must release. Once all 12 frames of the pool
  // are out it returns null and does not grow the pool.
  std::vector<dlapi::IDeckLinkMutableVideoFrame*> held;
  while (auto* f = r.takeFrame()) held.push_back(f);
  EXPECT_EQ(held.size(), 12u);
  EXPECT_EQ(r.takeFrame(), nullptr);
  // A release makes a frame free again, and the next take reuses the first free one, here held[0].
  for (auto* f : held) f->Release();
  auto* again = r.takeFrame();
  EXPECT_EQ(again, held[0]);
  again->Release();
  // Pooled frames keep the size and format they were made with, so the pool is emptied before
  // these fields change.
  r.releasePool();

  // Straight alpha: colour divided by alpha.
  r.straightAlpha = true;
  r.keying = true;
  r.width = 2;
  r.height = 1;
  r.sourceRowBytes = r.frameRowBytes = 8;
  r.pixelFormat = dlapi::fourcc("BGRA");
  auto* frame = r.takeFrame();
  // Two BGRA pixels, premultiplied. Red 64 at alpha 128 becomes 64 * 255 / 128 = 127.5, cut to
  // 127; red 1 at alpha 1 becomes 255.
  r.fillPicture(frame, {0, 0, 64, 128, 0, 0, 1, 1});
  void* bytes = nullptr;
  frame->GetBytes(&bytes);
  EXPECT_EQ(static_cast<std::uint8_t*>(bytes)[2], 127);
  EXPECT_EQ(static_cast<std::uint8_t*>(bytes)[6], 255);
  frame->Release();
  r.releasePool();

  // Ten-bit rows: 1280 pixels pack into 854 words, the rest of the row zero.
  r.straightAlpha = r.keying = false;
  r.tenBitFrames = true;
  r.width = 1280;
  r.sourceRowBytes = 2560;
  // v210 stores 48 pixels in 128 bytes and rows are filled up to whole groups: 1327 / 48 gives 27
  // groups, 27 * 128 = 3456 bytes.
  r.frameRowBytes = ((1280 + 47) / 48) * 128;
  EXPECT_EQ(r.frameRowBytes, 3456);
  r.pixelFormat = dlapi::fourcc("v210");
  frame = r.takeFrame();
  frame->GetBytes(&bytes);
  // Filled with ones beforehand, so tail words that the packing leaves unwritten would show up as
  // nonzero.
  std::memset(bytes, 0xff, 3456);
  r.fillPicture(frame, Runner::Bytes(2560, 200));
  auto* words = static_cast<std::uint32_t*>(bytes);
  // A word holds three ten-bit samples, each the eight-bit value shifted left by two. 2560 samples
  // fill 853 words and leave one sample for word 853; the row's last word is 863.
  EXPECT_EQ(words[0], (200u << 2) | (200u << 12) | (200u << 22));
  EXPECT_EQ(words[853], 200u << 2);
  EXPECT_EQ(words[854], 0u);
  EXPECT_EQ(words[863], 0u);
  frame->Release();
  r.releasePool();
}

TEST_F(DeckLinkPlayout, ExternalRecordsBecomeConfigurations) {
  ExternalOutput record;
  record.device = "decklink:pid:7";
  record.port = "SDI";
  record.alpha = "Straight";
  record.useDisplay = false;
  record.size = "1920x1080";
  record.frameRate = "50";
  record.audioChannels = "Output";
  Store::get().settings.outputs.slots[1].audioChannels = "Bus A";
  // The index picks both the name, "External 2" for index 1, and the output slot. Audio "Output"
  // means that slot's own choice, here "Bus A", and with useDisplay off the mode is joined from
  // size and frame rate.
  OutCfg cfg = outCfgOf(1, record);
  EXPECT_EQ(cfg.device, "pid:7");
  EXPECT_EQ(cfg.source, "External 2");
  EXPECT_EQ(cfg.connection, "SDI");
  EXPECT_EQ(cfg.keying, "Straight");
  EXPECT_EQ(cfg.mode, "1920x1080 50");
  EXPECT_EQ(cfg.audio, "Bus A");
  EXPECT_EQ(cfg.latency, "Lowest");
  // The prefix is cut only in its exact case, so this device name passes through whole. An alpha
  // value that is not known turns keying off.
  record.device = "DeckLink:x";
  record.alpha = "Anything";
  EXPECT_EQ(outCfgOf(1, record).device, "DeckLink:x");
  EXPECT_EQ(outCfgOf(1, record).keying, "None");
  // A stored latency that is not a string is ignored in favour of the default.
  setSettingsExt("decklink", json{{"latency", 5}});
  EXPECT_EQ(outputLatency(), "Lowest");
  setSettingsExt("decklink", json{{"latency", "Normal"}});
  EXPECT_EQ(outputLatency(), "Normal");
  // An index without an output slot falls back to the Master mix.
  EXPECT_EQ(outputSource(Store::get().settings, -1), "Master");
  EXPECT_EQ(outputStatusText(2), "");
  EXPECT_TRUE(outputCounters(2).is_null());
}

TEST_F(DeckLinkPlayout, LegacyOutputListMovesIntoExternal) {
  // Tab 4 belongs to another renderer and must survive the move, which leaves three tabs free.
  Store::get().settings.external.outputs[3].renderer = true;
  Store::get().settings.external.outputs[3].device = "other:x";
  // A, B and C take tabs 1 to 3 in list order. The entry with a numeric device and the disabled
  // one take none.
  setSettingsExt("decklink", json{{"outputs",
                                   {{{"device", "A"}, {"source", "Output"}, {"latency", "Normal"}},
                                    {{"device", "B"}, {"source", "Output"}, {"connection", "Auto"}},
                                    {{"device", "C"}, {"source", "Input:Camera 1"}, {"keying", "External"}},
                                    {{"device", "D"}, {"source", "MultiView 2"}},
                                    {{"device", 5}},
                                    {{"device", "E"}, {"enabled", false}}}}});
  migrateOutputs();
  const auto& ext = Store::get().settings.external.outputs;
  EXPECT_EQ(ext[0].device, "decklink:A");
  EXPECT_EQ(ext[1].device, "decklink:B");
  EXPECT_EQ(ext[1].port, "Default");
  EXPECT_EQ(ext[2].device, "decklink:C");
  EXPECT_EQ(ext[2].alpha, "Straight");
  EXPECT_EQ(ext[3].device, "other:x");  // taken: D finds no free tab
  // "Input:Camera 1" loses its prefix and becomes the source of output slot 3, the slot of the tab
  // that C was given.
  EXPECT_EQ(Store::get().settings.outputs.slots[2].source, "Camera 1");
  const json blob = settingsExt("decklink");
  // The list is removed once moved, so a later run cannot fill the tabs again. The latency, stored
  // per entry before, becomes one setting for the module.
  EXPECT_FALSE(blob.contains("outputs"));
  EXPECT_EQ(blob["latency"], "Normal");
}
